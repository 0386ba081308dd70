#!/usr/bin/env bash
# Runs a test program of the release inside a Wine session of its own, with a
# fresh copy of the template prefix into which the zip has been unpacked as a
# user unpacks it: CORVELLA_RELEASE_DIR names the unpacked folder.
#   in-fresh-prefix.sh <zip> <test program> [test arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=$1
shift
if [ ! -f "$zip" ]; then
  echo "release test: $zip is missing; 'make package' makes it" >&2
  exit 1
fi
if [ "${CORVELLA_FRESH_INSIDE:-}" != 1 ]; then
  CORVELLA_FRESH_INSIDE=1 exec "$root/scripts/wine-session.sh" "$0" "$zip" "$@"
fi
# Inside the new session: the archive's one folder goes where programs go,
# a path with a blank in it.
target="$WINEPREFIX/drive_c/Program Files/Corvella"
mkdir -p "$target"
(cd "$target" && cmake -E tar xf "$zip")
folder=$(ls "$target")
program=$1
shift
CORVELLA_RELEASE_DIR="C:\\Program Files\\Corvella\\$folder" exec wine "$program" "$@"
