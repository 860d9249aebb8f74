#!/usr/bin/env bash
# Installs every package that building and testing Zorva needs on Debian 12.
# Safe to run again: it asks apt only for what is missing and stays quiet otherwise.
set -euo pipefail

packages=(
  # toolchain, and the C++ formatter scripts/lint.sh checks with
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  # core libraries
  libicu-dev nlohmann-json3-dev libbrotli-dev libasio-dev
  # image codecs
  libjpeg62-turbo-dev libpng-dev libwebp-dev libtiff-dev libgif-dev libopenexr-dev
  libqoi-dev libstb-dev libheif-dev libjpeg-turbo-progs
  # the window
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
  # window tests: a virtual display with a window manager, WebKit's WebDriver, screenshots, fonts
  xvfb xauth dbus-daemon openbox wmctrl xdotool webkit2gtk-driver imagemagick fonts-dejavu-core
  fonts-noto-core
  # window tests: reading back a printed page (page count, text per page, the page as a picture)
  poppler-utils
  # window tests: a listener on the accessibility bus, as a screen reader would be
  at-spi2-core python3-gi gir1.2-atspi-2.0
  # window tests: the saved record read back by a spreadsheet, headless, in the locale it is set to
  libreoffice-calc-nogui
  # window tests: a screen reader, whose speech server writes what it is given to a file
  orca speech-dispatcher
)

# The page is built with Node.js 20.19 or later (Vite), which this machine kind provides.
if ! command -v npm >/dev/null 2>&1; then
  echo "install-deps: Node.js 20.19+ with npm is needed to build the page" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
