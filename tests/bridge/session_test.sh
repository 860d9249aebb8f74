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
"$bridge" <"$dir/session.jsonl" | LC_ALL=C sort >"$actual"
LC_ALL=C sort "$dir/session.expected" | diff -u - "$actual"
