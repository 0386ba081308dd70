# What the shell drivers of the shipped host share (scripts/demo.sh,
# scripts/soak.sh): the files a run needs, the private headless Wine session
# the script runs itself again in, the shell's URL handler pointed at a
# logger, and the driver program run with its output shown as it comes.
# Sourced; the caller sets -euo pipefail.

# host_session_require <name> <dist folder> <helpers folder> <driver program> [<helper program>...]
# Every file the run needs, or a message naming the first one missing and exit 1.
host_session_require() {
  local name=$1 dist=$2 helpers=$3 driver=$4 f
  shift 4
  local more=("$@")
  for f in "$dist/CorvellaHost.exe" "$dist/CorvellaHook.dll" "$helpers/$driver" \
           "$helpers/url_logger.exe" "${more[@]/#/$helpers/}"; do
    if [ ! -f "$f" ]; then
      echo "$name: $f is missing; run 'make' first" >&2
      exit 1
    fi
  done
}

# host_session_enter <script> <dist folder> <helpers folder>
# Runs the script again inside a session of its own (prefix, display,
# wineserver), with the two folders as absolute paths; does not return. The
# caller marks its environment first, so that the second run knows it is inside.
host_session_enter() {
  local script=$1 dist helpers
  dist=$(cd "$2" && pwd)
  helpers=$(cd "$3" && pwd)
  exec "$(dirname "${BASH_SOURCE[0]}")/../wine-session.sh" "$script" "$dist" "$helpers"
}

# host_session_log_urls <helpers folder>
# The shell's http and https command becomes the URL logger, so that a web
# lookup records its URL instead of starting a browser.
host_session_log_urls() {
  local logger scheme
  logger=$(winepath -w "$1/url_logger.exe")
  for scheme in http https; do
    wine reg add "HKCR\\$scheme\\shell\\open\\command" /ve /d "\"$logger\" \"%1\"" /f </dev/null >/dev/null 2>&1
  done
}

# host_session_run_driver <output file> <program> [args...]
# Runs a driver under Wine and shows its output as it comes; returns the
# driver's status. The output goes to a file, not a pipe: the host and the
# programs the driver starts inherit it and would hold a pipe open until they
# exit.
host_session_run_driver() {
  local out=$1 driver rc=0
  shift
  wine "$@" </dev/null >"$out" 2>&1 &
  driver=$!
  tail -n +1 --pid="$driver" -f "$out"
  wait "$driver" || rc=$?
  return "$rc"
}
