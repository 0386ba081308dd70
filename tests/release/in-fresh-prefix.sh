#!/usr/bin/env bash
# Runs a test program of the release inside a Wine session of its own, with a
# fresh copy of the template prefix. A zip is unpacked there as a user
# unpacks it (CORVELLA_RELEASE_DIR names the unpacked folder); an MSI is left
# for the test to install (CORVELLA_MSI names it). Further files the test
# reads, named by Unix paths in CORVELLA_UPGRADE_MSI and CORVELLA_ICON, are
# handed on as Windows paths. The session's Wine settings (the menu builder
# off, the desktop's folders in the prefix) are scripts/wine-session.sh's, in
# which this script runs itself again.
#   in-fresh-prefix.sh <zip or msi> <test program> [test arguments...]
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
program=$1
shift
for var in CORVELLA_UPGRADE_MSI CORVELLA_ICON; do
  if [ -n "${!var:-}" ]; then
    export "$var=$(winepath -w "${!var}")"
  fi
done
if [[ "$zip" == *.msi ]]; then
  CORVELLA_MSI=$(winepath -w "$zip") exec wine "$program" "$@"
fi
# Inside the new session: the archive's one folder goes where programs go,
# a path with a blank in it.
target="$WINEPREFIX/drive_c/Program Files/Corvella"
mkdir -p "$target"
(cd "$target" && cmake -E tar xf "$zip")
folder=$(ls "$target")
CORVELLA_RELEASE_DIR="C:\\Program Files\\Corvella\\$folder" exec wine "$program" "$@"
