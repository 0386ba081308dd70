#!/usr/bin/env bash
# make demo: a short scripted session with the shipped host and Wine's
# notepad, in a private headless Wine session. A driver program types the
# hot keys with SendInput and prints every step with the text before and
# after; the shell's http/https command is pointed at a logger, so that the
# web lookup's URL is shown instead of a browser being started. Ends with a
# screenshot of both windows in dist/demo.png; exits 0 only when every step
# gave the expected text.
#   scripts/demo.sh [dist/win32 folder] [folder of the helper programs]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-$root/dist/win32}
helpers=${2:-$root/build/win32/bin}

if [ "${CORVELLA_DEMO_INSIDE:-}" != 1 ]; then
  for f in "$dist/CorvellaHost.exe" "$dist/CorvellaHook.dll" "$helpers/host_demo_driver.exe" \
           "$helpers/host_url_logger.exe"; do
    if [ ! -f "$f" ]; then
      echo "demo: $f is missing; run 'make' first" >&2
      exit 1
    fi
  done
  dist=$(cd "$dist" && pwd)
  helpers=$(cd "$helpers" && pwd)
  CORVELLA_DEMO_INSIDE=1 exec "$root/scripts/wine-session.sh" "$0" "$dist" "$helpers"
fi

# Inside the session: its own prefix, display and wineserver.
logger=$(winepath -w "$helpers/host_url_logger.exe")
for scheme in http https; do
  wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "\"$logger\" \"%1\"" /f </dev/null >/dev/null 2>&1
done

# The driver writes to a file, not a pipe: the host and notepad that it
# starts inherit its output and would hold a pipe open until they exit.
out=$(mktemp)
wine "$helpers/host_demo_driver.exe" run "$(winepath -w "$dist/CorvellaHost.exe")" 'C:\corvella-demo-urls.txt' \
  </dev/null >"$out" 2>&1 &
driver=$!
tail -n +1 --pid="$driver" -f "$out"
set +e
wait "$driver"
rc=$?
set -e

geometry=$(sed -n 's/^GEOMETRY //p' "$out" | tail -n1)
rm -f "$out"
mkdir -p "$root/dist"
if [ -n "$geometry" ]; then
  import -display "$DISPLAY" -window root -crop "$geometry" +repage "$root/dist/demo.png"
  echo "Screenshot: dist/demo.png"
fi
wine "$helpers/host_demo_driver.exe" quit </dev/null || rc=1
exit "$rc"
