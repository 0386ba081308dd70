#!/usr/bin/env bash
# The include graph of the hot-key library (hook/) and the check that keeps
# it in layers, read bottom up: each file includes only headers of its own
# layer or of layers below it, so no circle of includes or calls can form.
#   scripts/hook-includes.sh [source root]          one line per file of hook/:
#                                                   "file -> the hook/ headers it includes"
#   scripts/hook-includes.sh --check [source root]  fails, naming the #include, when one
#                                                   climbs to a higher layer (ctest: hook_layers)
# ARCHITECTURE.md (Layers) says what each layer is for.
set -euo pipefail

# The layers, bottom first: a file's name in hook/ without .h or .cpp. A new
# file of hook/ takes its place here.
LAYERS=(
  heap
  timing
  state
  text
  transforms
  transform_blocks
  transform_text
  transform_case
  transform_lines
  transform_blanks
  transform_rich
  transform_markup
  transform_rtf
  transform_html
  keyseq
  host_post
  clipboard
  rich_forms
  restore
  stores
  actions
  command_map
  keyboard
  exports
  life
  win32/dllmain
)

check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root/hook" ] || { echo "hook-includes: no hook/ under $root" >&2; exit 2; }

# The file's layer, -1 when it has none.
layer_of() {
  local i
  for i in "${!LAYERS[@]}"; do
    if [ "${LAYERS[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

stem() {
  local name=${1#hook/}
  echo "${name%.*}"
}

failures=0
while IFS= read -r file; do
  includes=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$root/$file")
  if ! $check; then
    line="${file#hook/} -> $(grep '^hook/' <<<"$includes" | sed 's|^hook/||' | tr '\n' ' ' || true)"
    echo "${line% }"
    continue
  fi
  own=$(layer_of "$(stem "$file")")
  if [ "$own" -lt 0 ]; then
    echo "$file: in no layer of scripts/hook-includes.sh" >&2
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    case $inc in
      hook/*) ;;
      */*) continue ;;  # another folder of the source root
      *)
        echo "$file: #include \"$inc\": written from the source root (\"hook/$inc\"), so that the check sees it" >&2
        failures=$((failures + 1))
        continue
        ;;
    esac
    theirs=$(layer_of "$(stem "$inc")")
    if [ "$theirs" -lt 0 ]; then
      echo "$file: #include \"$inc\": in no layer of scripts/hook-includes.sh" >&2
      failures=$((failures + 1))
    elif [ "$theirs" -gt "$own" ]; then
      echo "$file: #include \"$inc\" climbs from layer $own ($(stem "$file")) up to layer $theirs ($(stem "$inc"))" >&2
      failures=$((failures + 1))
    fi
  done <<<"$includes"
done < <(cd "$root" && find hook -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)

if $check; then
  if [ "$failures" -gt 0 ]; then
    echo "hook-includes: $failures include(s) out of the layers" >&2
    exit 1
  fi
  echo "hook-includes: every include of hook/ points down the ${#LAYERS[@]} layers"
fi
