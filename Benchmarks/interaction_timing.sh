#!/usr/bin/env bash
# The interaction harness's wall time, from outside: each run of the CI suite
# (scripts/check_interaction.sh) on a private Xvfb display, then
# `--dragtest 10` on 1ubq with the drag test's own phase figures (frames per
# second, p95 and worst frame, the release) as it measured them on this
# display's renderer (llvmpipe under Xvfb). Printed for the record, not judged.
# Usage: interaction_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
quib_benchmark_setup "${1:-}"
xvfb=
trap '[[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
. "$here/scripts/private-xvfb.sh"
private_xvfb 1600x1000x24 xvfb.log
unset QT_QPA_PLATFORM
fixtures=$here/Tests/fixtures/mmcif
ubq=$fixtures/1ubq.cif

timed() { # NAME ARGUMENTS…
    local name=$1 started status
    shift
    started=$(date +%s.%N)
    timeout 300 "$quib" "$@" >"$name.out" 2>"$name.err" && status=0 || status=$?
    printf '%-18s %6.1f s  status %d  %s\n' "$name" "$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')" "$status" \
        "$(grep -E '^(interaction |ok   |FAIL |zoom      COULD|reset     COULD|ligand    INCON)' "$name.out" | tail -1)"
}

timed interaction-none --interactiontest
timed interaction-1ubq --open "$ubq" --run "show the protein as cartoon" --interactiontest
timed zoomtest-3 --open "$ubq" --run "show the protein as cartoon" --zoomtest 3
timed zoomtest-0 --open "$ubq" --run "show the protein as cartoon" --zoomtest 0
timed resettest --open "$ubq" --run "show the protein as cartoon" --resettest
timed resettest-empty --resettest
timed ligandtest --open "$fixtures/1cbs.cif" --ligandtest
QUIB_PICK_MEASURE=1 timed pick-measure --open "$ubq" --run "show the protein as cartoon" --interactiontest
timed dragtest-10 --open "$ubq" --run "show the protein as cartoon" --dragtest 10
sed -nE 's/^drag +(.*(fps|p95|worst frame|release).*)$/                   \1/p' dragtest-10.out
