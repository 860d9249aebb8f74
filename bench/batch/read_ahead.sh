#!/usr/bin/env bash
# Batch speed of two builds side by side: 50 copies of the 12 MP photo and 50 photos of the corpus
# in turn, each compressed to at most 100 KB in one batch through the test bridge, the two builds
# alternating run by run so that both see the same machine. Prints each build's median wall time
# and peak memory, and the ratio taken pair by pair; with CLI=<bench_compress_cli>, also the time
# per 12 MP file against one decode plus one full-size encode of it alone (the floor).
# Run it under `taskset -c 0,1` to measure two cores.
#
#   bench/batch/read_ahead.sh BEFORE_BRIDGE AFTER_BRIDGE [pairs, default 5]
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/../.." && pwd)
before=$1 after=$2 pairs=${3:-5}
photos=${ZORVA_PHOTOS:-$root/build/bench-photos}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache

corpus=("$photos"/*.jpg "$photos"/*.png)
twelve=$photos/phone_12mp_4000x3000.jpg
mkdir -p "$work/12mp" "$work/mixed"
for i in $(seq -w 1 50); do
  cp "$twelve" "$work/12mp/$i.jpg"
  photo=${corpus[$((10#$i % ${#corpus[@]}))]}
  cp "$photo" "$work/mixed/$i.${photo##*.}"
done

python3 - "$work" "$before" "$after" "$pairs" "${CLI:-}" "$twelve" <<'PY'
import json, os, shutil, statistics, subprocess, sys, time
work, before, after, pairs, cli, twelve = sys.argv[1:7]
pairs = int(pairs)

def timed(cmd, stdin=None):
    """Wall seconds and peak RSS (MiB) of one command."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    proc.stdin.write(stdin or b"")
    proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed with {proc.returncode}")
    return wall, usage.ru_maxrss / 1024

def batch(bridge, folder):
    out = os.path.join(work, "out")
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder))
    call = {"id": 1, "cmd": "compress_batch", "args": {"args": {
        "files": files, "outDir": out, "options": {"fit": "within", "format": "jpeg", "maxKb": 100}}}}
    result = timed([bridge], (json.dumps(call) + "\n").encode())
    shutil.rmtree(out)
    return result

print(f"cores: {len(os.sched_getaffinity(0))}, pairs: {pairs}")
for name in ("12mp", "mixed"):
    folder = os.path.join(work, name)
    batch(before, folder), batch(after, folder)  # warm-up
    b, a = [], []
    for _ in range(pairs):
        b.append(batch(before, folder))
        a.append(batch(after, folder))
    ratios = sorted(x[0] / y[0] for x, y in zip(b, a))
    med = lambda runs, i: statistics.median(r[i] for r in runs)
    print(f"50 x {name}: before {med(b, 0):.2f} s, {med(b, 1):.0f} MiB peak; "
          f"after {med(a, 0):.2f} s, {med(a, 1):.0f} MiB peak; "
          f"speed-up (before/after, pair by pair) median {statistics.median(ratios):.2f}, "
          f"min {ratios[0]:.2f}, max {ratios[-1]:.2f}")
    if name == "12mp" and cli:
        floor = statistics.median(timed([cli, "--floor", twelve, os.path.join(work, "floor.jpg")])[0]
                                  for _ in range(pairs))
        print(f"   12 MP floor {floor * 1000:.0f} ms; time per file: before {med(b, 0) / 50 / floor:.2f}x, "
              f"after {med(a, 0) / 50 / floor:.2f}x the floor")
PY
