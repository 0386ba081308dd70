#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12 (run as root), and only
# what is missing: quick when everything is already there.
set -euo pipefail

packages=(
  cmake g++ make clang libclang-rt-14-dev googletest libbenchmark-dev
  g++-mingw-w64-i686 wine wine32:i386 xvfb xdotool imagemagick
  sqlformat dpkg-dev lintian msitools wixl libyaml-dev pre-commit
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run 'make' as root once to install them" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
