#!/usr/bin/env bash
# Writes gemmi's trilinear interpolation of each fixture map at points inside
# its stored box, for the unit tests to compare the volume map's sampling
# against without needing gemmi.
# Usage: Benchmarks/compare_gemmi_maps.sh [--write-references]
#
# gemmi places the box in the whole cell without symmetry expansion (its
# NoSymmetry setup), so every value comes from the file's own samples, and
# interpolates through its own fractionalisation of the cell: every fixture
# cell is oblique (hexagonal or monoclinic). The points are drawn in grid
# units strictly inside the box, where neither periodicity nor the box edge
# plays a part, then written as Cartesian Å rounded to single precision, the
# form the volume map takes them in; a few grid nodes are among them.
#
# The samples go to ${TMPDIR:-/tmp}/quib-references/maps/<map>.gemmi.txt, or
# with --write-references to Tests/fixtures/maps, which the tests read.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
reference_options maps untimed "$@"
if ! /usr/bin/python3 -c 'import gemmi' 2>/dev/null; then
    echo "python3-gemmi is not installed (apt-get install -y python3-gemmi)" >&2
    exit 2
fi
maps="$here/Tests/fixtures/maps"
mkdir -p "$refs"
echo "references written to $refs"

/usr/bin/python3 - "$maps" "$refs" 3pqr.ccp4 5i55_tiny.ccp4 emd_3001.map 3nzd.ccp4.gz <<'PY'
import sys

import gemmi
import numpy as np

folder, out_dir, names = sys.argv[1], sys.argv[2], sys.argv[3:]
for name in names:
    m = gemmi.read_ccp4_map("%s/%s" % (folder, name))
    extent = [m.header_i32(k) for k in (1, 2, 3)]
    start = [m.header_i32(k) for k in (5, 6, 7)]
    intervals = [m.header_i32(k) for k in (8, 9, 10)]
    order = [m.header_i32(k) for k in (17, 18, 19)]
    m.setup(float("nan"), gemmi.MapSetup.NoSymmetry)
    cell = m.grid.unit_cell
    rng = np.random.RandomState(20240)
    grid_points = [rng.uniform(0.01, [e - 1.01 for e in extent]) for _ in range(60)]
    grid_points += [np.array([float(rng.randint(1, e - 1)) for e in extent]) for _ in range(4)]
    base = name.split(".")[0]
    with open("%s/%s.gemmi.txt" % (out_dir, base), "w") as out:
        out.write("# gemmi %s, Tests/fixtures/maps/%s, cell %s: trilinear density at points inside the box\n"
                  % (gemmi.__version__, name, cell.parameters))
        out.write("# x y z in Å (single precision), value\n")
        for u in grid_points:
            frac = [0.0, 0.0, 0.0]
            for axis in range(3):
                c = order[axis] - 1
                frac[c] = (u[axis] + start[axis]) / intervals[c]
            p = cell.orthogonalize(gemmi.Fractional(*frac))
            x, y, z = (float(np.float32(v)) for v in (p.x, p.y, p.z))
            value = m.grid.interpolate_value(gemmi.Position(x, y, z))
            assert value == value, (name, u)
            out.write("%.9g %.9g %.9g %.9g\n" % (x, y, z, value))
    print("%-16s %s cell %s: %d points" % (name, "x".join(map(str, extent)), cell.parameters, len(grid_points)))
PY
