#!/bin/sh
# The window's memory and frame times (window.mjs) for this build and, with BEFORE=<older
# zorva_e2e>, for that one after it in the same run. Slow, so not part of the tests.
# usage: bench/window/run.sh [PHOTOS IN THE BATCH, default 200]
#   ZORVA_PHOTOS  the folder of photos (default bench-photos in the build folder, made by
#                 bench/corpus/make_corpus.sh)
#   BUILD         the build folder (default build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
photos=${ZORVA_PHOTOS:-$build/bench-photos}
for binary in "$build/tests/e2e/zorva_e2e" ${BEFORE:-}; do
  echo "== $binary"
  ZORVA_E2E_BINARY=$binary xvfb-run -a -s "-screen 0 1280x1024x24" \
    node "$root/bench/window/window.mjs" "$photos" "$root/tests/fixtures/images" "${1:-200}"
done
