#!/bin/sh
# Drives a scripted session through the test bridge and compares every output line. Asynchronous
# calls may answer in any order, so both sides are compared sorted.
set -eu
bridge=$1
dir=$(dirname "$0")
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$bridge" <"$dir/session.jsonl" | LC_ALL=C sort >"$actual"
LC_ALL=C sort "$dir/session.expected" | diff -u - "$actual"
