#!/usr/bin/env bash
# Start-up of the window: from process start to the answer of the page's first load_settings call,
# against a bare WebKitGTK window that loads an almost empty page from a custom scheme and makes
# one call back, in the same run, alternating the two (and, with BEFORE=<older build folder>, that
# build's test window as a third). Prints the median wall times and their ratios pair by pair, the
# machine's load, then the idle window's memory (UI and web process) beside the bare window's (and
# the older build's), and the packed page's size.
# Usage: bench/startup/startup.sh [runs, default 15]   (from the build folder's parent, after a build)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-15}
# Windows need a display: without one, run again inside a virtual display.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"; fi
e2e=build/tests/e2e/zorva_e2e
bare=build/bench/startup/bench_bare_window
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache

run_all() {
  python3 - "$runs" "$e2e" "$bare" ${BEFORE:+"$BEFORE/tests/e2e/zorva_e2e"} <<'PY'
import os, statistics, subprocess, sys, time
runs, zorva, bare = int(sys.argv[1]), sys.argv[2], sys.argv[3]
before = sys.argv[4] if len(sys.argv) > 4 else None
def once(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
windows = {'zorva': [zorva, '--quit-after=load_settings'], 'bare': [bare]}
if before:
    windows['before'] = [before, '--quit-after=load_settings']
for cmd in windows.values():
    once(cmd)  # warm-up
times = {name: [] for name in windows}
load = [os.getloadavg()[0]]
for _ in range(runs):
    for name, cmd in windows.items():
        times[name].append(once(cmd))
    load.append(os.getloadavg()[0])
for name in windows:
    what = "its first call's answer" if name == 'bare' else "the first load_settings answer"
    line = f"{name:6} to {what}: median {statistics.median(times[name])*1000:.0f} ms"
    if name != 'bare':
        ratios = sorted(x / y for x, y in zip(times[name], times['bare']))
        line += f", against the bare window pair by pair: median {statistics.median(ratios):.2f}, min {ratios[0]:.2f}, max {ratios[-1]:.2f}"
    print(line)
print(f"machine load (1-minute average) during the runs: {min(load):.1f} to {max(load):.1f}")
PY
}

# idle_rss COMMAND...: "UI web" resident MiB of a window left idle for 8 s (on a busy machine the
# page is still being painted at 4 s; the web process is found among the window's descendants,
# however deep the sandbox puts it)
idle_rss() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 8
  local ui web=0 todo=$pid child
  ui=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
  while [ -n "$todo" ]; do
    set -- $todo
    todo=""
    for child in $(for p in "$@"; do pgrep -P "$p"; done); do
      if grep -q WebKitWebProcess /proc/$child/cmdline 2>/dev/null; then
        web=$(awk '/VmRSS/ {print $2}' /proc/$child/status)
      fi
      todo="$todo $child"
    done
    todo=${todo# }
  done
  kill $pid
  wait $pid 2>/dev/null || true
  echo "$((ui / 1024)) $((web / 1024))"
}

# The idle memory of Zorva's window (and, with BEFORE=<older build folder>, of that build's) and
# of the bare window, in turn, five times; the median of each.
idle_memory() {
  local round name
  : >"$home/rss"
  for round in 1 2 3 4 5; do
    echo "zorva $(idle_rss build/src/startup/zorva)" >>"$home/rss"
    if [ -n "${BEFORE:-}" ]; then echo "before $(idle_rss "$BEFORE/src/startup/zorva")" >>"$home/rss"; fi
    echo "bare $(idle_rss "$bare" --idle)" >>"$home/rss"
  done
  for name in zorva before bare; do
    { grep "^$name " "$home/rss" || true; } | sort -n -k3 | awk -v n="$name" '
      { ui[NR] = $2; web[NR] = $3 }
      END { if (NR) printf "idle %-6s window RSS (median of %d): UI process %d MiB, web process %d MiB (min %d, max %d)\n", n, NR, ui[int((NR + 1) / 2)], web[int((NR + 1) / 2)], web[1], web[NR] }'
  done
}

run_all
idle_memory
echo "packed page (plain and Brotli bytes):"
build/src/webfiles/zorva_asset_pack build/src/webfiles/dist /dev/null
