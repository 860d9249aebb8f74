#!/usr/bin/env bash
# Shows that every WebP output keeps to its limit: compresses every benchmark photo to WebP for
# each target with bench_compress_cli --webp, checks that dwebp decodes the file and that it is no
# longer than the limit, and prints a line per output. The outputs are not compared byte for byte
# with a recorded list (check_outputs.sh does that for JPEG): the WebP search may pick another
# scale or quality as it is tuned, but never a file over the limit.
#
#   bench/compress_cli/check_webp.sh [build folder, default build]
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cli=$build/bench/compress_cli/bench_compress_cli
photos=${ZORVA_PHOTOS:-$build/bench-photos}
[[ -n $(compgen -G "$photos/*.jpg") ]] || { echo "no photos in $photos: make them with bench/corpus/make_corpus.sh" >&2; exit 1; }
dpkg-query -W -f='${Status}' webp 2>/dev/null | grep -q "install ok installed" ||
  apt-get install -y --no-install-recommends webp >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, maxKb, minKb (empty: none)
targets=("max500 500" "max300 300" "max100 100" "max50 50" "20to50 50 20")
over=0 outputs=0
for photo in "$photos"/*.jpg "$photos"/*.png; do
  for target in "${targets[@]}"; do
    read -r name max min <<<"$target"
    out=$work/$(basename "${photo%.*}").$name.webp
    read -r width height quality bytes < <("$cli" --webp "$photo" "$out" "$max" $min)
    limit=$((max * 1000))
    [[ -n $min ]] && ((min * 1024 > max * 1000)) && limit=$((max * 1024))
    /usr/bin/dwebp -quiet "$out" -o /dev/null || { echo "not a WebP file: $out" >&2; exit 1; }
    verdict=ok
    ((bytes <= limit)) || { verdict=OVER-LIMIT; over=$((over + 1)); }
    outputs=$((outputs + 1))
    printf '%-36s %-7s %9d %9d %5dx%-5d q%-3d %s\n' "$(basename "$photo")" "$name" "$bytes" "$limit" "$width" "$height" "$quality" "$verdict"
  done
done
if ((over)); then
  echo "$over of $outputs outputs over their limit" >&2
  exit 1
fi
echo "all $outputs outputs within their limits"
