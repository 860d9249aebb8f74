#!/usr/bin/env bash
# settings.json that is no regular file: a FIFO (opening it plainly would wait for a writer for
# good), a link to /dev/zero (never ends) and one to /dev/urandom. The program answers the default
# settings at once, and a save moves the entry aside as settings.json.unreadable, as it stands,
# and writes a new settings.json.
# usage: special_settings.sh BRIDGE
set -euo pipefail
bridge=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
identifier=$(node -p 'require(process.argv[1]).identifier' "$(realpath "$(dirname "$0")/../../product.json")")
defaults='{"useSourceFolder":true,"lastOutDir":null,"presetId":null,"outDirBookmark":null,"language":null,"uploadSets":[]}'
saved='{"useSourceFolder":true,"lastOutDir":null,"presetId":null,"outDirBookmark":null,"language":"fr","uploadSets":[]}'

fail() { echo "special settings ($kind): $*" >&2; exit 1; }

for kind in fifo zero urandom; do
  home="$work/$kind"
  config="$home/config/$identifier"
  mkdir -p "$config"
  case $kind in
    fifo) mkfifo "$config/settings.json" ;;
    zero) ln -s /dev/zero "$config/settings.json" ;;
    urandom) ln -s /dev/urandom "$config/settings.json" ;;
  esac
  start=$(date +%s%N)
  printf '%s\n' '{"id":"load","cmd":"load_settings"}' \
    '{"id":"save","cmd":"save_settings","args":{"value":{"language":"fr"}}}' \
    '{"id":"again","cmd":"load_settings"}' |
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      XDG_CACHE_HOME="$home/cache" timeout 10 "$bridge" >"$work/lines" 2>"$work/errors" ||
    fail "the bridge ended with status $?: $(cat "$work/errors")"
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  [ "$elapsed_ms" -lt 5000 ] || fail "took $elapsed_ms ms"
  grep -qxF '{"id":"load","json":'"$defaults"'}' "$work/lines" || fail "not the defaults: $(cat "$work/lines")"
  grep -qxF '{"id":"save","json":null}' "$work/lines" || fail "save: $(cat "$work/lines")"
  grep -qxF '{"id":"again","json":'"$saved"'}' "$work/lines" || fail "not saved: $(cat "$work/lines")"
  [ -f "$config/settings.json" ] && [ ! -L "$config/settings.json" ] || fail "settings.json is no file"
  case $kind in
    fifo) [ -p "$config/settings.json.unreadable" ] || fail "the FIFO was not kept aside" ;;
    *) [ "$(readlink "$config/settings.json.unreadable")" = "/dev/$kind" ] ||
      fail "the link was not kept aside" ;;
  esac
done
echo "special settings: ok"
