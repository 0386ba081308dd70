#!/usr/bin/env bash
# make soak: a long run of the shipped host with Wine's notepad under a
# seeded random stream of key strokes, in a private headless Wine session.
# SOAK_SECONDS (default 600) sets its length, SOAK_SEED its stream (a random
# one is chosen and printed when unset, so that a finding can be replayed).
# The shell's http/https command is pointed at a logger, so that the web
# lookups record their URL instead of starting a browser. Exits 0 only
# without a finding.
#   scripts/soak.sh [dist/win32 folder] [folder of the helper programs]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-$root/dist/win32}
helpers=${2:-$root/build/win32/bin}
seconds=${SOAK_SECONDS:-600}
seed=${SOAK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}

if [ "${CORVELLA_SOAK_INSIDE:-}" != 1 ]; then
  for f in "$dist/CorvellaHost.exe" "$dist/CorvellaHook.dll" "$helpers/soak_driver.exe" \
           "$helpers/host_url_logger.exe"; do
    if [ ! -f "$f" ]; then
      echo "soak: $f is missing; run 'make' first" >&2
      exit 1
    fi
  done
  dist=$(cd "$dist" && pwd)
  helpers=$(cd "$helpers" && pwd)
  SOAK_SECONDS=$seconds SOAK_SEED=$seed CORVELLA_SOAK_INSIDE=1 \
    exec "$root/scripts/wine-session.sh" "$0" "$dist" "$helpers"
fi

# Inside the session: its own prefix, display and wineserver.
logger=$(winepath -w "$helpers/host_url_logger.exe")
for scheme in http https; do
  wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "\"$logger\" \"%1\"" /f </dev/null >/dev/null 2>&1
done

# The driver writes to a file, not a pipe: the programs that it starts
# inherit its output and would hold a pipe open until they exit.
out=$(mktemp)
wine "$helpers/soak_driver.exe" run "$(winepath -w "$dist/CorvellaHost.exe")" 'C:\corvella-soak-urls.txt' \
  "$seconds" "$seed" </dev/null >"$out" 2>&1 &
driver=$!
tail -n +1 --pid="$driver" -f "$out"
set +e
wait "$driver"
rc=$?
set -e
rm -f "$out"
wine "$helpers/soak_driver.exe" quit </dev/null >/dev/null 2>&1 || true
exit "$rc"
