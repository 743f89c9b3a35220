#!/usr/bin/env bash
# Runs the start screen's window check on a private Xvfb display: a fresh
# window gives the archive field the keyboard, and "4hhb" typed there with
# Return puts its three lines in the script.
# Usage: check_start_screen.sh WIDGETS_TEST_BINARY
set -uo pipefail
tests=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset WAYLAND_DISPLAY
source "$here/private-xvfb.sh"
private_xvfb 1600x1000x24 xvfb.log || exit 1

QT_QPA_PLATFORM=xcb timeout 300 "$tests" --gtest_filter='ShellWindowTests.AnIdTypedAtOnce*' >out 2>err
status=$?
cat out
((status == 0)) || { echo "start screen: the check failed ($status): $(tail -5 err)" >&2; exit 1; }
grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' out || { echo "start screen: no check ran" >&2; exit 1; }
echo "start screen: typed id sent from a fresh window"
