#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan (the
# preset "fuzz" of CMakePresets.json, in build-fuzz beside the sources) and runs each
# of them for a fixed time on a fresh copy of its seed corpus, with every input that
# ever failed (tests/fuzz/regression/) loaded first. The three targets run side by side.
#
#   tools/run-fuzz.sh SECONDS_PER_TARGET [TARGET...]
#
# TARGET is ping_datagram, datagram_loop or whole_run (default: all three). Exits 1 on
# any finding (crash, broken invariant, leak, timeout above 10 s, memory above 2 GB) and
# prints where the input that caused it was saved; 0 when every target ran clean.
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (build parallelism).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: tools/run-fuzz.sh SECONDS_PER_TARGET [TARGET...]" >&2
  exit 2
fi
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(ping_datagram datagram_loop whole_run)

build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-$(nproc)}"

# Longest input the fuzzer makes per target: a few pings, or a short survey slice, and
# never less than the longest saved input of the target (seed or regression), which
# libFuzzer would otherwise cut to that length before the target sees it.
max_len() {
  local base longest
  case "$1" in
    ping_datagram) base=16384 ;;
    datagram_loop) base=65536 ;;
    whole_run) base=32768 ;;
    *) echo "run-fuzz: unknown target '$1'" >&2; exit 2 ;;
  esac
  longest="$(find "$root/tests/fuzz/corpus/$1" "$root/tests/fuzz/regression/$1" -type f -printf '%s\n' 2>/dev/null |
    sort -n | tail -n 1 || true)"
  echo $(( ${longest:-0} > base ? longest : base ))
}
for t in "${targets[@]}"; do max_len "$t" >/dev/null; done

# The whole run's target checks the run's own standard error: libFuzzer then keeps its
# output (and the sanitizers' reports) apart from it.
extra_flags() {
  case "$1" in
    whole_run) echo -close_fd_mask=2 ;;
  esac
}

echo "run-fuzz: building the fuzz targets in $build"
mkdir -p "$build"
cmake -S "$root" --preset fuzz -B "$build" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}" >"$build/build.log" 2>&1 ||
  { tail -n 60 "$build/build.log"; exit 1; }

runs="$build/fuzz-runs"
pids=()
for t in "${targets[@]}"; do
  work="$runs/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  seeds="$root/tests/fuzz/corpus/$t"
  if [ -d "$seeds" ]; then cp -R "$seeds/." "$work/corpus/"; fi
  corpora=("$work/corpus")
  regression="$root/tests/fuzz/regression/$t"
  if [ -d "$regression" ]; then corpora+=("$regression"); fi
  echo "run-fuzz: fuzz_$t for $seconds s (log: $work/fuzz.log)"
  # -print_final_stats gives the execution count; the working copy of the corpus takes
  # what the run discovers, the regression folder is only read.
  (cd "$work" && exec "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$work/findings/" $(extra_flags "$t") \
    "${corpora[@]}") >"$work/fuzz.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  work="$runs/$t"
  status=0
  wait "${pids[$i]}" || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -n 1)"
  # crash-, timeout-, oom- and leak- inputs are findings; a slow-unit- input (over 10 s
  # once, yet not a timeout) is only named, as a stalled machine can make one.
  findings=()
  for f in "$work"/findings/*; do
    case "$(basename "$f")" in
      crash-* | timeout-* | oom-* | leak-*) findings+=("$f") ;;
      slow-unit-*) echo "run-fuzz: fuzz_$t note: an input once ran slowly: $f" ;;
    esac
  done
  if [ "$status" -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
    failed=1
    echo "run-fuzz: fuzz_$t FOUND A FAULT (exit $status) after ${execs:-?} executions; last lines of its log:"
    tail -n 40 "$work/fuzz.log" | sed 's/^/    /'
    for f in "${findings[@]}"; do
      echo "run-fuzz: fuzz_$t input that failed: $f"
    done
  else
    echo "run-fuzz: fuzz_$t ran clean: ${execs:-?} executions in $seconds s"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "run-fuzz: findings above; replay one with $build/tests/fuzz/fuzz_TARGET INPUT, and add it to tests/fuzz/regression/TARGET/ once fixed"
  exit 1
fi
echo "run-fuzz: no finding"
