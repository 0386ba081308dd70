#!/usr/bin/env bash
# Runs a command inside a private, headless Wine session: its own copy of a
# template prefix, its own Xvfb display and a persistent wineserver, all torn
# down afterwards. Several sessions may run at once.
#   scripts/wine-session.sh <command> [args...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
template=${CORVELLA_WINE_TEMPLATE:-$root/build/wine-template}

# shellcheck source=lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
# Wine takes its locale from LC_ALL; C gives en-US and code page 1252.
export LC_ALL=C
unset WINEARCH

# private_xdg <folder>: what a program writes for the desktop (menus, icons,
# caches) goes under the folder, never into the user's home.
private_xdg() {
  export XDG_DATA_HOME="$1/xdg/data" XDG_CONFIG_HOME="$1/xdg/config" XDG_CACHE_HOME="$1/xdg/cache"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

make_template() {
  local tmp="$template.tmp.$$"
  rm -rf "$tmp"
  mkdir -p "$(dirname "$template")"
  private_xdg "$tmp"
  WINEPREFIX="$tmp" wineboot -i </dev/null >/dev/null 2>&1
  # Without a window manager, hiding or destroying a top-level window costs
  # seconds unless Wine manages its windows itself.
  WINEPREFIX="$tmp" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  # A crashing test must fail, not open a dialog on the invisible display.
  WINEPREFIX="$tmp" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
  WINEPREFIX="$tmp" wineserver -w
  rm -rf "$tmp/xdg"
  mv "$tmp" "$template"
}

mkdir -p "$(dirname "$template")"
(
  flock 9
  [ -f "$template/system.reg" ] || make_template
) 9>"$template.lock"

prefix=$(mktemp -d /tmp/corvella-wine.XXXXXX)
xvfb_pid=""
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}
trap cleanup EXIT
cp -a "$template/." "$prefix/"
export WINEPREFIX="$prefix"
private_xdg "$prefix"

# Xvfb picks a free display itself and reports it on the given descriptor.
displayfile="$prefix/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$displayfile" ] && break
  sleep 0.05
done
if [ ! -s "$displayfile" ]; then
  echo "wine-session: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$displayfile")"

# A persistent server makes each Wine process start in a few hundredths of a
# second. The first process starts background services that inherit its
# output: keep them away from the caller's pipes.
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# The command runs as a child that a signal to this script ends too (a
# timeout, Control+C), so that the session is torn down all the same; bash
# runs a trap only once the foreground child is done, not while it waits.
set +e
"$@" <&0 &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; exit 143' TERM HUP
trap 'kill -INT "$child" 2>/dev/null; wait "$child"; exit 130' INT
wait "$child"
rc=$?
set -e
exit $rc
