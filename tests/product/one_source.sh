#!/usr/bin/env bash
# The version, the application identifier and the list of accepted image extensions are written
# once, in product.json; the build and the page read them from there. Fails when a copy of one
# of them is written anywhere else in the tree (a literal version is allowed in test data).
#
#   tests/product/one_source.sh <source folder>
set -euo pipefail
root=$(realpath "$1")
product="$root/product.json"
field() { node -p "const p = require(process.argv[1]); [].concat(p.$1).join('\n')" "$product"; }
version=$(field version)
identifier=$(field identifier)
mapfile -t extensions < <(field imageExtensions)

search() {  # grep options and a pattern; prints the matching places outside product.json
  grep -rIn --exclude-dir=.git --exclude-dir=node_modules --exclude-dir='build*' --exclude-dir=dist \
    --exclude=product.json "$@" "$root" || true
}
# Four entries of the list in a row, in any quoting, mark a copy of it.
separator="['\"]?[[:space:],]+['\"]?"
run="${extensions[0]}"
for e in "${extensions[@]:1:3}"; do run+="$separator$e"; done

found=$(
  search -F -e "$identifier" -e "/${identifier//.//}"
  search -E --exclude-dir=tests -e "(^|[^0-9.])${version//./\\.}($|[^0-9.])"
  search -E -e "\\b$run\\b"
)
if [ -n "$found" ]; then
  echo "one_source: a copy of a value that product.json holds:" >&2
  echo "$found" >&2
  exit 1
fi
echo "ok: version $version, identifier $identifier and ${#extensions[@]} extensions only in product.json"
