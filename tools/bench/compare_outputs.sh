#!/usr/bin/env bash
# Runs two builds of wendrel over the same generated surveys, with and without "notrack",
# and compares everything they leave behind byte for byte: exit code, standard output,
# the log, every index file and every track file.
#
#   tools/bench/compare_outputs.sh [--surveys LIST] [--vexalgen PATH] OLD_WENDREL NEW_WENDREL
#
# LIST is a comma-separated choice of
#   demo       the demo survey: three files of 900 s (what tools/run-demo.sh indexes)
#   bench256   1 GiB of dual-fan pings, 256 beams per fan (tools/bench/run_bench.sh)
#   dual400    1 GiB of dual-fan pings, 400 beams per fan
#   dual1400   1 GiB of dual-fan pings, 1,400 beams per fan
#   filler     1 GiB with 2,000 small datagrams of other types after each datagram
# (default: demo). The surveys are generated once with vexalgen (default: the one beside
# NEW_WENDREL) into $WENDREL_BENCH_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/wendrel-bench)
# and reused while they were made with the same options.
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
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
cache="${WENDREL_BENCH_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/wendrel-bench}"
mkdir -p "$cache"

generator_args() {
  case "$1" in
    demo) echo "--files 3 --duration 900" ;;
    bench256) echo "--size 1G --seed 1 --beams 256" ;;
    dual400) echo "--size 1G --seed 1 --beams 400" ;;
    dual1400) echo "--size 1G --seed 1 --beams 1400" ;;
    filler) echo "--size 1G --seed 1 --beams 400 --filler 2000" ;;
    *) echo "compare_outputs: unknown survey '$1'" >&2; return 2 ;;
  esac
}

# survey_folder NAME: a folder holding the survey's files, generated when missing.
survey_folder() {
  local name="$1" args folder stamp
  args="$(generator_args "$name")"
  folder="$cache/compare-$name"
  stamp="vexalgen $args"
  if [ -d "$folder" ] && [ -f "$folder.stamp" ] && [ "$(cat "$folder.stamp")" = "$stamp" ]; then
    echo "$folder"
    return
  fi
  rm -rf "$folder" "$folder.stamp"
  echo "compare_outputs: generating $name ($stamp)" >&2
  # shellcheck disable=SC2086
  if [[ "$args" == *--files* ]]; then
    "$vexalgen" $args "$folder" >&2
  else
    mkdir -p "$folder"
    "$vexalgen" $args "$folder/survey.vexal" >&2
  fi
  printf '%s' "$stamp" > "$folder.stamp"
  echo "$folder"
}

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
  folder="$(survey_folder "$name")"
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
