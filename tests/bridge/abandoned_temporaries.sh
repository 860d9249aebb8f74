#!/usr/bin/env bash
# On a file system without unnamed files (modelled by the preloaded SHIM, which makes O_TMPFILE
# fail and, when asked, slows each flush), a kill during a write leaves a named temporary file.
# The next batch, slot or record save into that folder removes those whose writer has ended, and
# only those: a live writer's file and names of another shape stay.
# usage: abandoned_temporaries.sh BRIDGE SHIM FIXTURES
set -euo pipefail
bridge=$1
shim=$2
fixtures=$3
work=$(mktemp -d)
live=
trap '[ -z "$live" ] || kill "$live" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache"
# In the sanitizer build the shim comes before the sanitizer's runtime, which it then tolerates.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
out="$work/out"
mkdir -p "$out" "$work/slot"

fail() { echo "abandoned temporaries: $*" >&2; exit 1; }

# Runs the calls on standard input through the bridge with the shim; checks that none failed.
run() {
  LD_PRELOAD=$shim "$bridge" >"$work/lines"
  ! grep -qE '"(error|bridge)":"' "$work/lines" || fail "a call failed: $(cat "$work/lines")"
}

# Starts the call $1 with flushes slowed, kills the bridge once a temporary file named after $2
# appears in $3, and prints the bridge's process id.
kill_while_writing() {
  rm -f "$work/input"
  mkfifo "$work/input"
  LD_PRELOAD=$shim NO_TMPFILE_SLOW_FSYNC=30 "$bridge" <"$work/input" >/dev/null 2>&1 &
  local program=$!
  exec 3>"$work/input"
  echo "$1" >&3
  for _ in $(seq 300); do
    compgen -G "$3/$2.tmp-$program-*" >/dev/null && break
    sleep 0.1
  done
  kill -KILL "$program"
  exec 3>&-
  wait "$program" 2>/dev/null || true
  echo "$program"
}

# A writer still at work, in another process.
sleep 600 &
live=$!

# A batch killed while it writes its BMP output leaves it under a temporary name.
batch='{"id":"batch","cmd":"compress_batch","args":{"args":{"files":["'"$fixtures"'/quad.png"],"outDir":"'"$out"'","options":{"fit":"within","format":"bmp"}}}}'
killed=$(kill_while_writing "$batch" 'quad-zorva.bmp' "$out")
abandoned=$(compgen -G "$out/quad-zorva.bmp.tmp-$killed-*") || fail "the kill left no temporary file"
kept=("$out/quad-zorva.bmp.tmp-$live-0" "$out/notes.txt.tmp-$killed-0" "$out/quad-zorva.bmp.tmp-$killed-x"
      "$out/quad-zorva.bmp.tmp-0$killed-1" "$out/quad-zorva.bmp")
for file in "${kept[@]}"; do echo kept >"$file"; done
echo "$batch" | run
[ ! -e "$abandoned" ] || fail "the next batch left $abandoned"
for file in "${kept[@]}"; do [ "$(cat "$file")" = kept ] || fail "the next batch removed $file"; done
[ -s "$out/quad-zorva-2.bmp" ] || fail "the next batch wrote no output"
echo "ok: batch"

# A slot into a folder of its own: the same, for a dead writer's leftover of another output.
echo partial >"$work/slot/passport.jpg.tmp-$killed-3"
echo kept >"$work/slot/passport.jpg.tmp-$live-4"
echo '{"id":"slot","cmd":"compress_slot","args":{"args":{"file":"'"$fixtures"'/quad.png","outDir":"'"$work/slot"'","options":{"fit":"within","format":"png"}}}}' | run
[ ! -e "$work/slot/passport.jpg.tmp-$killed-3" ] || fail "the slot left a dead writer's file"
[ -e "$work/slot/passport.jpg.tmp-$live-4" ] || fail "the slot removed a live writer's file"
echo "ok: slot"

