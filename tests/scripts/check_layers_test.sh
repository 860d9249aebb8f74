#!/usr/bin/env bash
# scripts/check_layers.mjs passes the source tree and fails each kind of fault in a copy of it:
# an include that points up a layer, a circle of includes, a circle of library dependencies.
#
#   tests/scripts/check_layers_test.sh <path of scripts/check_layers.mjs> <path of src>
set -euo pipefail
check=$1
src=$2
node "$check" "$src" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect_failure() {  # name, text the failure must hold; the copy was changed before the call
  if node "$check" "$work/src" >/dev/null 2>"$work/err"; then
    echo "check_layers_test: $1 passed the check" >&2
    exit 1
  fi
  grep -qF "$2" "$work/err" || { echo "check_layers_test: $1 failed without \"$2\"" >&2; cat "$work/err" >&2; exit 1; }
  rm -rf "$work/src"
}

cp -r "$src" "$work/src"
echo '#include "engine/compress.h"' >>"$work/src/imaging/image.h"
expect_failure "an include up a layer" "imaging/image.h includes engine/compress.h, but imaging/"

cp -r "$src" "$work/src"
echo '#include "imaging/encoders.h"' >>"$work/src/imaging/image.h"
expect_failure "a circle of includes" "the includes form a circle: imaging/image.h -> imaging/encoders.h -> imaging/image.h"

cp -r "$src" "$work/src"
sed -i 's/zorva_pdf PUBLIC zorva_base/zorva_pdf PUBLIC zorva_engine zorva_base/' "$work/src/pdf/CMakeLists.txt"
expect_failure "a circle of libraries" "the libraries' dependencies form a circle: engine -> pdf -> engine"
echo "check_layers passes the tree and fails an upward include and both kinds of circle"
