#!/usr/bin/env bash
# make demo: a short scripted session with the shipped host and Wine's
# notepad, in a private headless Wine session. A driver program types the
# hot keys with SendInput and prints every step with the text before and
# after (a Shift command typed with Shift held throughout among them); the
# shell's http/https command is pointed at a logger, so that the web
# lookups' URLs (one of a text no 8-bit code page holds) are shown instead
# of a browser being started. It shows the clipboard given back after a
# command, Caps+Q keeping the formatting in Windows' RichEdit control, and
# a restart that keeps the stores. Ends with a screenshot of the windows in
# dist/demo.png; exits 0 only when every step gave the expected text.
#   scripts/demo.sh [dist/win32 folder] [folder of the helper programs]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dist=${1:-$root/dist/win32}
helpers=${2:-$root/build/win32/bin}
. "$root/scripts/lib/host-session.sh"

if [ "${CORVELLA_DEMO_INSIDE:-}" != 1 ]; then
  host_session_require demo "$dist" "$helpers" host_demo_driver.exe rich_editor.exe
  CORVELLA_DEMO_INSIDE=1 host_session_enter "$0" "$dist" "$helpers"
fi

# Inside the session: its own prefix, display and wineserver.
host_session_log_urls "$helpers"
out=$(mktemp)
rc=0
host_session_run_driver "$out" "$helpers/host_demo_driver.exe" run "$(winepath -w "$dist/CorvellaHost.exe")" \
  'C:\corvella-demo-urls.txt' || rc=$?

geometry=$(sed -n 's/^GEOMETRY //p' "$out" | tail -n1)
rm -f "$out"
mkdir -p "$root/dist"
if [ -n "$geometry" ]; then
  import -display "$DISPLAY" -window root -crop "$geometry" +repage "$root/dist/demo.png"
  echo "Screenshot: dist/demo.png"
fi
wine "$helpers/host_demo_driver.exe" quit </dev/null || rc=1
exit "$rc"
