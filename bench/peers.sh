#!/usr/bin/env bash
# Compress-to-size against the tools a user would otherwise pick, on every benchmark photo, in one
# run: ours (bench_compress_cli), ImageMagick (-define jpeg:extent), jpegoptim (--size) and the
# Pillow quality search of bench/peers/pillow_search.py, for at most 100 KB, at most 50 KB and the
# window 20-50 KB. Beside them the floor: one decode and one full-size encode.
#
#   bench/peers.sh [build folder, default build]      (ZORVA_PHOTOS: the photos, default
#   bench-photos in the build folder, made by bench/corpus/make_corpus.sh; REPEAT: runs, 3)
#
# PEERS names the peers to run (default "imagemagick jpegoptim pillow"; empty: ours and the floor
# only). BEFORE, the path of another bench_compress_cli (an older build kept aside), adds its rows
# as the tool "before", so that a change is measured against the old code in the same run.
#
# Every job is a fresh process, timed by /usr/bin/time: the median wall time of REPEAT runs, and the
# CPU time (user + system) and peak resident memory of that run. CPU time above wall time is work
# done on more than one core. Each output is scored against its source brought to the
# output's pixel size (bench/peers/score.py: SSIM and PSNR on luma). "×ours" is the tool's time
# over ours (above 1: ours is faster); "÷floor" is our time over the floor's.
# ImageMagick's extent and jpegoptim's size only lower the quality, so on a large photo they end
# over the limit ("OVER-LIMIT:keeps-full-size"); the summary compares ours with the fastest peer
# whose file does keep to the limit, which is what a user gets for it.
# A KB is 1,000 bytes here, as our maximum counts it; jpegoptim counts 1,024, so it is given the
# largest whole number of its KB that stays under the same byte limit.
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cli=$build/bench/compress_cli/bench_compress_cli
photos=${ZORVA_PHOTOS:-$build/bench-photos}
repeat=${REPEAT:-3}
peers=${PEERS-imagemagick jpegoptim pillow}
before=${BEFORE:-}
[[ -x $cli ]] || { echo "build bench_compress_cli first: ninja -C $build bench_compress_cli" >&2; exit 1; }
[[ -z $before || -x $before ]] || { echo "BEFORE is not a program: $before" >&2; exit 1; }
[[ -n $(compgen -G "$photos/*.jpg") ]] || { echo "no photos in $photos: make them with bench/corpus/make_corpus.sh" >&2; exit 1; }

missing=()
for package in imagemagick jpegoptim python3-pil python3-numpy; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing ${missing[*]}" >&2
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi
# Debian's own binaries, whatever else is earlier on PATH.
magick=/usr/bin/convert
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a job REPEAT times; prints "seconds peak-KB cpu-seconds" of the median run.
timed() {
  for ((i = 0; i < repeat; i++)); do
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { echo "FAIL FAIL FAIL"; return; }
    awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
  done | sort -n | sed -n "$(((repeat + 1) / 2))p"
}

