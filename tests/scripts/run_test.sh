#!/usr/bin/env bash
# scripts/run.sh without a display, as on a fresh machine: it must install first (bringing the
# xvfb-run its advice names), then refuse with that advice and build nothing.
#
#   tests/scripts/run_test.sh <path of scripts/run.sh>
set -euo pipefail
run_sh=$1
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/scripts"
cp "$run_sh" "$copy/scripts/run.sh"
cat >"$copy/scripts/install-deps.sh" <<'STUB'
#!/usr/bin/env bash
touch "$(dirname "$0")/../installed"
STUB
chmod +x "$copy/scripts/install-deps.sh"

status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$copy/scripts/run.sh" >"$copy/out" 2>"$copy/err" || status=$?
fail() { echo "run_test: $*" >&2; cat "$copy/err" >&2; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
[ -e "$copy/installed" ] || fail "the display was checked before installing"
grep -q "xvfb-run -a scripts/run.sh" "$copy/err" || fail "the advice to use xvfb-run is missing"
[ ! -e "$copy/build" ] || fail "it built without a display"
echo "run.sh installs first, then asks for a display"
