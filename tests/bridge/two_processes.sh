#!/usr/bin/env bash
# Two copies of the program on one home, writing settings.json at the same time: every save
# that was answered with success is in the file afterwards. First both save 100 upload sets each,
# then one saves 100 sets while the other saves its settings 100 times.
# usage: two_processes.sh BRIDGE
set -euo pipefail
bridge=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache"

fail() { echo "two processes: $*" >&2; exit 1; }

sets() {  # 100 save_upload_set calls for sets named $1-1 … $1-100
  for i in $(seq 1 100); do
    echo '{"id":'"$i"',"cmd":"save_upload_set","args":{"set":{"name":"'"$1-$i"'","notice":"Photo: JPG, max 50 KB\nSignature: max 20 KB","outputNames":["photo","sign"]}}}'
  done
}
settings() {  # 100 save_settings calls
  for i in $(seq 1 100); do
    echo '{"id":'"$i"',"cmd":"save_settings","args":{"value":{"useSourceFolder":false,"lastOutDir":"/out/'"$i"'","language":"fr"}}}'
  done
}
stored_sets() {
  echo '{"id":"load","cmd":"load_settings"}' | "$bridge" | grep -o '{"name":"[^"]*"' | wc -l
}
# Runs two bridges at once on the two inputs and checks that neither rejected a call.
together() {
  "$bridge" <"$1" >"$work/one.out" &
  first=$!
  "$bridge" <"$2" >"$work/two.out"
  wait "$first"
  ! grep -h '"error"' "$work/one.out" "$work/two.out" || fail "a call was rejected"
}

sets a >"$work/a"
sets b >"$work/b"
together "$work/a" "$work/b"
[ "$(stored_sets)" = 200 ] || fail "$(stored_sets) of 200 sets stored when both saved sets"

sets c >"$work/c"
settings >"$work/s"
together "$work/c" "$work/s"
[ "$(stored_sets)" = 300 ] || fail "$(stored_sets) of 300 sets stored while the other saved settings"
echo "two processes: ok"
