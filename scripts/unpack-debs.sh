#!/usr/bin/env bash
# Fetches Debian packages with `apt-get download` and unpacks their files into a folder, without
# installing them (the photo fixtures and the benchmark photos are made from packaged wallpapers).
# Fetches the package lists first when apt does not know a package yet (through sudo when not root).
#
#   scripts/unpack-debs.sh FOLDER PACKAGE...
set -euo pipefail
folder=$1
shift
if ! apt-cache show "$@" >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
fi
cd "$folder"
# As root, apt fetches as its own user, who may not be allowed to write into this folder.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
apt-get download "${sandbox[@]}" "$@" >/dev/null
for package in "$@"; do dpkg -x "$package"_*.deb .; done
