#!/bin/sh
# The photos of the benchmark corpus compressed to at most 200 KB in one batch through the test
# bridge: checks the progress events as the page would see them (tests/bridge/batch_session.sh)
# and prints the wall time, beside ImageMagick's jpeg:extent doing the same files one after
# another in the same run when it is installed. Slow on large photos, so not part of the test run.
# usage: bench/batch/photos_batch.sh [BRIDGE]
#   BRIDGE        the zorva_bridge executable (default build/tests/bridge/zorva_bridge)
#   ZORVA_PHOTOS  the folder of photos (default bench-photos in the build folder, made by
#                 bench/corpus/make_corpus.sh)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bridge=${1:-$root/build/tests/bridge/zorva_bridge}
photos=${ZORVA_PHOTOS:-$root/build/bench-photos}
set --
for photo in "$photos"/*.jpg "$photos"/*.jpeg "$photos"/*.png; do
  [ -f "$photo" ] && set -- "$@" "$photo"
done
[ $# -gt 0 ] || { echo "no photos in $photos" >&2; exit 1; }

ours=$(sh "$root/tests/bridge/batch_session.sh" "$bridge" "$@")
echo "zorva:       $ours"
command -v convert >/dev/null || exit 0
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
start=$(date +%s.%N)
n=0
for photo in "$@"; do
  n=$((n + 1))
  convert "$photo" -define jpeg:extent=200KB "$out/$n.jpg"
done
end=$(date +%s.%N)
theirs=$(awk "BEGIN { print $end - $start }")
echo "ImageMagick: $n files: $theirs s"
ours_s=$(echo "$ours" | sed 's/.*: \([0-9.]*\) s$/\1/')
echo "ratio (zorva / ImageMagick): $(awk "BEGIN { printf \"%.2f\", $ours_s / $theirs }")"
