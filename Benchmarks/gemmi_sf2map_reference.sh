#!/bin/sh
# Writes the 2mFo-DFc maps that gemmi's sf2map sums from the FWT/PHWT columns
# of the two map-coefficient fixtures, on the grid QUIB's map-file front door
# chooses for a grid of 24 along a, for the unit tests to correlate against
# without needing gemmi.
# Usage: Benchmarks/gemmi_sf2map_reference.sh   (no arguments)
#
# sf2map sums on a whole multiple of our grid (Benchmarks/sf2map_grid.py) and
# every m-th point is kept: the same points, with nothing aliased. The output is raw
# little-endian 32-bit floats, x fastest, then y, then z, beside the MTZ files
# in Tests/fixtures/maps as <name>.sf2map-24.f32.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
[ $# -eq 0 ] || { echo "$0 takes no arguments (--help says what it does)" >&2; exit 2; }
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v gemmi >/dev/null || ! /usr/bin/python3 -c 'import gemmi' 2>/dev/null; then
    echo "gemmi is not installed (apt-get install -y gemmi python3-gemmi)" >&2
    exit 2
fi
out="$here/Tests/fixtures/maps"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in 1cbs_map 5wkd_phases; do
    cp "$here/../shared/fixtures/maps/$name.mtz" "$out/$name.mtz"
    /usr/bin/python3 - "$here/Benchmarks" "$out/$name.mtz" "$work" "$out/$name.sf2map-24.f32" <<'PY'
import subprocess, sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import gemmi, numpy as np
from sf2map_grid import grids
mtz_path, work, target = sys.argv[2:]
grid, working, ms = grids(mtz_path)
ccp4 = work + "/map.ccp4"
subprocess.run(["gemmi", "sf2map", "--exact", "-g", ",".join(map(str, working)), "-f", "FWT", "-p", "PHWT",
                mtz_path, ccp4], check=True)
m = gemmi.read_ccp4_map(ccp4)
m.setup(float("nan"))
values = np.array(m.grid, copy=False)[::ms[0], ::ms[1], ::ms[2]]
assert list(values.shape) == grid, (values.shape, grid)
values.transpose(2, 1, 0).astype("<f4").tofile(target)
print(mtz_path.rsplit("/", 1)[-1], "grid", grid, "summed by sf2map on", working)
PY
done
