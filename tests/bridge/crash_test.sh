#!/usr/bin/env bash
# Kills the program (kill -9) at random moments while it compresses a batch of large outputs and
# saves upload sets and settings, COUNT times. After each kill it checks what a user would find:
# settings.json valid JSON, and once the program has started again, every output either absent or
# decoding fully, every upload set whose save was answered still stored, and no temporary file
# in the settings folder or among the outputs.
# usage: crash_test.sh BRIDGE FIXTURES [COUNT, default 100]
set -euo pipefail
bridge=$1
fixtures=$2
count=${3:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache"
config="$XDG_CONFIG_HOME/$(node -p 'require(process.argv[1]).identifier' "$(realpath "$(dirname "$0")/../../product.json")")"
out="$work/out"
mkdir -p "$out"

fail() { echo "crash test: $*" >&2; exit 1; }

# A notice of about 4 KB, so that settings.json takes a while to write once it holds many sets.
notice=$(for i in $(seq 1 100); do printf 'Photo %d: JPG, max 50 KB\\n' "$i"; done)
formats=(tiff bmp png jpeg webp)
sources='"'"$fixtures"'/quad.png","'"$fixtures"'/quad.jpg","'"$fixtures"'/orient6.jpg"'
: >"$work/acknowledged"
mkfifo "$work/input"
outputs=0

# The start after a kill: it cleans up, then every output is checked by decoding it (and removed,
# so that the outputs of a hundred kills do not fill the disk), and the stored sets are compared
# with those whose save was answered.
next_start() {
  {
    echo '{"id":"load","cmd":"load_settings"}'
    for file in "$out"/*; do
      [ -e "$file" ] || continue
      echo '{"id":"check","cmd":"check_file","args":{"path":"'"$file"'","target":{"fit":"within"}}}'
    done
  } >"$work/check-calls"
  "$bridge" <"$work/check-calls" >"$work/check-lines"
  outputs=$((outputs + $(grep -c '^{"id":"check",' "$work/check-lines" || true)))
  broken=$(grep '^{"id":"check","error"' "$work/check-lines" || true)
  [ -z "$broken" ] || fail "after kill $1, outputs that do not decode: $broken"
  load=$(grep '^{"id":"load",' "$work/check-lines")
  while read -r name; do
    case "$load" in *'{"name":"'"$name"'"'*) ;; *) fail "after kill $1, the answered set $name is lost" ;; esac
  done <"$work/acknowledged"
  leftovers=$(find "$config" "$out" -name '*.tmp-*')
  [ -z "$leftovers" ] || fail "after kill $1 and the next start, temporary files: $leftovers"
  rm -f "$out"/*
}

for kill in $(seq 1 "$count"); do
  format=${formats[$((kill % ${#formats[@]}))]}
  {
    # Outputs of 2000 x 2000 pixels: 12 MB for the uncompressed formats.
    echo '{"id":"batch","cmd":"compress_batch","args":{"args":{"files":['"$sources"'],"outDir":"'"$out"'","options":{"fit":"exact","width":2000,"height":2000,"format":"'"$format"'"}}}}'
    for j in $(seq 1 12); do
      echo '{"id":"set-'"$kill-$j"'","cmd":"save_upload_set","args":{"set":{"name":"k'"$kill-$j"'","notice":"'"$notice"'","outputNames":["photo"]}}}'
      echo '{"id":"settings-'"$kill-$j"'","cmd":"save_settings","args":{"value":{"useSourceFolder":false,"lastOutDir":"/out/'"$kill-$j"'"}}}'
    done
  } >"$work/calls"
  # The input stays open until the kill, so the program is still at work when it comes.
  "$bridge" <"$work/input" >"$work/lines" 2>/dev/null &
  program=$!
  exec 3>"$work/input"
  cat "$work/calls" >&3 2>/dev/null &
  writer=$!
  sleep "$((RANDOM % 2)).$(printf %03d $((RANDOM % 1000)))"
  kill -KILL "$program"
  exec 3>&-
  wait "$program" 2>/dev/null || true
  wait "$writer" 2>/dev/null || true

  # A kill may cut the last answer short, even its line end; the set was stored before it began.
  sed -n 's/^{"id":"set-\([0-9-]*\)","json".*/k\1/p' "$work/lines" | awk 1 >>"$work/acknowledged"
  if [ -e "$config/settings.json" ]; then
    node -e 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))' \
      "$config/settings.json" 2>/dev/null || fail "settings.json is not valid JSON after kill $kill"
  fi
  next_start "$kill"
done
echo "crash test: $count kills, $outputs outputs all decode, $(wc -l <"$work/acknowledged") answered sets all kept"
