#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, and runs every test twice:
# in the normal build and under AddressSanitizer + UndefinedBehaviorSanitizer (the
# presets "release" and "asan" of CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --tests
jobs="$(nproc)"

for preset in release asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
