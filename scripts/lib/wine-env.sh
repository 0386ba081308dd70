# The Wine settings of every Wine the project starts: the private test
# sessions (scripts/wine-session.sh) and `make run`. Sourced.

# No debug channels: a test's output is its own.
export WINEDEBUG=-all
# mscoree and mshtml off: no dialog offering to install Mono or Gecko.
# winemenubuilder off: nothing a session installs (the MSI's Start-menu
# shortcut) becomes a menu entry, icon or file association in the home folder
# of the user who runs it, where it would outlive the session.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
