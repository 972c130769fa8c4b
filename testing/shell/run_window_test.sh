#!/usr/bin/env bash
# Runs a window test under its own session bus and X server. What WebKit needs
# to run as root in a container (no sandbox) is set here, for tests only; how
# the page draws is the host's own choice (QUORVANE_RENDERING), as for users.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
export NO_AT_BRIDGE=1
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$(dirname "$0")/ubsan.supp"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" "$@"
