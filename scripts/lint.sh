#!/usr/bin/env bash
# Checks the code against the layout and lint rules it is written to: clang-format (.clang-format)
# over the C++ under src/, tests/, fuzz/ and bench/, then the page's strict type check
# (ui/tsconfig.json) and ESLint (ui/eslint.config.js). Prints every finding and exits non-zero
# when there is one. With --fix, rewrites the C++ files that clang-format would change instead.
#
#   scripts/lint.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."
fix=false
[ "${1:-}" = --fix ] && fix=true
scripts/install-deps.sh

status=0
mapfile -t sources < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if $fix; then
  printf '%s\0' "${sources[@]}" | xargs -0 -P"$(nproc)" -n 8 clang-format -i
else
  # One line per file that is not laid out as clang-format would, with the count of such lines.
  unformatted=$(printf '%s\0' "${sources[@]}" | xargs -0 -P"$(nproc)" -I{} sh -c \
    'n=$(clang-format "$1" | diff "$1" - | grep -c "^<"); [ "$n" -eq 0 ] || echo "$1: $n lines"' \
    sh {} | sort)
  if [ -n "$unformatted" ]; then
    echo "lint: not laid out as clang-format would (scripts/lint.sh --fix rewrites them):" >&2
    echo "$unformatted" >&2
    status=1
  fi
fi

# The page's packages, as the build installs them: again only when the lock file changed.
stamp=ui/node_modules/.zorva-installed
if [ ! -e "$stamp" ] || [ ui/package-lock.json -nt "$stamp" ] || [ ui/package.json -nt "$stamp" ]; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error && touch node_modules/.zorva-installed)
fi
ui/node_modules/.bin/tsc --noEmit -p ui || status=1
(cd ui && node_modules/.bin/eslint --max-warnings 0 .) || status=1

[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"
