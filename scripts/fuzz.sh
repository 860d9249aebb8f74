#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time, as many at once as
# there are processors.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVA_FUZZ=ON >/dev/null
cmake --build build-fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export seconds work

# One target: a fresh corpus seeded from fuzz/<name>/seeds when that folder exists.
run_one() {
  target=$1
  name=$(basename "$target")
  mkdir -p "$work/$name"
  seeds="fuzz/${name#fuzz_}/seeds"
  [ -d "$seeds" ] && cp -r "$seeds/." "$work/$name/"
  # A decoder may take no single allocation over the image cap (512 MiB), whatever a file's
  # header claims: one over it fails the run even when the memory is never touched.
  limits=(-rss_limit_mb=2048)
  case "$name" in fuzz_decode_*) limits+=(-malloc_limit_mb=512) ;; esac
  if "$target" "$work/$name" -max_total_time="$seconds" -timeout=10 "${limits[@]}" \
      >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED"
    tail -n 60 "$work/$name.log"
    return 1
  fi
}
export -f run_one

find build-fuzz -path "build-fuzz/fuzz/*" -type f -name 'fuzz_*' -perm -u+x | sort |
  xargs -r -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {}
