#!/bin/sh
# A batch of twelve-megapixel photos driven from the page in the test window, against the same
# batch through the test bridge in the same run; prints both times, the page's share on top of the
# core's, and how the page answers a click while the batch runs. Slow, so not part of the tests.
# usage: bench/page_batch/run.sh [COUNT] [ROUNDS]
#   COUNT         copies of the photo in the batch (default 50)
#   ROUNDS        bridge-then-page rounds (default 5)
#   ZORVA_PHOTOS  the folder of photos (default bench-photos in the build folder, made by
#                 bench/corpus/make_corpus.sh)
#   BUILD         the build folder (default build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
photos=${ZORVA_PHOTOS:-$build/bench-photos}
export ZORVA_E2E_BINARY="$build/tests/e2e/zorva_e2e"
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  node "$root/bench/page_batch/page_batch.mjs" "$build/tests/bridge/zorva_bridge" "$photos" "${1:-50}" "${2:-5}"
