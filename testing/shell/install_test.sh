#!/usr/bin/env bash
# `cmake --install` of a built tree into a temporary prefix: the layout of the
# install tree, and the installed host finding its resources in
# ../share/quorvane (its self-test runs the installed worker, with no display;
# a copy of the tree without the parser module fails it).
#   install_test.sh <build folder> <identifier>
set -uo pipefail
build=$1 identifier=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0 checks=0
check() {  # check <description> <command...>
  local what=$1; shift
  checks=$((checks + 1))
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
importer="$prefix/share/quorvane/importer"
for file in bin/quorvane share/quorvane/importer/run_import \
            share/quorvane/importer/libquorvane_common.so share/quorvane/importer/gamesave.so \
            "share/applications/$identifier.desktop" "share/icons/hicolor/32x32/apps/$identifier.png"; do
  check "the tree holds $file" test -f "$prefix/$file"
done
check "the installed host finds every library it links" \
  bash -c '! ldd "$0" | grep -q "not found"' "$prefix/bin/quorvane"
check "the desktop entry starts the host" grep -q "^Exec=quorvane" "$prefix/share/applications/$identifier.desktop"

data=$(mktemp -d -p "$prefix")
out=$(env -u DISPLAY QUORVANE_SELF_TEST=1 QUORVANE_DATA_DIR="$data/data" "$prefix/bin/quorvane" 2>"$prefix/self.err")
status=$?
check "the installed host's self-test passes (status $status)" test "$status" -eq 0
check "its report is the installed worker's" \
  bash -c 'grep -q "\"self-test\"" <<<"$0" && grep -q "$1" <<<"$0"' "$out" "$importer/run_import"

copy=$(mktemp -d -p "$prefix")
cp -a "$prefix/bin" "$prefix/share" "$copy/"
rm "$copy/share/quorvane/importer/gamesave.so"
env -u DISPLAY QUORVANE_SELF_TEST=1 QUORVANE_DATA_DIR="$data/data" "$copy/bin/quorvane" \
  >"$prefix/broken.out" 2>"$prefix/broken.err"
status=$?
check "without gamesave.so the self-test fails (status $status)" test "$status" -eq 1
check "and says which module is missing" \
  bash -c 'grep -q "^self-test failed: Parser self-test failed: " "$0" && grep -q "gamesave" "$0"' \
  "$prefix/broken.err"

[ "$failures" -eq 0 ] || { cat "$prefix.log" "$prefix/self.err" "$prefix/broken.err" 2>/dev/null; }
rm -f "$prefix.log"
echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
