#!/usr/bin/env bash
# The program under a real file-size limit (ulimit -f), with the signal left as the system sets
# it: an output over the limit is that item's "write failed: …" and the batch goes on to the next
# file; settings, upload-set and record saves over it are rejected with their error and keep the
# old file; the process lives on and leaves no temporary file.
# usage: file_size_limit.sh BRIDGE FIXTURES
set -euo pipefail
bridge=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache"
config="$XDG_CONFIG_HOME/$(node -p 'require(process.argv[1]).identifier' "$(realpath "$(dirname "$0")/../../product.json")")"

fail() { echo "file size limit: $*" >&2; exit 1; }
answer() { grep "^{\"id\":\"$1\"," "$work/lines" || fail "no answer to $1: $(cat "$work/lines")"; }

# Without a limit: a 480 KB bitmap to compress, a small upload set and a small record.
mkdir -p "$work/src" "$work/out"
{
  echo '{"id":"big","cmd":"compress_batch","args":{"args":{"files":["'"$fixtures"'/quad.png"],"outDir":"'"$work/src"'","options":{"fit":"exact","width":400,"height":400,"format":"bmp"}}}}'
  echo '{"id":"set","cmd":"save_upload_set","args":{"set":{"name":"kept","notice":"Photo: JPG, max 50 KB","outputNames":["photo"]}}}'
  echo '{"id":"record","cmd":"save_record","args":{"path":"'"$work/record.csv"'","cells":[["kept"]]}}'
} | "$bridge" >"$work/lines"
big="$work/src/quad-zorva.bmp"
[ "$(stat -c %s "$big")" -gt 400000 ] || fail "the large source was not made: $(cat "$work/lines")"
cp "$config/settings.json" "$work/settings.before"
cp "$work/record.csv" "$work/record.before"

# 64 KB: the large bitmap's output cannot be written, the small one's can.
long_notice=$(head -c 100000 /dev/zero | tr '\0' 'x')
status=0
(
  ulimit -f 64
  {
    echo '{"id":"batch","cmd":"compress_batch","args":{"args":{"files":["'"$big"'","'"$fixtures"'/quad.png"],"outDir":"'"$work/out"'","options":{"fit":"within","format":"bmp"}}}}'
    echo '{"id":"set","cmd":"save_upload_set","args":{"set":{"name":"long","notice":"'"$long_notice"'","outputNames":[]}}}'
    echo '{"id":"settings","cmd":"save_settings","args":{"value":{"useSourceFolder":false,"lastOutDir":"'"$long_notice"'"}}}'
    echo '{"id":"record","cmd":"save_record","args":{"path":"'"$work/record.csv"'","cells":[["'"$long_notice"'"]]}}'
  } | "$bridge" >"$work/lines"
) || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status under the limit"

answer batch | grep -q '"error":"write failed: File too large (os error 27)"}' ||
  fail "the large output is not a write failure: $(answer batch)"
answer batch | grep -q '"file":"'"$fixtures"'/quad.png","result":{' ||
  fail "the batch did not go on: $(answer batch)"
answer set | grep -qF '"error":"settings write: File too large (os error 27)"' ||
  fail "the set save was not rejected: $(answer set)"
answer settings | grep -qF '"error":"settings write: File too large (os error 27)"' ||
  fail "the settings save was not rejected: $(answer settings)"
answer record | grep -qF 'record.saveFailed' || fail "the record save was not rejected: $(answer record)"

cmp -s "$config/settings.json" "$work/settings.before" || fail "settings.json changed"
cmp -s "$work/record.csv" "$work/record.before" || fail "the record changed"
[ "$(ls "$work/out")" = "quad-zorva.bmp" ] || fail "outputs left: $(ls "$work/out")"
leftovers=$(find "$work" -name '*.tmp-*')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
echo "file size limit: ok"