# A record save killed between writing and naming its file.
save='{"id":"record","cmd":"save_record","args":{"path":"'"$out"'/record.csv","cells":[["file","verdict"]]}}'
killed=$(kill_while_writing "$save" 'record.csv' "$out")
abandoned=$(compgen -G "$out/record.csv.tmp-$killed-*") || fail "the killed save left no temporary file"
kept=("$out/record.csv.tmp-$live-0" "$out/other.csv.tmp-$killed-0")
for file in "${kept[@]}"; do echo kept >"$file"; done
echo "$save" | run
[ ! -e "$abandoned" ] || fail "the next save left $abandoned"
for file in "${kept[@]}"; do [ "$(cat "$file")" = kept ] || fail "the next save removed $file"; done
grep -q 'file,verdict' "$out/record.csv" || fail "the next save wrote no record"
echo "ok: record"

# What follows plays another user and a writer in another pid namespace, which needs root.
if [ "$(id -u)" != 0 ]; then
  echo "skipped: another user's files and another pid namespace need root"
  exit 0
fi

# A folder a group shares, without the sticky bit: another user's files that carry the names our
# writers give, of a writer whose process id names nothing here (past the highest id), are not ours
# to remove, by a batch or by a record save.
group="$work/group"
mkdir -p "$group"
chmod 0775 "$group"
gone=$(($(cat /proc/sys/kernel/pid_max) + 1))
theirs=("$group/Holiday-zorva.jpg.tmp-$gone-0" "$group/report.csv.tmp-$gone-0")
for file in "${theirs[@]}"; do
  echo theirs >"$file"
  chown 54321:54321 "$file"
done
echo '{"id":"batch","cmd":"compress_batch","args":{"args":{"files":["'"$fixtures"'/quad.png"],"outDir":"'"$group"'","options":{"fit":"within","format":"jpeg"}}}}' | run
echo '{"id":"record","cmd":"save_record","args":{"path":"'"$group"'/report.csv","cells":[["file"]]}}' | run
for file in "${theirs[@]}"; do [ "$(cat "$file")" = theirs ] || fail "another user's $file was removed"; done
echo "ok: another user's files"

# A writer in another pid namespace (a sandbox, a container) whose process id names no process
# here: it holds its temporary file, so a batch into the same folder leaves it, and its own output
# is written in the end.
shared="$work/shared"
mkdir -p "$shared"
ns_pid=$(($(cat /proc/sys/kernel/pid_max) - 100))
while kill -0 "$ns_pid" 2>/dev/null; do ns_pid=$((ns_pid - 1)); done
echo '{"id":"ns","cmd":"compress_batch","args":{"args":{"files":["'"$fixtures"'/quad.png"],"outDir":"'"$shared"'","options":{"fit":"within","format":"bmp"}}}}' >"$work/ns-call"
# The shell sets the namespace's next process id, so that the bridge it starts gets ns_pid.
unshare --pid --fork --mount-proc env LD_PRELOAD="$shim" NO_TMPFILE_SLOW_FSYNC=5 \
  sh -c 'echo $(($1 - 1)) >/proc/sys/kernel/ns_last_pid; "$2" <"$3" >"$4"' sh \
  "$ns_pid" "$bridge" "$work/ns-call" "$work/ns-lines" &
namespaced=$!
for _ in $(seq 300); do
  compgen -G "$shared/quad-zorva.bmp.tmp-$ns_pid-*" >/dev/null && break
  sleep 0.1
done
pending=$(compgen -G "$shared/quad-zorva.bmp.tmp-$ns_pid-*") || fail "the namespaced writer made no temporary file"
kill -0 "$ns_pid" 2>/dev/null && fail "process $ns_pid is running here too"
# A batch sweeps the folder before its first file, even one that is missing, which makes the
# sweep come quickly, while the other writer still waits on its flush.
echo '{"id":"batch","cmd":"compress_batch","args":{"args":{"files":["'"$fixtures"'/missing.png"],"outDir":"'"$shared"'","options":{"fit":"within","format":"bmp"}}}}' |
  LD_PRELOAD=$shim "$bridge" >/dev/null
[ -e "$pending" ] || fail "a batch removed the file a writer in another pid namespace was writing"
wait "$namespaced" || fail "the namespaced bridge failed"
! grep -qE '"(error|bridge)":"' "$work/ns-lines" || fail "the namespaced writer failed: $(cat "$work/ns-lines")"
[ -s "$shared/quad-zorva.bmp" ] || fail "the namespaced writer's output is missing: $(ls "$shared")"
echo "ok: a writer in another pid namespace"
