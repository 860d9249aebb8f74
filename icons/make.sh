#!/usr/bin/env bash
# Draws the program's icons from the mark: the PNG sizes, the ICO and the ICNS file.
# Needs librsvg2-bin, imagemagick and icnsutils; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 24 32 48 64 128 256; do rsvg-convert -w "$s" -h "$s" mark.svg -o "${s}x${s}.png"; done
cp 256x256.png 128x128@2x.png
convert 16x16.png 24x24.png 32x32.png 48x48.png 64x64.png 256x256.png icon.ico
png2icns icon.icns 16x16.png 32x32.png 128x128.png 256x256.png >/dev/null
