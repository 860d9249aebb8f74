#!/usr/bin/env bash
# Proves that a batch gives the same as its files compressed one by one: every photo of the corpus,
# then an earlier file's output, a file listed twice and a missing file, to at most 100 KB in one
# batch through the test bridge, against the same list run as one-file batches in the same order
# into the same folder. Every output byte and every progress event (less its index and total) must
# be the same. BEFORE=<older zorva_bridge> also runs the batch with that build and requires every
# event line and output byte to be identical.
#
#   bench/batch/check_batch.sh [zorva_bridge, default build/tests/bridge/zorva_bridge]
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/../.." && pwd)
bridge=${1:-$root/build/tests/bridge/zorva_bridge}
photos=${ZORVA_PHOTOS:-$root/build/bench-photos}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_CACHE_HOME=$work/home/cache

files=("$photos"/*.jpg "$photos"/*.png)
((${#files[@]} > 0)) || { echo "no photos in $photos" >&2; exit 1; }
first=$(basename "${files[0]}")
files+=("$work/out/${first%.*}-zorva.jpg" "${files[0]}" "$work/missing.jpg")

# batch_call FILE... : one compress_batch call line
batch_call() {
  python3 - "$work/out" "$@" <<'PY'
import json, sys
out, files = sys.argv[1], sys.argv[2:]
options = {"fit": "within", "format": "jpeg", "maxKb": 100}
print(json.dumps({"id": "batch", "cmd": "compress_batch",
                  "args": {"args": {"files": files, "outDir": out, "options": options}}}))
PY
}

# run BRIDGE NAME FILE... : the batch's lines in NAME.lines, its outputs in NAME/
run() {
  local bin=$1 name=$2
  shift 2
  batch_call "$@" | "$bin" >"$work/$name.lines"
  mv "$work/out" "$work/$name"
}

run "$bridge" batch "${files[@]}"
: >"$work/single.lines"
for file in "${files[@]}"; do
  batch_call "$file" | "$bridge" >>"$work/single.lines"
done
mv "$work/out" "$work/single"
if [[ -n ${BEFORE:-} ]]; then run "$BEFORE" before "${files[@]}"; fi

python3 - "$work" "${#files[@]}" <<'PY'
import hashlib, json, os, sys
work, total = sys.argv[1], int(sys.argv[2])

def events(name):
    lines = [json.loads(l) for l in open(os.path.join(work, name + ".lines"))]
    return [l["payload"] for l in lines if l.get("event") == "zorva://progress"]

def outputs(name):
    folder = os.path.join(work, name)
    return {f: hashlib.sha256(open(os.path.join(folder, f), "rb").read()).hexdigest()
            for f in sorted(os.listdir(folder))}

def strip(payload):
    return {k: v for k, v in payload.items() if k not in ("index", "total")}

batch, single = events("batch"), events("single")
assert len(batch) == total, f"{len(batch)} events for {total} files"
assert [e["index"] for e in batch] == list(range(total)), "events out of order"
assert [strip(e) for e in batch] == [strip(e) for e in single], "a batch item differs from its file run alone"
assert batch[-3]["result"] is not None, "the earlier file's output was not read"
assert outputs("batch") == outputs("single"), "the outputs differ from the files run alone"
if os.path.exists(os.path.join(work, "before.lines")):
    assert open(os.path.join(work, "batch.lines")).read() == open(os.path.join(work, "before.lines")).read(), \
        "the events or the answer differ from the older build's"
    assert outputs("batch") == outputs("before"), "the outputs differ from the older build's"
    print("identical to the older build: every event, the answer and every output")
print(f"batch of {total} files: every event and output as the files run one by one")
PY
