#!/usr/bin/env bash
# Runs quib's window on a private Xvfb display: the canvas draws the figure
# live, turns frames over, and its pick check finds an atom of the figure.
# Usage: check_window.sh QUIB_BINARY FIXTURES_DIR
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
quib=$(realpath -- "$1")
fixtures=$(realpath -- "$2")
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

# With a display a script run opens the window, which runs it and writes its
# figure: the loader's record shows Qt loaded, and no note of a fallback.
printf 'load %s\nshow the protein as cartoon\n' "$fixtures/mmcif/1ubq.cif" >s.quib
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded" timeout 120 "$quib" --script s.quib --out fig.png >out 2>err
status=$?
((status == 0)) || fail "--script with a display exited $status: $(tail -3 out) $(tail -3 err)"
grep -qx 'figure    wrote fig.png' out || fail "--script with a display wrote no figure: $(tail -3 out)"
grep -q 'libQt6Widgets' loaded.* || fail "--script with a display did not open the window"
grep -q 'runs without the window' err && fail "--script with a display fell back: $(cat err)"
rm -f loaded.*

timeout 120 "$quib" --open "$fixtures/mmcif/1ubq.cif" --run "show the protein as cartoon" --picktest >out 2>err
status=$?
((status == 0)) || fail "--picktest exited $status: $(tail -3 out) $(tail -3 err)"
grep -Eq "^pick      drawable [0-9]+x[0-9]+, aiming at the figure's middle, [0-9]+ atom pixels$" out ||
  fail "--picktest did not aim at a drawn figure: $(grep '^pick' out)"
grep -Eq "^pick      [0-9]+,[0-9]+ -> atom [0-9]+$" out || fail "--picktest found no atom: $(grep '^pick' out)"

timeout 120 "$quib" --open "$fixtures/mmcif/1ubq.cif" --run "show the protein as cartoon" --frametest 2 >out 2>err
frames=$(sed -nE 's/^frames ([0-9]+) in .*/\1/p' out)
[[ -n $frames && $frames -gt 0 ]] || fail "--frametest drew no frame: $(grep -E '^(frames|NO)' out)"

# Ctrl+E's route: --exportto writes the figure through the canvas's export,
# at the preset's width, the PNG carrying its five provenance entries.
for format in png svg pdf; do
  timeout 120 "$quib" --open "$fixtures/mmcif/1ubq.cif" --run "show the protein as cartoon" \
    --run "export the figure as $format" --exportto "$work/OUT.$format" >out 2>err
  status=$?
  ((status == 0)) || fail "--exportto OUT.$format exited $status: $(tail -3 out) $(tail -3 err)"
  grep -Eq "^export    wrote OUT\.$format · [0-9]+ bytes$" out || fail "--exportto OUT.$format: $(grep '^export' out err)"
done
if [[ -s $work/OUT.png ]]; then
  python3 - "$work/OUT.png" <<'PY' || fail "OUT.png is not a 1051-pixel PNG with five provenance entries"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width = struct.unpack(">I", data[16:20])[0]
at, texts = 8, 0
while at + 12 <= len(data):
    length = struct.unpack(">I", data[at:at + 4])[0]
    if data[at + 4:at + 8] in (b"tEXt", b"iTXt", b"zTXt"):
        texts += 1
    at += length + 12
assert width == 1051 and texts == 5, (width, texts)
PY
fi
[[ -s $work/OUT.pdf ]] && ! head -c 5 "$work/OUT.pdf" | grep -q '%PDF-' && fail "OUT.pdf is no PDF"
[[ -s $work/OUT.svg ]] && ! grep -q '<svg' "$work/OUT.svg" && fail "OUT.svg is no SVG"

((failures == 0)) || exit 1
echo "window: all checks passed"
