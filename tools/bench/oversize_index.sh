#!/usr/bin/env bash
# A survey file whose coverage index is too long for one JSON text, followed by an
# ordinary one, indexed in one run: the large file must fail alone and early, the run go
# on with the next file and end with 0.
#
#   tools/bench/oversize_index.sh [--old OLD_WENDREL] [BUILD_DIR]
#
# BUILD_DIR (default ./build) must already hold wendrel and vexalgen; nothing is built.
# The folder holds
#   a-oversize.vexal  4 GiB of small single-fan pings (one beam) 11 s apart and nothing
#                     else: every ping is sampled, about 18 million edge points, whose
#                     text would take about 2.4 GB, past the 2 GiB that one text can hold
#   b-small.vexal     600 s of an ordinary survey (pings, positions), later in time
# Checked: exit code 0; the log says "Failed to create index file" for the first file,
# then reads the second and saves its index and track; no index, partial or temporary,
# is left for the first file. Reported: wall time and peak resident set (GNU time) of
# the run. With --old, OLD_WENDREL (a build from before the early check) runs first on
# the same folder and its exit code, time and peak are reported too (nothing checked).
# Everything lives in a temporary folder under ${TMPDIR:-/tmp}, removed at the end; it
# needs about 4.5 GB of free space there.
set -euo pipefail

build=./build
old=""
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old="$(realpath "$2")"; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "oversize_index: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
[ -d "$build" ] || { echo "oversize_index: no build folder $build" >&2; exit 1; }
build="$(cd "$build" && pwd)"
wendrel="$build/wendrel"
vexalgen="$build/vexalgen"
for exe in "$wendrel" "$vexalgen" ${old:+"$old"}; do
  [ -x "$exe" ] || { echo "oversize_index: $exe is missing" >&2; exit 1; }
done
gnu_time=/usr/bin/time
"$gnu_time" -f %M -o /dev/null true 2>/dev/null ||
  { echo "oversize_index: GNU time is needed for the peak memory (Debian: apt-get install time)" >&2; exit 1; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/wendrel-oversize.XXXXXX")"
trap 'rm -rf "$work"' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge $((4700 * 1024)) ] ||
  { echo "oversize_index: $work has $((free_kib / 1024)) MiB free, 4.7 GiB are needed" >&2; exit 1; }

export WENDREL_DRIVES="$work/drives"
unset ProgramData
bash "$here/../setup-drives.sh" > /dev/null
survey="$work/survey"
mkdir -p "$survey" "$work/out"

echo "oversize_index: generating $survey"
t0=$EPOCHREALTIME
"$vexalgen" --fans 1 --ping-interval 11 --pings-only --beams 1 --size 4G --seed 1 "$survey/a-oversize.vexal"
# After the large file in time: the sampling clock runs on from file to file.
"$vexalgen" --duration 600 --seed 2 --start-time 1750000000 "$survey/b-small.vexal"
t1=$EPOCHREALTIME
awk -v a="$t0" -v b="$t1" 'BEGIN { printf "oversize_index: generated in %.1f s\n", b - a }'
ls -l "$survey"

# run NAME EXE: the run over the folder; its exit code, wall time and peak resident set.
run() {
  local name="$1" exe="$2" rc=0 t0 t1
  rm -rf "$survey/index" "$work/out/tracks"
  t0=$EPOCHREALTIME
  "$gnu_time" -f %M -o "$work/$name.kib" "$exe" "$survey" "$work/out" > "$work/$name.stdout" 2> "$work/$name.stderr" || rc=$?
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" -v rc="$rc" -v kib="$(tail -n 1 "$work/$name.kib")" -v name="$name" \
    'BEGIN { printf "oversize_index: %s: exit code %d, %.1f s, peak resident set %.0f MiB\n", name, rc, b - a, kib / 1024 }'
  echo "$rc" > "$work/$name.rc"
}

if [ -n "$old" ]; then
  run old "$old"
  echo "oversize_index: old log:"
  sed 's/^/    /' "$WENDREL_DRIVES/c/temp/Wendrel.log"
fi
run new "$wendrel"
log="$WENDREL_DRIVES/c/temp/Wendrel.log"
echo "oversize_index: log:"
sed 's/^/    /' "$log"

expected="Starting $wendrel
Try to read from $survey\\a-oversize.vexal
Failed to create index file $survey/index/a-oversize.json
Try to read from $survey\\b-small.vexal
Saved index file $survey/index/b-small.json
Saved track file $work/out\\tracks\\b-small.shipstrack"
failed=0
check() {
  if eval "$2"; then echo "oversize_index: ok: $1"; else echo "oversize_index: FAILED: $1"; failed=1; fi
}
check "exit code 0" '[ "$(cat "$work/new.rc")" = 0 ]'
check "the log as expected" '[ "$(cat "$log")" = "$expected" ]'
check "the index folder holds the second file's index alone" '[ "$(ls -A "$survey/index")" = "b-small.json" ]'
check "the second file's track is there" '[ -s "$work/out/tracks/b-small.shipstrack" ]'
check "nothing on standard error" '[ ! -s "$work/new.stderr" ]'
exit "$failed"
