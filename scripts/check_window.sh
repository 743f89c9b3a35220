#!/usr/bin/env bash
# Runs quib's window on a private Xvfb display: the canvas draws the figure
# live, turns frames over, and its pick check finds an atom of the figure.
# Usage: check_window.sh QUIB_BINARY FIXTURES_DIR
set -uo pipefail
quib=$(realpath "$1")
fixtures=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$here/loopback-hosts.sh"
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
failures=0
fail() { echo "window: $*" >&2; failures=$((failures + 1)); }

source "$here/private-xvfb.sh"
private_xvfb 1600x1000x24 xvfb.log || exit 1

timeout 120 "$quib" --open "$fixtures/mmcif/1ubq.cif" --run "show the protein as cartoon" --picktest >out 2>err
status=$?
((status == 0)) || fail "--picktest exited $status: $(tail -3 out) $(tail -3 err)"
grep -Eq "^pick      drawable [0-9]+x[0-9]+, aiming at the figure's middle, [0-9]+ atom pixels$" out ||
  fail "--picktest did not aim at a drawn figure: $(grep '^pick' out)"
grep -Eq "^pick      [0-9]+,[0-9]+ -> atom [0-9]+$" out || fail "--picktest found no atom: $(grep '^pick' out)"

timeout 120 "$quib" --open "$fixtures/mmcif/1ubq.cif" --run "show the protein as cartoon" --frametest 2 >out 2>err
frames=$(sed -nE 's/^frames ([0-9]+) in .*/\1/p' out)
[[ -n $frames && $frames -gt 0 ]] || fail "--frametest drew no frame: $(grep -E '^(frames|NO)' out)"

((failures == 0)) || exit 1
echo "window: all checks passed"
