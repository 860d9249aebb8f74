#!/usr/bin/env bash
# One photo against the floor: a 12 MP JPEG compressed to at most 100 KB by two builds of
# bench_compress_cli, beside one decode plus one full-size encode of it (the CLI's --floor), the
# three run in turn round after round (the order rotating) so that all see the same machine. Prints
# each one's median wall time and, taken within each round, each build's time over the floor:
# median and range. Run it under `taskset -c 0,1` to measure two cores.
#
#   bench/compress_cli/one_photo.sh BEFORE_CLI AFTER_CLI [rounds, default 21] [photo] [maxKb, default 100]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
before=$1 after=$2 rounds=${3:-21}
photos=${ZORVA_PHOTOS:-$root/build/bench-photos}
photo=${4:-$photos/phone_12mp_4000x3000.jpg}
max_kb=${5:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$before" "$after" "$rounds" "$photo" "$max_kb" <<'PY'
import os, statistics, subprocess, sys, time
work, before, after, rounds, photo, max_kb = sys.argv[1:7]
rounds = int(rounds)
out = os.path.join(work, "out.jpg")
runs = {
    "floor": [after, "--floor", photo, out],
    "before": [before, photo, out, max_kb],
    "after": [after, photo, out, max_kb],
}

def wall(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

# The two builds must give the same file.
outputs = {}
for name in ("before", "after"):
    wall(runs[name])
    outputs[name] = open(out, "rb").read()
if outputs["before"] != outputs["after"]:
    sys.exit("the two builds wrote different files")

names = list(runs)
times = {name: [] for name in names}
for r in range(rounds):
    order = names[r % 3:] + names[:r % 3]
    for name in order:
        times[name].append(wall(runs[name]))

print(f"photo: {os.path.basename(photo)} to <= {max_kb} KB, cores: {len(os.sched_getaffinity(0))}, rounds: {rounds}")
for name in names:
    print(f"  {name:6} median {statistics.median(times[name]) * 1000:6.1f} ms"
          f"  range {min(times[name]) * 1000:6.1f}..{max(times[name]) * 1000:6.1f} ms")
for name in ("before", "after"):
    ratios = [t / f for t, f in zip(times[name], times["floor"])]
    print(f"  {name:6} ÷ floor: median {statistics.median(ratios):.2f}  range {min(ratios):.2f}..{max(ratios):.2f}")
pairs = [a / b for a, b in zip(times["after"], times["before"])]
print(f"  after ÷ before: median {statistics.median(pairs):.2f}  range {min(pairs):.2f}..{max(pairs):.2f}")
PY
