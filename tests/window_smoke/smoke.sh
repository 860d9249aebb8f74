#!/usr/bin/env bash
# The real program in a virtual display with a window manager: its window appears titled Zorva,
# the page draws, the window cannot be made smaller than 700 × 520, and closing it ends the
# program with status 0. Then the same with a settings.json that is not JSON, which must stay as
# it was, and with the variables that would open WebKit's remote inspector on a local port, which
# must stay closed. Usage (under xvfb-run): smoke.sh <zorva executable>
set -euo pipefail
zorva=$1
work=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Waits up to $1 seconds for the command in the other arguments to succeed.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

page_drawn() {  # the window shows more than a handful of colours
  import -window "$1" "$work/shot.png" 2>/dev/null
  [ "$(convert "$work/shot.png" -format %k info:)" -gt 20 ]
}

listening() {  # something takes connections on 127.0.0.1:$1
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'
}

# one_window HOME [NAME=VALUE ...]: the window with that home and those extra variables; the
# ports named in $closed_ports must not take connections while it shows its page.
one_window() {
  local home=$1
  shift
  env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" "$@" "$zorva" &
  local pid=$!
  wait_for 30 sh -c "wmctrl -l | grep -q ' Zorva\$'" || fail "no window titled Zorva"
  local id
  id=$(wmctrl -l | awk '/ Zorva$/ {print $1; exit}')
  wait_for 30 page_drawn "$id" || fail "the page did not draw"
  cp "$work/shot.png" "$home/window.png"
  for port in ${closed_ports:-}; do
    ! listening "$port" || fail "the window listens on port $port"
  done

  xdotool windowsize "$id" 300 200
  sleep 1
  local width height
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
  width=$WIDTH height=$HEIGHT
  [ "$width" -ge 700 ] && [ "$height" -ge 520 ] || fail "the window became ${width}x${height}"

  wmctrl -ic "$id"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "closing the window ended the program with status $status"
}

identifier=$(node -p 'require(process.argv[1]).identifier' "$(realpath "$(dirname "$0")/../../product.json")")
mkdir -p "$work/a" "$work/b/config/$identifier"
one_window "$work/a"
echo "ok: window, page, minimum size, close (no settings)"

settings="$work/b/config/$identifier/settings.json"
printf '{"useSourceFolder": fals' >"$settings"
cp "$settings" "$work/settings.before"
one_window "$work/b"
cmp -s "$settings" "$work/settings.before" || fail "settings.json that is not JSON was changed"
echo "ok: window with a settings.json that is not JSON, file unchanged"

# Either variable would open WebKit's remote inspector, through which any local process could run
# script in the page.
mkdir -p "$work/c"
inspector=$(free_port)
inspector_http=$(free_port)
closed_ports="$inspector $inspector_http"
one_window "$work/c" WEBKIT_INSPECTOR_SERVER="127.0.0.1:$inspector" \
  WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:$inspector_http"
closed_ports=
echo "ok: the remote inspector's variables open no port"
