#!/usr/bin/env bash
# WebP to a size, in one run: ours (bench_compress_cli --webp) against the floor, one decode and
# one full-size lossy encode at libwebp's default method (cwebp -q 75), and against cwebp's own
# size search (cwebp -size <bytes> -pass 10), on the 12 MP and 24 MP benchmark photos to at most
# 300 KB and 500 KB (1,000 bytes a KB, as our maximum counts it).
#
#   bench/compress_cli/webp.sh [build folder, default build]
#
# REPEAT: rounds (default 5). Each round runs every job once, the order rotating, so that all see
# the same machine; the table gives medians over the rounds of wall time, CPU time (user + system)
# and peak resident memory of each process, and "÷floor", the median of a job's wall time over
# the floor's in the same round. BEFORE, the path of another bench_compress_cli that takes
# --webp, adds its rows as "before". Every output is scored against its source brought to the
# output's pixel size (bench/peers/score.py: SSIM and PSNR on luma) and checked against the limit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cli=$build/bench/compress_cli/bench_compress_cli
photos=${ZORVA_PHOTOS:-$build/bench-photos}
before=${BEFORE:-}
[[ -x $cli ]] || { echo "build bench_compress_cli first: ninja -C $build bench_compress_cli" >&2; exit 1; }
[[ -z $before || -x $before ]] || { echo "BEFORE is not a program: $before" >&2; exit 1; }
for photo in phone_12mp_4000x3000.jpg camera_24mp_6528x3672_upscaled.jpg; do
  [[ -f $photos/$photo ]] || { echo "no $photo in $photos: make it with bench/corpus/make_corpus.sh" >&2; exit 1; }
done

missing=()
for package in webp python3-pil python3-numpy; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing ${missing[*]}" >&2
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's own binaries, whatever else is earlier on PATH.
/usr/bin/python3 - "$work" "$cli" "$before" "$photos" "${REPEAT:-5}" "$here/../peers/score.py" <<'PY'
import os, statistics, subprocess, sys, time

work, cli, before, photos, repeat, score = sys.argv[1:7]
repeat = int(repeat)
photo_names = ["phone_12mp_4000x3000.jpg", "camera_24mp_6528x3672_upscaled.jpg"]
limits_kb = [300, 500]


def jobs_for(photo, kb):
    out = os.path.join(work, "out.webp")
    jobs = {"ours": [cli, "--webp", photo, out, str(kb)]}
    if before:
        jobs["before"] = [before, "--webp", photo, out, str(kb)]
    jobs["cwebp -size"] = ["/usr/bin/cwebp", "-quiet", "-size", str(kb * 1000), "-pass", "10", photo, "-o", out]
    return out, jobs


def run(cmd):
    """Wall seconds, CPU seconds and peak resident MB of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace").strip()
    proc.stderr.close()
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(cmd)}: {err}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


print(f"cores: {len(os.sched_getaffinity(0))}, rounds: {repeat}, load before: {load()}")
header = f"{'photo':36} {'limit':>6} {'job':20} {'wall s':>7} {'÷floor':>7} {'CPU s':>7} {'peak MB':>8} {'bytes':>8} {'pixels':>10} {'SSIM':>7} {'PSNR':>6}  note"
print(header)
for name in photo_names:
    photo = os.path.join(photos, name)
    floor_out = os.path.join(work, "floor.webp")
    floor = ["/usr/bin/cwebp", "-quiet", "-q", "75", photo, "-o", floor_out]
    for kb in limits_kb:
        out, jobs = jobs_for(photo, kb)
        every = {"floor (cwebp -q 75)": (floor, floor_out)}
        for job, cmd in jobs.items():
            every[job] = (cmd, out)
        names = list(every)
        samples = {job: [] for job in names}
        for r in range(repeat):
            order = names[r % len(names):] + names[:r % len(names)]
            for job in order:
                samples[job].append(run(every[job][0]))
        # Scored once more after the rounds, each job's own output.
        for job in names:
            cmd, path = every[job]
            run(cmd)
            size = os.path.getsize(path)
            width, height, ssim, psnr = subprocess.run(
                ["/usr/bin/python3", score, photo, path], check=True, capture_output=True, text=True
            ).stdout.split()
            walls = [s[0] for s in samples[job]]
            floors = [s[0] for s in samples[names[0]]]
            ratio = statistics.median(w / f for w, f in zip(walls, floors))
            is_floor = job == names[0]
            note = "" if is_floor else ("ok" if size <= kb * 1000 else "OVER-LIMIT")
            print(f"{name[:36]:36} {'' if is_floor else kb:>6} {job:20} {statistics.median(walls):7.2f} "
                  f"{ratio:7.2f} {statistics.median(s[1] for s in samples[job]):7.2f} "
                  f"{statistics.median(s[2] for s in samples[job]):8.0f} {size:8d} {width + 'x' + height:>10} "
                  f"{float(ssim):7.4f} {float(psnr):6.2f}  {note}")
print(f"load after: {load()}")
PY
