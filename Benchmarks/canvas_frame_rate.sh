#!/usr/bin/env bash
# The live canvas's frame rate, from outside: quib's window on a private Xvfb
# display at its default size (1440 x 900, the canvas beside the margin),
# 1ubq as a cartoon spinning about y for 10 s, measured by `--frametest 10`:
#   - the raster figure (cartoon without shadows);
#   - the opening look's traced figure (cartoon with its shadows).
# Each line is the frame counter's own report: frames and frames per second,
# the median and p95 of the frame time, of the time in draw and of taking the
# read-back, the GPU median and p95 per frame (or that the driver reports
# none), and how many frames were path traced. The aim is 30 frames per second for the raster
# figure on llvmpipe; the rate is printed for the record, not judged.
# Usage: canvas_frame_rate.sh [BUILD_DIR] [SECONDS]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
quib_benchmark_setup "${1:-}"
seconds=${2:-10}
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
. "$here/scripts/private-xvfb.sh"
private_xvfb 1600x1000x24 xvfb.log
ubq=$here/Tests/fixtures/mmcif/1ubq.cif

measure() { # NAME LOOK
    timeout $((seconds + 60)) "$quib" --open "$ubq" --run "$2" --run "spin about y" --frametest "$seconds" \
        >out 2>err || true
    grep -Eq '^frames [0-9]+ in ' out || { echo "$1: no frame report: $(tail -3 out) $(tail -3 err)" >&2; exit 1; }
    printf '%-8s %s\n' "$1" "$(sed -nE 's/^frames ([0-9]+) in ([0-9.]+s) +\(([0-9.]+) fps\).*/\3 fps (\1 frames in \2)/p' out)"
    sed -nE 's/^(frame|draw|gpu|tier C|spin) +/         \1 /p' out
}

measure raster "show the protein as cartoon without shadows"
measure traced "show the protein as cartoon"
