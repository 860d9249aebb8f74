#!/usr/bin/env bash
# Proves that speed work changed no output byte: compresses every benchmark photo to every target
# with bench_compress_cli and compares the SHA-256 of each output with outputs.sha256 beside this
# script. `--record` writes that list instead (only from a build known to be right).
#
#   bench/compress_cli/check_outputs.sh [--record] [build folder, default build]
set -euo pipefail
shopt -s nullglob
here=$(cd "$(dirname "$0")" && pwd)
record=0
if [[ ${1:-} == --record ]]; then record=1; shift; fi
build=${1:-$here/../../build}
cli=$build/bench/compress_cli/bench_compress_cli
photos=${ZORVA_PHOTOS:-$build/bench-photos}
[[ -n $(compgen -G "$photos/*.jpg") ]] || { echo "no photos in $photos: make them with bench/corpus/make_corpus.sh" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, maxKb, minKb (empty: none)
targets=("max100 100" "max50 50" "20to50 50 20")
for photo in "$photos"/*.jpg "$photos"/*.png; do
  for target in "${targets[@]}"; do
    read -r name max min <<<"$target"
    out=$work/$(basename "${photo%.*}").$name.jpg
    "$cli" "$photo" "$out" "$max" $min >/dev/null
    echo "$(sha256sum <"$out" | cut -d' ' -f1)  $(basename "$out")"
  done
done >"$work/now.sha256"

if ((record)); then
  cp "$work/now.sha256" "$here/outputs.sha256"
  echo "recorded $(wc -l <"$here/outputs.sha256") outputs"
elif diff -u "$here/outputs.sha256" "$work/now.sha256"; then
  echo "all $(wc -l <"$work/now.sha256") outputs unchanged"
else
  echo "OUTPUTS CHANGED" >&2
  exit 1
fi
