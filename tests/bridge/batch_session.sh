#!/bin/sh
# Compresses the given images in one batch through the test bridge, with a missing file placed
# second, and checks what the page would see: one progress event per file in list order, all
# before the answer, the missing file as an item with its error, and an answer that lists exactly
# the items the events carried. Prints the batch's wall time.
# usage: batch_session.sh BRIDGE IMAGE...
set -eu
bridge=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bridge starts like the program and reads its settings: keep it out of the real home.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache"

fail() { echo "batch session: $*" >&2; exit 1; }

files=""
total=0
add() {
  case "$1" in *'"'* | *'\'*) fail "paths with quotes or backslashes are not supported: $1" ;; esac
  files="$files${files:+,}\"$1\""
  total=$((total + 1))
}
first=1
for image in "$@"; do
  add "$image"
  if [ $first = 1 ]; then add "$work/missing.jpg"; first=0; fi
done

call='{"id":"batch","cmd":"compress_batch","args":{"args":{"files":['"$files"'],"outDir":"'"$work/out"'","options":{"fit":"within","format":"jpeg","maxKb":200}}}}'
start=$(date +%s.%N)
echo "$call" | "$bridge" >"$work/lines"
end=$(date +%s.%N)

events=$(grep -c '^{"event":"zorva://progress",' "$work/lines" || true)
[ "$events" = "$total" ] || fail "$events events for $total files"
[ "$(wc -l <"$work/lines")" = $((total + 1)) ] || fail "unexpected lines: $(cat "$work/lines")"

i=0
sed -n 's/^{"event":"zorva:\/\/progress","payload":\(.*\)}$/\1/p' "$work/lines" >"$work/payloads"
while IFS= read -r payload; do
  case "$payload" in
    '{"index":'$i',"total":'$total',"file":'*) ;;
    *) fail "event $i out of order: $payload" ;;
  esac
  case "$i:$payload" in
    1:*'"result":null,"error":"\u0001engine.statFailed\u0001'*) ;;
    1:*) fail "the missing file is not an error item: $payload" ;;
    *'"error":null}') ;;
    *) fail "file $i failed: $payload" ;;
  esac
  i=$((i + 1))
done <"$work/payloads"

expected='{"id":"batch","json":['$(paste -sd, "$work/payloads")']}'
[ "$(tail -n 1 "$work/lines")" = "$expected" ] || fail "the answer is not the events' items"
written=$(ls "$work/out" | wc -l)
[ "$written" = $((total - 1)) ] || fail "$written outputs for $((total - 1)) readable files"
echo "batch of $total files: $(awk "BEGIN { print $end - $start }") s"
