#!/usr/bin/env bash
# Times the vector figures of a batch run from outside: SVG and PDF of 1UBQ
# (one chain) and 4HHB (four chains coloured by chain), each as a cartoon,
# and the PNG of the same script beside them for scale. Each is one
# `quib --script` process with no display writing its Nature single column
# figure (1051 x 788 raster layer, 20 samples); after one warm-up run each
# line gives the median wall time of 5 runs, the peak resident memory and
# the size of the file written.
#
# Measured on the RelWithDebInfo build/, 15 threads of llvmpipe, on a machine
# busy with other builds (medians of 5):
#   1ubq svg 0.92 s 136 MB 1.2 MB, pdf 1.37 s 152 MB 270 KB, png 1.38 s 140 MB
#   4hhb svg 1.83 s 179 MB 8.8 MB, pdf 4.11 s 291 MB 2.4 MB, png 2.46 s 166 MB
# (9,521 and 72,621 cartoon facets). The PDF's extra time over the SVG is
# cairo's own: one fill-and-stroke path per facet, serialised and deflated
# on one thread.
#
# Usage: vector_figure_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
quib_benchmark_setup "${1:-}"

# measure LABEL SCRIPT OUT: a warm-up, then 5 runs; prints the median (s), peak (MB) and size (KB).
measure() {
  local median peak size facets
  "$quib" --script "$2" --out "$3" >out 2>&1 || { echo "$1: quib failed: $(tail -3 out)" >&2; exit 1; }
  time_quib 5 "$2" "$3"
  size=$(($(stat -c %s "$3") / 1024))
  facets=$(sed -n 's/^figure    Wrote \([0-9]*\) cartoon facets.*/\1/p' out)
  printf '%-22s median %6s s over 5 runs  peak %5d MB  %7d KB%s\n' "$1" "$median" "$peak" "$size" \
    "${facets:+  $facets cartoon facets}"
}

for entry in 1ubq 4hhb; do
  look="show the protein as cartoon"
  [[ $entry == 4hhb ]] && look+=$'\ncolour the protein by chain'
  for format in svg pdf png; do
    printf 'load %s\n%s\nexport the figure as %s\n' "$here/Tests/fixtures/mmcif/$entry.cif" "$look" "$format" \
      >"$entry-$format.quib"
    measure "$entry $format" "$entry-$format.quib" "$entry.$format"
  done
done
