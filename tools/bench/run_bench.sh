#!/usr/bin/env bash
# Whole-tool benchmark of wendrel on generated 1 GiB surveys, warm page cache.
#
#   tools/bench/run_bench.sh [--rounds N] [--surveys LIST] [--strict] [BUILD_DIR]
#
# BUILD_DIR (default ./build) must already hold wendrel and vexalgen; nothing is built.
# LIST is a comma-separated choice of the surveys of tools/bench/surveys.sh; the default
# is the three that the targets below name: dual400, dual1400, filler. The surveys are
# generated once and reused; everything else (emulated drives, input folders, output
# roots) lives in a temporary folder that is removed at the end.
#
# Per survey, each round runs, in turn:
#   tool      wendrel on a folder holding the survey
#   tool0     wendrel on an empty folder (start-up: Qt, PROJ, the log)
#   cat       cat FILE > /dev/null
#   cat0      cat EMPTY > /dev/null
# and takes the round's marginal ratio (tool - tool0) / (cat - cat0). The machine is
# shared and noisy, so the figure is the median of the per-round ratios, quoted with
# their spread (lowest and highest). Peak memory is GNU time's %M (KiB): the growth is
# the highest of the survey's runs minus the highest of the empty runs.
# Targets: ratio <= 1.15 for dual400 and dual1400, <= 2.0 for filler (1.3 for any other
# survey); memory growth <= 8 MiB. With --strict the script exits 3 when a target is
# missed; otherwise it only reports.
set -euo pipefail

rounds=7
surveys=dual400,dual1400,filler
strict=0
build=./build
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds|--reps) rounds="$2"; shift 2 ;;
    --surveys) surveys="$2"; shift 2 ;;
    --strict) strict=1; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run_bench: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
case "$rounds" in ''|*[!0-9]*) echo "run_bench: --rounds needs a count" >&2; exit 2 ;; esac
[ "$rounds" -ge 1 ] || { echo "run_bench: --rounds needs a count of at least 1" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=surveys.sh
. "$here/surveys.sh"
[ -d "$build" ] || { echo "run_bench: no build folder $build" >&2; exit 1; }
build="$(cd "$build" && pwd)"
wendrel="$build/wendrel"
vexalgen="$build/vexalgen"
for exe in "$wendrel" "$vexalgen"; do
  [ -x "$exe" ] || { echo "run_bench: $exe is missing; build it first" >&2; exit 1; }
done
gnu_time=/usr/bin/time
if ! "$gnu_time" -f %M -o /dev/null true 2>/dev/null; then
  echo "run_bench: GNU time is needed for the peak memory (Debian: apt-get install time)" >&2
  exit 1
fi
if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "run_bench: needs bash 5 (EPOCHREALTIME)" >&2
  exit 1
fi

target_for() {
  case "$1" in
    dual400|dual1400) echo 1.15 ;;
    filler) echo 2.0 ;;
    *) echo 1.3 ;;
  esac
}

work="$(mktemp -d "${TMPDIR:-/tmp}/wendrel-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export WENDREL_DRIVES="$work/drives"
unset ProgramData
bash "$here/../setup-drives.sh" > /dev/null
mkdir -p "$work/empty" "$work/out-empty"
: > "$work/empty.bin"

# run NAME CMD...: one timed run; appends milliseconds to $work/NAME.ms and the peak
# resident set (KiB) to $work/NAME.kib. The command's output goes to $work/NAME.out.
run() {
  local name="$1"; shift
  local t0 t1 rc=0
  t0=$EPOCHREALTIME
  "$gnu_time" -f %M -o "$work/$name.rss" "$@" > "$work/$name.out" 2>&1 || rc=$?
  t1=$EPOCHREALTIME
  if [ "$rc" -ne 0 ]; then
    echo "run_bench: $name exited with $rc:" >&2
    cat "$work/$name.out" >&2
    exit 1
  fi
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }' >> "$work/$name.ms"
  tail -n 1 "$work/$name.rss" >> "$work/$name.kib"
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -g "$1" | tail -n 1; }

status=0
summary=()
IFS=',' read -r -a names <<< "$surveys"
for name in "${names[@]}"; do
  folder="$(survey_folder "$vexalgen" "$name")"
  files=("$folder"/*.vexal)
  bytes=$(cat "${files[@]}" | wc -c)
  rm -rf "$work/full" "$work/out-full" "$work"/*.ms "$work"/*.kib
  mkdir -p "$work/full" "$work/out-full"
  # Links keep the index folder, which the tool writes beside its input, out of the cache.
  for f in "${files[@]}"; do ln -s "$f" "$work/full/$(basename "$f")"; done

  tool()  { run tool  "$wendrel" "$work/full" "$work/out-full"; }
  tool0() { run tool0 "$wendrel" "$work/empty" "$work/out-empty"; }
  catf()  { run cat   sh -c 'exec cat "$@" > /dev/null' sh "${files[@]}"; }
  cat0()  { run cat0  sh -c 'exec cat "$1" > /dev/null' sh "$work/empty.bin"; }

  # Warm-up: the survey into the page cache, the executables and libraries too.
  cat "${files[@]}" > /dev/null
  tool; tool0; catf; cat0
  ls "$work/full/index/"*.json > /dev/null 2>&1 || { echo "run_bench: the tool wrote no index file for $name" >&2; exit 1; }
  rm -f "$work"/*.ms "$work"/*.kib

  for _ in $(seq "$rounds"); do
    tool; tool0; catf; cat0
  done
  paste "$work/tool.ms" "$work/tool0.ms" "$work/cat.ms" "$work/cat0.ms" |
    awk '{ print ($1 - $2) / ($3 - $4) }' > "$work/ratio"
  line=$(awk -v name="$name" -v bytes="$bytes" -v rounds="$rounds" -v target="$(target_for "$name")" \
      -v ratio="$(median "$work/ratio")" -v lo="$(sort -g "$work/ratio" | head -n 1)" -v hi="$(maximum "$work/ratio")" \
      -v tool="$(median "$work/tool.ms")" -v tool0="$(median "$work/tool0.ms")" \
      -v cat="$(median "$work/cat.ms")" -v cat0="$(median "$work/cat0.ms")" \
      -v mf="$(maximum "$work/tool.kib")" -v me="$(maximum "$work/tool0.kib")" '
    BEGIN {
      okRatio = ratio <= target; okRss = mf - me <= 8192
      printf "%-9s %5.2f GB  ratio %.3f (%.3f..%.3f, %d rounds; target <= %s: %s)  memory %+d KiB (%s)  medians: tool %.0f, empty %.0f, cat %.0f, empty cat %.0f ms\n",
        name, bytes / 1e9, ratio, lo, hi, rounds, target, okRatio ? "met" : "MISSED", mf - me, okRss ? "met" : "MISSED",
        tool, tool0, cat, cat0
      exit !(okRatio && okRss)
    }') || status=3
  echo "$line"
  summary+=("$line")
done

if [ ${#summary[@]} -gt 1 ]; then
  echo
  printf '%s\n' "${summary[@]}"
fi
[ "$strict" -eq 1 ] && exit "$status"
exit 0
