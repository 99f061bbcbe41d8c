#!/usr/bin/env bash
# Whole-tool benchmark of wendrel on a generated 1 GiB survey, warm page cache.
#
#   tools/bench/run_bench.sh [--reps N] [--strict] [BUILD_DIR]
#
# BUILD_DIR (default ./build) must already hold wendrel and vexalgen; nothing is built.
# The survey is generated once into a cache folder and reused while it was made with the
# same options: $WENDREL_BENCH_CACHE, default ${XDG_CACHE_HOME:-$HOME/.cache}/wendrel-bench.
# Everything else (emulated drives, input folders, output roots) lives in a temporary
# folder that is removed at the end.
#
# Measured in one run, the repetitions interleaved, each figure the median:
#   tool_1G     wendrel on a folder holding the 1 GiB survey
#   tool_empty  wendrel on an empty folder (start-up: Qt, PROJ, the log)
#   cat_1G      cat FILE > /dev/null
#   cat_empty   cat EMPTY > /dev/null
# and the peak resident set (GNU time's %M, KiB) of every run.
# Targets: (tool_1G - tool_empty) / (cat_1G - cat_empty) <= 1.3, and the 1 GiB run's peak
# resident set within 8 MiB of the empty run's. With --strict the script exits 3 when a
# target is missed; otherwise it only reports.
set -euo pipefail

reps=5
strict=0
build=./build
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps="$2"; shift 2 ;;
    --strict) strict=1; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run_bench: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
case "$reps" in ''|*[!0-9]*) echo "run_bench: --reps needs a count" >&2; exit 2 ;; esac
[ "$reps" -ge 1 ] || { echo "run_bench: --reps needs a count of at least 1" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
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

# --- the survey, generated once --------------------------------------------------------
cache="${WENDREL_BENCH_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/wendrel-bench}"
mkdir -p "$cache"
survey="$cache/survey-1G.vexal"
gen_args=(--size 1G --seed 1 --beams 256)
stamp="vexalgen ${gen_args[*]}"
if [ -f "$survey" ] && [ -f "$survey.stamp" ] && [ "$(cat "$survey.stamp")" = "$stamp" ]; then
  echo "survey: reusing $survey"
else
  rm -f "$survey" "$survey.stamp"
  echo "survey: generating $survey"
  t0=$EPOCHREALTIME
  "$vexalgen" "${gen_args[@]}" "$survey"
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "survey: generated in %.2f s\n", b - a }'
  printf '%s' "$stamp" > "$survey.stamp"
fi
survey_bytes=$(stat -c %s "$survey")

# --- private drives and folders ----------------------------------------------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/wendrel-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export WENDREL_DRIVES="$work/drives"
unset ProgramData
bash "$here/../setup-drives.sh" > /dev/null
mkdir -p "$work/full" "$work/empty" "$work/out-full" "$work/out-empty"
# A link keeps the index folder that the tool writes beside its input out of the cache.
ln -s "$survey" "$work/full/survey.vexal"
: > "$work/empty.bin"

# --- measurement ---------------------------------------------------------------------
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

tool_full()  { run tool_1G    "$wendrel" "$work/full" "$work/out-full"; }
tool_empty() { run tool_empty "$wendrel" "$work/empty" "$work/out-empty"; }
cat_full()   { run cat_1G     sh -c 'exec cat "$1" > /dev/null' sh "$survey"; }
cat_empty()  { run cat_empty  sh -c 'exec cat "$1" > /dev/null' sh "$work/empty.bin"; }

# Warm-up: the survey into the page cache, the executables and libraries too.
cat "$survey" > /dev/null
cat "$survey" > /dev/null
tool_full; tool_empty; cat_full; cat_empty
[ -s "$work/full/index/survey.json" ] || { echo "run_bench: the tool wrote no index file" >&2; exit 1; }
ls "$work/out-full/tracks/"*.shipstrack > /dev/null 2>&1 || { echo "run_bench: the tool wrote no track file" >&2; exit 1; }
rm -f "$work"/*.ms "$work"/*.kib

for _ in $(seq "$reps"); do
  tool_full; tool_empty; cat_full; cat_empty
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -g "$1" | tail -n 1; }

tf=$(median "$work/tool_1G.ms");  te=$(median "$work/tool_empty.ms")
cf=$(median "$work/cat_1G.ms");   ce=$(median "$work/cat_empty.ms")
mf=$(maximum "$work/tool_1G.kib"); me=$(maximum "$work/tool_empty.kib")
mcf=$(maximum "$work/cat_1G.kib")

awk -v tf="$tf" -v te="$te" -v cf="$cf" -v ce="$ce" -v mf="$mf" -v me="$me" -v mcf="$mcf" \
    -v bytes="$survey_bytes" -v reps="$reps" -v strict="$strict" '
BEGIN {
  printf "\nwendrel whole-tool benchmark: %d bytes, warm page cache, median of %d runs\n", bytes, reps
  printf "  %-26s %10.1f ms\n", "wendrel, folder with 1 GiB", tf
  printf "  %-26s %10.1f ms\n", "wendrel, empty folder", te
  printf "  %-26s %10.1f ms\n", "cat 1 GiB > /dev/null", cf
  printf "  %-26s %10.1f ms\n", "cat empty > /dev/null", ce
  tm = tf - te; cm = cf - ce
  printf "  marginal: wendrel %.1f ms (%.2f GB/s), cat %.1f ms (%.2f GB/s)\n", tm, bytes / tm / 1e6, cm, bytes / cm / 1e6
  ratio = tm / cm
  okRatio = ratio <= 1.3
  printf "  marginal ratio %.3f, target <= 1.3: %s\n", ratio, okRatio ? "met" : "MISSED"
  printf "  peak RSS (max over runs): wendrel 1 GiB %d KiB, wendrel empty %d KiB, cat 1 GiB %d KiB\n", mf, me, mcf
  okRss = mf - me <= 8192
  printf "  peak RSS growth %+d KiB, target <= 8192 KiB (8 MiB): %s\n", mf - me, okRss ? "met" : "MISSED"
  exit (strict && !(okRatio && okRss)) ? 3 : 0
}'
