#!/bin/sh
# Drives a scripted session through the test bridge and compares every output line. Asynchronous
# calls may answer in any order, so both sides are compared sorted. The bridge gets a home of its
# own, so the session never reads or writes the real user's settings.
set -eu
bridge=$1
dir=$(dirname "$0")
home=$(mktemp -d)
actual="$home/actual"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache"
unset ZORVA_BRIDGE_PICKED_FOLDER
# A folder to check: two small pictures and a file that only pretends to be one.
folder="$home/folder"
mkdir "$folder"
cp "$dir/../fixtures/images/palette.png" "$dir/../fixtures/images/orient6.png" "$folder/"
echo junk >"$folder/notes.jpg"
sed "s|@FOLDER@|$folder|g" "$dir/session.jsonl" | "$bridge" | LC_ALL=C sort >"$actual"
sed "s|@FOLDER@|$folder|g" "$dir/session.expected" | LC_ALL=C sort | diff -u - "$actual"
