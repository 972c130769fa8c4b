#!/usr/bin/env bash
# Tests of the real host executable. "window" runs it under its own X server
# and session bus (run through run_window_test.sh); "failures" runs it with no
# display. Screenshots go to $QV_TEST_OUTPUT.
#   window_test.sh window|failures <quorvane> <output folder>
set -uo pipefail
mode=$1 quorvane=$2 out=$3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

if [ "$mode" = failures ]; then
  touch "$work/file"
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY QUORVANE_DATA_DIR="$work/file/data" "$quorvane" 2>&1 >/dev/null)
  status=$?
  # With no display the display fails first; with one, the data folder.
  check "no display stops with the start-up error" \
    bash -c '[[ "$0" == "error while running Quorvane: "* ]] && [ "$1" -ne 0 ]' "$err" "$status"
  if [ -n "${DISPLAY:-}" ]; then
    err=$(QUORVANE_DATA_DIR="$work/file/data" "$quorvane" 2>&1 >/dev/null)
    status=$?
    check "a data folder inside a file stops the setup" \
      bash -c '[[ "$0" == *"Failed to setup app: file error: "* ]] && [ "$1" -ne 0 ]' "$err" "$status"
  fi
  outp=$(env -u DISPLAY QUORVANE_SELF_TEST=1 QUORVANE_DATA_DIR="$work/self/data" "$quorvane" 2>"$work/self.err")
  status=$?
  check "the self-test runs without a display and reports" \
    bash -c '{ [ "$1" -eq 0 ] && [ -n "$0" ]; } || { [ "$1" -eq 1 ] && grep -q "^self-test failed: " "$2"; }' \
    "$outp" "$status" "$work/self.err"
  check "the self-test creates no folder" test ! -e "$work/self"
  echo "$((4 - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
  exit
fi

export QUORVANE_DATA_DIR="$work/data"
"$quorvane" >"$work/host.out" 2>"$work/host.err" &
host=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvane$' | head -1)
check "the window appears" test -n "$window"
[ -n "$window" ] || { cat "$work/host.err"; kill "$host"; exit 1; }

check "the title is Quorvane" bash -c 'xprop -id "$0" WM_NAME | grep -q "= \"Quorvane\""' "$window"
geometry=$(xwininfo -id "$window")
check "the window is 1440 by 900" \
  bash -c 'grep -q "Width: 1440" <<<"$0" && grep -q "Height: 900" <<<"$0"' "$geometry"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
check "the minimum size is 1024 by 640" grep -q "minimum size: 1024 by 640" <<<"$hints"
check "there is no maximum size" bash -c '! grep -q "maximum size" <<<"$0"' "$hints"
check "the default icon is 32 by 32" bash -c 'xprop -id "$0" _NET_WM_ICON | grep -q "Icon (32 x 32)"' "$window"

# The page paints its background (the light --bg of its stylesheet, or the
# placeholder's colour in a build without node) once its stylesheet has
# loaded: a point left of the start screen's card, which the centre would hit.
expected="srgb(244,245,241)"
grep -q "placeholder" <<<"${QV_EMBEDDED_PAGE:-}" && expected="srgb(20,50,74)"
pixel=""
for _ in $(seq 1 60); do
  import -window "$window" "$out/window.png" 2>/dev/null
  pixel=$(convert "$out/window.png" -format '%[pixel:p{100,450}]' info: 2>/dev/null)
  [ "$pixel" = "$expected" ] && break
  sleep 0.5
done
check "the page shows (its background colour at 100,450, got $pixel)" test "$pixel" = "$expected"

timeout 30 "$quorvane" >/dev/null 2>"$work/second.err"
check "a second launch exits 0" test $? -eq 0
sleep 1
count=$(xdotool search --onlyvisible --name '^Quorvane$' | wc -l)
check "one window remains ($count)" test "$count" -eq 1

xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --clearmodifiers ctrl+q
status=124
for _ in $(seq 1 40); do
  if ! kill -0 "$host" 2>/dev/null; then wait "$host"; status=$?; break; fi
  sleep 0.25
done
check "Ctrl+Q ends the host with status 0 (got $status)" test "$status" -eq 0
kill "$host" 2>/dev/null
[ "$failures" -eq 0 ] || cat "$work/host.err"
echo "$((10 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
