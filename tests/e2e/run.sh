#!/usr/bin/env bash
# Runs the end-to-end suite against the test window named as the first argument, in a virtual
# display and a session bus of its own (so that no bus daemon the windows start outlives the run).
set -euo pipefail
cd "$(dirname "$0")"
export ZORVA_E2E_BINARY="$1"
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- node --test --test-concurrency="$(nproc)" ./*.test.mjs
