#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Installing comes first: on a fresh machine it brings the xvfb-run that the advice below names.
scripts/install-deps.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Zorva opens a window, and there is no display here. Run scripts/run.sh from a desktop" >&2
  echo "session, or give it a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target zorva
exec build/src/startup/zorva
