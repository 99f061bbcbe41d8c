#!/usr/bin/env bash
# The main job on a demo survey: installs what it needs, builds, prepares the emulated
# drives, generates a demo survey of three files and indexes it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target wendrel vexalgen -j"$(nproc)"

export WENDREL_DRIVES="${WENDREL_DRIVES:-$HOME/.wendrel/drives}"
tools/setup-drives.sh

demo="$PWD/demo"
if [ ! -f "$demo/survey/line-003.vexal" ]; then
  build/vexalgen --files 3 --duration 900 --truth "$demo/ship-path.csv" "$demo/survey"
fi
mkdir -p "$demo/out"
status=0
build/wendrel "$demo/survey" "$demo/out" || status=$?
echo
echo "exit code: $status"
echo "log ($WENDREL_DRIVES/c/temp/Wendrel.log):"
sed 's/^/  /' "$WENDREL_DRIVES/c/temp/Wendrel.log"; echo
echo "coverage indexes: $demo/survey/index/"
ls -l "$demo/survey/index/"
echo "ship tracks: $demo/out/tracks/"
ls -l "$demo/out/tracks/"
exit "$status"
