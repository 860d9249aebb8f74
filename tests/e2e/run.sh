#!/usr/bin/env bash
# Runs the end-to-end suite against the test window named as the first argument, in a virtual
# display and a session bus of its own (so that no bus daemon the windows start outlives the run).
# The tests that need the window to keep the keyboard focus (*.focus.mjs) run afterwards, one at a
# time, since every window that opens takes the focus; so does heard.test.mjs, whose listener on the
# accessibility bus has every window on that bus send it events, which slows the others down.
# With test files named after the window, it runs just those, one at a time (the Orca tests,
# *.orca.mjs, run so: see CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")"
export ZORVA_E2E_BINARY="$1"
shift
if [ $# -gt 0 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- node --test --test-concurrency=1 "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  status=0
  node --test --test-concurrency="$(nproc)" $(ls ./*.test.mjs | grep -v "/heard\.test\.mjs$") || status=1
  node --test --test-concurrency=1 ./heard.test.mjs ./*.focus.mjs || status=1
  exit $status'
