#!/usr/bin/env bash
# Runs the canvas's gesture checks on a private Xvfb display at a backing
# scale of 2: drags, the wheel, a pinch, the zoom control, the resting
# pointer and drops, with synthetic events, in points whatever the pixels.
# Usage: check_canvas_gestures.sh WIDGETS_TEST_BINARY [GTEST_FILTER]
# (another filter runs other window checks the same way)
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
tests=$(realpath -- "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset WAYLAND_DISPLAY
source "$here/private-xvfb.sh"
private_xvfb 2400x1600x24 xvfb.log || exit 1

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 timeout 300 "$tests" --gtest_filter="${2:-CanvasGestures.*}" >out 2>err
status=$?
cat out
((status == 0)) || { echo "gestures: the checks failed ($status): $(tail -5 err)" >&2; exit 1; }
# Skipped checks (no GL device) are no pass here: the point is the scale-2 run.
if grep -q '^\[  SKIPPED \]' out; then echo "gestures: checks were skipped" >&2; exit 1; fi
grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' out || { echo "gestures: no check ran" >&2; exit 1; }
echo "gestures: all checks passed at scale 2"