# name, maxKb, minKb (empty: none)
targets=("≤100KB 100" "≤50KB 50" "20-50KB 50 20")
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
rows=$work/rows
for photo in "$photos"/*.jpg "$photos"/*.png; do
  stem=$(basename "${photo%.*}")
  read -r floor_s floor_kb floor_cpu < <(timed "$cli" --floor "$photo" "$work/floor.jpg")
  read -r width height _ < <($python "$here/peers/score.py" "$photo" "$work/floor.jpg")
  decoded_mb=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f", w * h * 3 / 1048576 }')
  echo "$stem floor - $floor_s $floor_kb $(stat -c %s "$work/floor.jpg") $width $height - - decoded=${decoded_mb}MB $floor_cpu" >>"$rows"
  for target in "${targets[@]}"; do
    read -r name max min <<<"$target"
    limit=$((max * 1000))
    for tool in ours ${before:+before} $peers; do
      out=$work/$tool.jpg
      rm -f "$out"
      case $tool in
        ours) run=("$cli" "$photo" "$out" "$max" ${min:+"$min"}) ;;
        before) run=("$before" "$photo" "$out" "$max" ${min:+"$min"}) ;;
        imagemagick) run=("$magick" "$photo" -define "jpeg:extent=$limit" "$out") ;;
        jpegoptim)
          if [[ $photo != *.jpg ]]; then
            echo "$stem $name $tool - - - - - - - JPEG-input-only -" >>"$rows"
            continue
          fi
          # jpegoptim takes regular files only, so it reads a copy (made outside the timing).
          cp "$photo" "$work/source.jpg"
          run=(sh -c 'jpegoptim --quiet --size="$1" --stdout "$2" >"$3"' sh "$((limit / 1024))" "$work/source.jpg" "$out") ;;
        pillow) run=($python "$here/peers/pillow_search.py" "$photo" "$out" "$limit") ;;
      esac
      read -r seconds peak_kb cpu < <(timed "${run[@]}")
      if [[ $seconds == FAIL || ! -s $out ]]; then
        echo "$stem $name $tool - - - - - - - failed:$(head -c 60 "$work/err" | tr -s ' \n' '__') -" >>"$rows"
        continue
      fi
      bytes=$(stat -c %s "$out")
      note=ok
      if ((bytes > limit)); then
        note=OVER-LIMIT
        # These two only lower the quality, never the pixel size, so a large photo cannot get there.
        [[ $tool == imagemagick || $tool == jpegoptim ]] && note=OVER-LIMIT:keeps-full-size
      fi
      [[ -n $min ]] && ((bytes < min * 1024)) && note=below-minimum
      read -r w h ssim psnr < <($python "$here/peers/score.py" "$photo" "$out")
      echo "$stem $name $tool $seconds $peak_kb $bytes $w $h $ssim $psnr $note $cpu" >>"$rows"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The table: ratios against our row and the floor row of the same photo and target.
awk -v peers="$peers" '
  BEGIN {
    printf "%-34s %-8s %-12s %8s %7s %8s %7s %8s %10s %7s %6s %7s  %s\n", "photo", "target", "tool", "wall s", "×ours", "÷floor", "CPU s", "peak MB", "bytes", "pixels", "SSIM", "PSNR", "note"
  }
  $2 == "floor" { floor[$1] = $4 }
  $3 == "ours" { ours[$1, $2] = $4 }
  {
    ratio = "-"; over_floor = "-"
    if ($2 != "floor" && $4 != "-" && ours[$1, $2] > 0) ratio = sprintf("%.1f", $4 / ours[$1, $2])
    if (($3 == "ours" || $3 == "before") && floor[$1] > 0) over_floor = sprintf("%.2f", $4 / floor[$1])
    pixels = $7 == "-" ? "-" : $7 "x" $8
    peak = $5 == "-" ? "-" : sprintf("%.0f", $5 / 1024)
    printf "%-34s %-8s %-12s %8s %7s %8s %7s %8s %10s %7s %6s %7s  %s\n", $1, $2, $3, $4, ratio, over_floor, $12, peak, $6, pixels, $9, $10, $11
    # The fair rival: the fastest peer whose file keeps to the limit.
    if ($2 != "floor" && $3 != "ours" && $3 != "before" && $11 == "ok" && (!(($1, $2) in best) || $4 < best[$1, $2])) {
      best[$1, $2] = $4; best_tool[$1, $2] = $3
    }
    if ($3 == "ours") { order[++n] = $1 SUBSEP $2; our_ssim[$1, $2] = $9 }
    if ($3 != "ours" && $3 != "before" && $11 == "ok" && $9 > our_ssim[$1, $2]) better[$1, $2] = better[$1, $2] " " $3
  }
  END {
    if (peers == "") exit
    print ""
    print "ours against the fastest peer that keeps to the limit:"
    for (i = 1; i <= n; ++i) {
      split(order[i], key, SUBSEP)
      if (!(order[i] in best)) { printf "  %-34s %-8s no peer keeps to the limit\n", key[1], key[2]; continue }
      printf "  %-34s %-8s %-12s %5.1fx faster%s\n", key[1], key[2], best_tool[order[i]], best[order[i]] / ours[order[i]],
             (order[i] in better) ? ", scored higher by:" better[order[i]] : ", no peer scores higher"
    }
  }' "$rows"
