#!/usr/bin/env bash
# Builds the benchmark photo corpus (SOURCES.md beside this script: what each photo is, its
# origin and licence) from Debian's wallpaper packages, and checks every file against SHA256SUMS.
# Installs what it needs from Debian's packages first (through sudo when not run as root).
#
#   bench/corpus/make_corpus.sh [folder, default build/bench-photos]
#
# The benchmarks read that folder unless ZORVA_PHOTOS names another. A folder whose photos already
# match the checksums is left as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=${1:-$(cd "$here/../.." && pwd)/build/bench-photos}
photos=(phone_12mp_4000x3000.jpg camera_24mp_6528x3672_upscaled.jpg web_2mp_1632x1224.jpg
        photo_3mp_2112x1406.png portrait_exif6_3088x2056.jpg)

if [[ -d $dest ]] && (cd "$dest" && sha256sum --quiet -c "$here/SHA256SUMS" >/dev/null 2>&1); then
  echo "the photos in $dest are complete"
  exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for package in imagemagick libjpeg-turbo-progs libimage-exiftool-perl; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
convert=/usr/bin/convert # ImageMagick itself, whatever else is earlier on PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/../../scripts/unpack-debs.sh" "$work" lomiri-wallpapers-16.04 lomiri-wallpapers-20.04
backgrounds=$work/usr/share/backgrounds
out=$work/out
mkdir "$out"

# 12 MP, 4:3, like a phone's: 4224x3168 -> 4000x3000, q92, 4:2:0, baseline, standard Huffman tables.
"$convert" "$backgrounds/Dragonfly_by_Bolly.jpg" -filter Lanczos -resize '4000x3000!' -strip ppm:- \
  | cjpeg -quality 92 -sample 2x2 -outfile "$out/phone_12mp_4000x3000.jpg"

# 24 MP: the largest real photograph in the packages (6028x3391 = 20.4 MP), enlarged x1.083.
"$convert" "$backgrounds/Kleiber_by_Lukas_Baubkus.jpg" -filter Lanczos -resize '6528x3672!' -strip ppm:- \
  | cjpeg -quality 92 -sample 2x2 -outfile "$out/camera_24mp_6528x3672_upscaled.jpg"

# 2 MP, very detailed: 3264x2448 -> 1632x1224 (exactly half), q90, 4:2:0.
"$convert" "$backgrounds/picosdeeuropa_by_Aitzol_Berasategi.jpg" -filter Lanczos -resize '1632x1224!' -strip ppm:- \
  | cjpeg -quality 90 -sample 2x2 -outfile "$out/web_2mp_1632x1224.jpg"

# 3 MP photograph stored as PNG (8-bit RGB, no time chunks): 3088x2056 -> 2112x1406.
"$convert" "$backgrounds/life_by_Aitzol_Berasategi.jpg" -filter Lanczos -resize '2112x1406!' -strip \
  -define png:exclude-chunks=date,time "$out/photo_3mp_2112x1406.png"

# A portrait stored sideways as a phone held upright writes it: the upright 2056x3088 picture turned
# 90° counter-clockwise to 3088x2056, tagged below with Orientation 6 ("rotate 90° clockwise").
"$convert" "$backgrounds/friends_by_Aitzol_Berasategi.jpg" -rotate -90 -strip ppm:- \
  | cjpeg -quality 92 -sample 2x2 -outfile "$out/portrait_exif6_3088x2056.jpg"

# Phone-like EXIF on the 12 MP and the portrait: a thumbnail of at most 160x160 in stored
# orientation and a few tags, with a fixed date so that a rebuild gives the same bytes.
for photo in phone_12mp_4000x3000.jpg portrait_exif6_3088x2056.jpg; do
  "$convert" "$out/$photo" -thumbnail 160x160 -strip -quality 80 "$work/thumb.jpg"
  exiftool -q -overwrite_original -n \
    -Orientation=1 -XResolution=72 -YResolution=72 -ResolutionUnit=2 \
    -DateTimeOriginal='2018:06:01 12:00:00' -Software='bench corpus (see SOURCES.md)' \
    "-ThumbnailImage<=$work/thumb.jpg" "$out/$photo"
done
exiftool -q -overwrite_original -n -Orientation=6 "$out/portrait_exif6_3088x2056.jpg"

# Each file is put in place whole, so an interrupted run leaves no half-written photo.
mkdir -p "$dest"
for photo in "${photos[@]}"; do
  cp "$out/$photo" "$dest/.$photo.part"
  mv -f "$dest/.$photo.part" "$dest/$photo"
done
cp "$here/SOURCES.md" "$here/SHA256SUMS" "$dest/"
if ! (cd "$dest" && sha256sum --quiet -c SHA256SUMS); then
  echo "the photos in $dest differ from the recorded ones (other package or tool versions?):" \
    "benchmarks run on them, but their outputs and numbers are not comparable with the recorded ones" >&2
  exit 1
fi
echo "made the benchmark photos in $dest"
