# Generated surveys shared by the benchmark and the output comparison; sourced, not run.
#
# A survey is a folder holding one or more .vexal files, generated once with vexalgen into
# $WENDREL_BENCH_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/wendrel-bench) and reused
# while it was made with the same options:
#   demo       the demo survey: three files of 900 s (what tools/run-demo.sh indexes)
#   bench256   1 GiB of dual-fan pings, 256 beams per fan
#   dual400    1 GiB of dual-fan pings, 400 beams per fan
#   dual1400   1 GiB of dual-fan pings, 1,400 beams per fan (fans of about 170 KB)
#   filler     1 GiB with 2,000 small datagrams (100 to 220 bytes) of other types after
#              each datagram of a survey of dual-fan pings with 400 beams per fan

survey_cache="${WENDREL_BENCH_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/wendrel-bench}"

survey_generator_args() {
  case "$1" in
    demo) echo "--files 3 --duration 900" ;;
    bench256) echo "--size 1G --seed 1 --beams 256" ;;
    dual400) echo "--size 1G --seed 1 --beams 400" ;;
    dual1400) echo "--size 1G --seed 1 --beams 1400" ;;
    filler) echo "--size 1G --seed 1 --beams 400 --filler 2000" ;;
    *) echo "unknown survey '$1' (demo, bench256, dual400, dual1400, filler)" >&2; return 2 ;;
  esac
}

# survey_folder VEXALGEN NAME: prints the survey's folder, generating it when missing.
survey_folder() {
  local vexalgen="$1" name="$2" args folder stamp
  args="$(survey_generator_args "$name")" || return 2
  folder="$survey_cache/$name"
  stamp="vexalgen $args"
  if [ -d "$folder" ] && [ -f "$folder.stamp" ] && [ "$(cat "$folder.stamp")" = "$stamp" ]; then
    echo "$folder"
    return 0
  fi
  mkdir -p "$survey_cache"
  rm -rf "$folder" "$folder.stamp"
  echo "survey: generating $name ($stamp)" >&2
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
