#!/usr/bin/env bash
# Runs two builds of wendrel over the same generated surveys, with and without "notrack",
# and compares everything they leave behind byte for byte: exit code, standard output,
# the log, every index file and every track file.
#
#   tools/bench/compare_outputs.sh [--surveys LIST] [--vexalgen PATH] OLD_WENDREL NEW_WENDREL
#
# LIST is a comma-separated choice of the surveys of tools/bench/surveys.sh (demo,
# bench256, dual400, dual1400, filler; default: demo), generated once with vexalgen
# (default: the one beside NEW_WENDREL) and reused.
#
# Both builds run in the same folder with the same program path, so their logs can be
# compared as they are. Exits 0 when every output is identical, 1 when one differs.
set -euo pipefail

surveys=demo
vexalgen=""
while [ $# -gt 0 ]; do
  case "$1" in
    --surveys) surveys="$2"; shift 2 ;;
    --vexalgen) vexalgen="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare_outputs: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: compare_outputs.sh [--surveys LIST] [--vexalgen PATH] OLD_WENDREL NEW_WENDREL" >&2; exit 2; }
old="$(realpath "$1")"
new="$(realpath "$2")"
for exe in "$old" "$new"; do
  [ -x "$exe" ] || { echo "compare_outputs: $exe is not an executable" >&2; exit 2; }
done
[ -n "$vexalgen" ] || vexalgen="$(dirname "$new")/vexalgen"
[ -x "$vexalgen" ] || { echo "compare_outputs: no vexalgen at $vexalgen" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=surveys.sh
. "$here/surveys.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/wendrel-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"

# run_one EXE SURVEY_FOLDER MODE RESULT: one run in $work/run, moved to RESULT afterwards.
run_one() {
  local exe="$1" folder="$2" mode="$3" result="$4" rc=0
  rm -rf "$work/run"
  mkdir -p "$work/run/in" "$work/run/out"
  cp "$exe" "$work/bin/wendrel"
  # Links keep the index folder, which the tool writes beside its input, out of the cache.
  for f in "$folder"/*.vexal; do ln -s "$f" "$work/run/in/$(basename "$f")"; done
  export WENDREL_DRIVES="$work/run/drives"
  unset ProgramData
  bash "$here/../setup-drives.sh" > /dev/null
  local args=("$work/run/in" "$work/run/out")
  [ "$mode" = notrack ] && args+=(notrack)
  (cd "$work/run" && "$work/bin/wendrel" "${args[@]}" > "$work/run/stdout" 2> "$work/run/stderr") || rc=$?
  echo "$rc" > "$work/run/exit-code"
  # Only what the tool wrote is compared: the drives hold links to PROJ's data.
  mkdir -p "$result"
  mv "$work/run/stdout" "$work/run/stderr" "$work/run/exit-code" "$result/"
  cp "$WENDREL_DRIVES/c/temp/Wendrel.log" "$result/Wendrel.log" 2>/dev/null || true
  [ -d "$work/run/in/index" ] && mv "$work/run/in/index" "$result/index"
  [ -d "$work/run/out/tracks" ] && mv "$work/run/out/tracks" "$result/tracks"
  rm -rf "$work/run"
}

status=0
IFS=',' read -r -a names <<< "$surveys"
for name in "${names[@]}"; do
  folder="$(survey_folder "$vexalgen" "$name")"
  for mode in track notrack; do
    run_one "$old" "$folder" "$mode" "$work/old-$name-$mode"
    run_one "$new" "$folder" "$mode" "$work/new-$name-$mode"
    files=$(find "$work/new-$name-$mode" -type f | wc -l)
    if diff -r "$work/old-$name-$mode" "$work/new-$name-$mode" > "$work/diff-$name-$mode" 2>&1; then
      echo "compare_outputs: $name $mode: identical ($files files)"
    else
      status=1
      echo "compare_outputs: $name $mode: DIFFERENT"
      sed 's/^/    /' "$work/diff-$name-$mode" | head -n 20
    fi
    rm -rf "$work/old-$name-$mode" "$work/new-$name-$mode"
  done
done
exit "$status"
