#!/usr/bin/env bash
# Start-up of the window: from process start to the answer of the page's first load_settings call,
# against a bare WebKitGTK window that loads an almost empty page from a custom scheme and makes
# one call back, in the same run, alternating the two. Prints the median wall times and their
# ratio, then the idle window's memory (UI and web process) and the packed page's size.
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
  python3 - "$runs" "$e2e" "$bare" <<'PY'
import statistics, subprocess, sys, time
runs, zorva, bare = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def once(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start
once([zorva, '--quit-after=load_settings']); once([bare])  # warm-up
z, b = [], []
for _ in range(runs):
    z.append(once([zorva, '--quit-after=load_settings']))
    b.append(once([bare]))
ratios = sorted(x / y for x, y in zip(z, b))
print(f"zorva to first load_settings answer: median {statistics.median(z)*1000:.0f} ms")
print(f"bare window to first call answer:    median {statistics.median(b)*1000:.0f} ms")
print(f"ratio (pair by pair): median {statistics.median(ratios):.2f}, min {ratios[0]:.2f}, max {ratios[-1]:.2f}")
PY
}

idle_memory() {
  build/src/startup/zorva &
  local pid=$!
  sleep 4
  local ui web
  ui=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
  web=$(for child in $(pgrep -P $pid); do
          if grep -q WebKitWebProcess /proc/$child/cmdline; then awk '/VmRSS/ {print $2}' /proc/$child/status; fi
        done | head -1)
  echo "idle window RSS: UI process $((ui / 1024)) MiB, web process $((${web:-0} / 1024)) MiB"
  kill $pid
}

run_all
idle_memory
echo "packed page (plain and Brotli bytes):"
build/src/webfiles/zorva_asset_pack build/src/webfiles/dist /dev/null
