#!/usr/bin/env bash
# Times two batch figures that once grew past their inputs, from outside:
# a superposed NMR ensemble drawn as sticks (the 38 models of 1L2Y repeated
# to 100 and to 1,000 models), and the 60-mer capsid of 1F2N drawn as a
# surface of its biological assembly. Each is one `quib --script` process
# writing its 1500 x 1125 figure with no display; each line gives the median
# wall time of 3 runs and the peak resident memory.
#
# Aims, checked at the end (exit 1 when one is missed):
#   - ensemble sticks linear in models: 1,000 models within 11.5 x the time of 100;
#   - the capsid surface at most 1.5 GB resident.
# Measured on 15 threads of llvmpipe, a quiet machine: 100 models 3.4 s
# (251 MB), 1,000 models 35.5 s (1.24 GB), 10.4 x; the capsid 3.5 s, 261 MB
# (8.5 s and 3.3 GB while each copy of the surface was a mesh of its own).
# Usage: large_figure_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
quib_benchmark_setup "${1:-}"

# ensemble N: the models of 1L2Y in turn, N in all, as one PDB file.
ensemble() {
  awk -v n="$1" '
    /^MODEL/ { inside = 1; lines[++models] = ""; next }
    /^ENDMDL/ { inside = 0; next }
    inside && /^(ATOM|HETATM|TER)/ { lines[models] = lines[models] $0 "\n" }
    END { for (k = 0; k < n; k++) printf "MODEL     %4d\n%sENDMDL\n", k + 1, lines[k % models + 1]; print "END" }
  ' "$here/Tests/fixtures/pdb/1l2y.pdb" >"ensemble$1.pdb"
  printf 'load %s\nshow everything as sticks\n' "$work/ensemble$1.pdb" >"ensemble$1.quib"
}

# measure LABEL SCRIPT: 3 runs; sets $median (s) and $peak (MB).
measure() {
  time_quib 3 "$2" fig.png
  printf '%-34s median %6s s over 3 runs  peak %5d MB\n' "$1" "$median" "$peak"
}

missed=0
ensemble 100
ensemble 1000
measure "ensemble of 100 models as sticks" ensemble100.quib
hundred=$median
measure "ensemble of 1000 models as sticks" ensemble1000.quib
thousand=$median
ratio=$(awk -v a="$thousand" -v b="$hundred" 'BEGIN { printf "%.1f", a / b }')
echo "ensemble: 1000 models take ${ratio} x the time of 100 (aim: at most 11.5 x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 11.5) }' || missed=1

printf 'load %s\nshow the biological assembly\nshow the protein as surface\n' \
  "$here/Tests/fixtures/mmcif/1f2n.cif" >capsid.quib
measure "1F2N capsid surface (60 copies)" capsid.quib
echo "capsid: peak ${peak} MB (aim: at most 1536 MB)"
((peak <= 1536)) || missed=1
exit "$missed"
