#!/usr/bin/env bash
# Prepares the emulated Windows drives that wendrel uses on this host:
#   $WENDREL_DRIVES/c/temp                                  the log folder
#   $WENDREL_DRIVES/c/ProgramData/Pluvenor/zelnar/proj4     PROJ's resource folder,
#       holding a link to every file of the system's PROJ data folder.
# WENDREL_DRIVES defaults to $HOME/.wendrel/drives. Existing files are never removed or
# replaced, so the script can run any number of times.
set -euo pipefail

drives="${WENDREL_DRIVES:-${HOME:-.}/.wendrel/drives}"

proj_data=""
if command -v pkg-config >/dev/null 2>&1; then
  proj_data="$(pkg-config --variable=datadir proj 2>/dev/null || true)"
fi
if [ -z "$proj_data" ] || [ ! -f "$proj_data/proj.db" ]; then
  if command -v projinfo >/dev/null 2>&1; then
    while IFS= read -r dir; do
      dir="${dir/#\~/${HOME:-}}"
      if [ -f "$dir/proj.db" ]; then proj_data="$dir"; break; fi
    done < <(projinfo --searchpaths 2>/dev/null)
  fi
fi
if [ -z "$proj_data" ] || [ ! -f "$proj_data/proj.db" ]; then
  echo "setup-drives: cannot find PROJ's data folder (proj.db); install libproj-dev and proj-data" >&2
  exit 1
fi

mkdir -p "$drives/c/temp"
proj4="$drives/c/ProgramData/Pluvenor/zelnar/proj4"
mkdir -p "$proj4"
for entry in "$proj_data"/*; do
  link="$proj4/$(basename "$entry")"
  if [ ! -e "$link" ] && [ ! -L "$link" ]; then
    ln -s "$entry" "$link"
  fi
done
echo "emulated drives ready in $drives (PROJ data from $proj_data)"
