#!/bin/sh
# The photos of the benchmark corpus compressed in one batch through the test bridge: checks the
# progress events as the page would see them (tests/bridge/batch_session.sh) and prints the wall
# time. Slow on large photos, so it is not part of the test run.
# usage: bench/batch/photos_batch.sh [BRIDGE]
#   BRIDGE        the zorva_bridge executable (default build/tests/bridge/zorva_bridge)
#   ZORVA_PHOTOS  the folder of photos (default ../shared/bench/photos beside the repository)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
bridge=${1:-$root/build/tests/bridge/zorva_bridge}
photos=${ZORVA_PHOTOS:-$root/../shared/bench/photos}
set --
for photo in "$photos"/*.jpg "$photos"/*.jpeg "$photos"/*.png; do
  [ -f "$photo" ] && set -- "$@" "$photo"
done
[ $# -gt 0 ] || { echo "no photos in $photos" >&2; exit 1; }
exec sh "$root/tests/bridge/batch_session.sh" "$bridge" "$@"
