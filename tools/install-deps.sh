#!/usr/bin/env bash
# Installs, from Debian's own packages only, what building and running wendrel needs;
# with "--tests" also what the test suite and the benchmarks need.
set -euo pipefail

packages=(g++ cmake make pkg-config qtbase5-dev libqt5sql5-sqlite libproj-dev proj-data libgtest-dev libgmock-dev)
if [ "${1:-}" = "--tests" ]; then
  # proj-bin (cs2cs), gdal-bin (ogrinfo) and sqlite3 are independent readers the tests
  # check the outputs against; clang and its runtime build the fuzz targets; time gives
  # the benchmarks their peak memory; GEOS is a benchmark's yardstick.
  packages+=(proj-bin gdal-bin sqlite3 libbenchmark-dev libgeos-dev time clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
