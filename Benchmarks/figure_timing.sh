#!/usr/bin/env bash
# Times the batch figures users make most, from outside: each line is one
# `quib --script … --out …` process with no display, the median wall time of
# 5 runs after a warm-up, and the peak resident memory of those runs.
#   - 1ubq as a cartoon at 1500 x 1125, without shadows (raster) and with the
#     opening look's shadows (path traced, 64 samples, 3 bounces);
#   - 1crn as sticks;
#   - peak memory: 1ubq, 6zu5 as spheres, and the 1f2n capsid's 60 assembly
#     copies against its single copy.
# Aims, checked at the end (exit 1 when one is missed): 1ubq at most 200 MB,
# 6zu5 as spheres at most 400 MB, the 60-copy figure at most 1.5 x the peak of
# the single copy; a figure whose fixture is missing misses its aim. The
# times are printed for the record, not judged: this machine has no
# reference program to pair them with.
# Measured on build-release, 15 threads of llvmpipe, a machine busy with
# other builds: 1ubq no shadows 2.24 s 160 MB; 1crn sticks 2.96 s 159 MB;
# 6zu5 spheres 4.03 s 199 MB; 1f2n one copy 196 MB, 60 copies 198 MB (1.01 x).
# The traced 1ubq figure alone is timed by TracedFigureBenchmark.
# Usage: figure_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
quib_benchmark_setup "${1:-}"
fixtures=$here/Tests/fixtures/mmcif

# measure LABEL SCRIPT OUT: warm-up, then 5 runs; sets $median (s) and $peak (MB).
measure() {
  "$quib" --script "$2" --out "$3" >out 2>&1 || { echo "$1: quib failed: $(tail -3 out)" >&2; exit 1; }
  time_quib 5 "$2" "$3"
  printf '%-40s median %6s s over 5 runs  peak %5d MB\n' "$1" "$median" "$peak"
}

missed=0
aim() { # LABEL VALUE LIMIT
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then echo "  $1: $2 (aim: at most $3)"
  else echo "  $1: $2 MISSED (aim: at most $3)"; missed=1; fi
}

printf 'load %s\nshow the protein as cartoon without shadows\n' "$fixtures/1ubq.cif" >flat.quib
measure "1ubq cartoon, no shadows" flat.quib flat.png
aim "1ubq peak MB" "$peak" 200
printf 'load %s\nshow the protein as cartoon\n' "$fixtures/1ubq.cif" >shadows.quib
measure "1ubq cartoon, shadows (traced)" shadows.quib shadows.png
grep -F "Path traced" out >/dev/null || echo "  (the shadowed figure was not traced: $(grep -F figure out | tail -1))"
# The opening look's shadows are on the protein: saying the protein's style holds its line back.
printf 'load %s\nshow the protein as sticks without shadows\n' "$fixtures/1crn.cif" >sticks.quib
measure "1crn sticks" sticks.quib sticks.png

# Without its fixture the figure is not drawn, and its aim counts as missed.
if ribosome=$(largest_cif); then
  printf 'load %s\nshow the protein as spheres without shadows\nshow everything as spheres\n' "$ribosome" >spheres.quib
  measure "6zu5 spheres (165,175 atoms)" spheres.quib spheres.png
  aim "6zu5 spheres peak MB" "$peak" 400
else
  echo "  6zu5 spheres peak MB: MISSED (no figure: its fixture is missing)"
  missed=1
fi

printf 'load %s\nshow the protein as cartoon without shadows\n' "$fixtures/1f2n.cif" >single.quib
measure "1f2n one copy, cartoon" single.quib single.png
single=$peak
printf 'load %s\nshow the biological assembly\nshow the protein as cartoon without shadows\n' "$fixtures/1f2n.cif" >capsid.quib
measure "1f2n 60 copies, cartoon" capsid.quib capsid.png
aim "60 copies' peak over one copy's" "$(awk -v a="$peak" -v b="$single" 'BEGIN { printf "%.2f", a / b }')" 1.5
exit "$missed"
