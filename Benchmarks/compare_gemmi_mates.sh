#!/usr/bin/env bash
# Writes the crystal neighbours that gemmi finds within 5 Å of the deposited
# atoms of each fixture with a cell, for the unit tests to compare the
# symmetry mates against without needing gemmi; then times QUIB's mates
# against gemmi's neighbour search with the cell on 4HHB from the shared
# fixtures.
# Usage: Benchmarks/compare_gemmi_mates.sh [release-build-dir] [--no-timing] [--write-references]
# The neighbours go to ${TMPDIR:-/tmp}/quib-references/mates, or with
# --write-references to Tests/fixtures/mates, which the tests read.
#
# The images come from gemmi's NeighborSearch with the cell (images from the
# space group alone, no NCS), joined with a walk over gemmi's operators and
# every lattice shift that can reach the deposited atoms: the periodic search
# sees only one image of an atom by one operator near each atom, which misses
# a second one when a cell edge is shorter than twice the distance (5I55,
# b = 10.5 Å). Each image is written as the partner's serial, the operator's
# rotation and its whole translation in twelfths (lattice shift included), and
# the shortest distance that image comes to a deposited atom. The deposited
# copy itself is left out. Images up to 5.001 Å are listed, so that the tests
# can tell a borderline pair from a real difference.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
reference_options mates timed "$@"
build=${explicit:-"$here/build-rel"}
if ! /usr/bin/python3 -c 'import gemmi' 2>/dev/null; then
    echo "python3-gemmi is not installed (apt-get install -y python3-gemmi)" >&2
    exit 2
fi
mkdir -p "$refs"
echo "references written to $refs"
fixtures="1aki 1cbs 1pfe 1ubq 2vqc 3pqr 5i55"

/usr/bin/python3 - "$here/Tests/fixtures/mmcif" "$refs" $fixtures <<'PY'
import itertools
import math
import sys

import gemmi
import numpy as np

radius, listed = 5.0, 5.001
identity = (1, 0, 0, 0, 1, 0, 0, 0, 1)


def periodic(st):
    """The images gemmi's NeighborSearch with the cell finds near each atom."""
    model, cell = st[0], st.cell
    ns = gemmi.NeighborSearch(model, cell, listed + 0.01).populate(include_h=True)
    found = {}
    for chain in model:
        for residue in chain:
            for atom in residue:
                ref = cell.fractionalize(atom.pos)
                for mark in ns.find_neighbors(atom, 0, listed):
                    partner = mark.to_cra(model).atom
                    image = ns.get_image_transformation(mark.image_idx)
                    rot = [[round(v) for v in row] for row in image.mat.tolist()]
                    # The image as gemmi keeps it, moved by whole cells to where it is
                    # near the atom; in an oblique cell that is not always the
                    # lattice point nearest in fractional terms, so the neighbours
                    # of that point are tried too.
                    at = cell.fractionalize(mark.pos())
                    base = [at[i] + round(ref[i] - at[i]) for i in range(3)]
                    f = cell.fractionalize(partner.pos)
                    for offset in itertools.product((-1, 0, 1), repeat=3):
                        at = [base[i] + offset[i] for i in range(3)]
                        distance = cell.orthogonalize(gemmi.Fractional(*at)).dist(atom.pos)
                        if distance > listed:
                            continue
                        twelfths = [12 * (at[i] - sum(rot[i][j] * f[j] for j in range(3))) for i in range(3)]
                        whole = tuple(round(t) for t in twelfths)
                        assert all(abs(t - w) < 1e-3 for t, w in zip(twelfths, whole)), twelfths
                        op = tuple(v for row in rot for v in row)
                        if op == identity and whole == (0, 0, 0):
                            continue  # the deposited copy
                        key = (partner.serial, op, whole)
                        found[key] = min(found.get(key, listed), distance)
    return found


def walked(st):
    """Every image by every operator of gemmi's group and every lattice shift that
    can reach the deposited atoms, measured against all of them. Unlike the
    periodic search this also sees two images of one atom by one operator when
    a cell edge is shorter than twice the distance."""
    model, cell = st[0], st.cell
    atoms = [a for chain in model for residue in chain for a in residue]
    frac = np.array([[f.x, f.y, f.z] for f in (cell.fractionalize(a.pos) for a in atoms)])
    cart = np.array([[a.pos.x, a.pos.y, a.pos.z] for a in atoms])
    orth = np.array(cell.orthogonalization_matrix.tolist())
    lo, hi = cart.min(0) - listed, cart.max(0) + listed
    reciprocal = cell.reciprocal()
    margin = listed * np.array([reciprocal.a, reciprocal.b, reciprocal.c]) + 1
    flo, fhi = frac.min(0), frac.max(0)
    found = {}
    for gop in st.find_spacegroup().operations():
        rot = np.array(gop.rot) // gemmi.Op.DEN
        image = frac @ rot.T + np.array(gop.tran) / gemmi.Op.DEN
        ilo, ihi = image.min(0), image.max(0)
        shifts = [range(math.floor(flo[i] - ihi[i] - margin[i]), math.ceil(fhi[i] - ilo[i] + margin[i]) + 1)
                  for i in range(3)]
        op = tuple(int(v) for v in rot.flatten())
        for shift in itertools.product(*shifts):
            whole = tuple(int(gop.tran[i]) * 12 // gemmi.Op.DEN + 12 * shift[i] for i in range(3))
            if op == identity and whole == (0, 0, 0):
                continue
            pos = (image + np.array(shift)) @ orth.T
            near = np.nonzero(((pos >= lo) & (pos <= hi)).all(1))[0]
            if len(near) == 0:
                continue
            nearest = np.sqrt(((pos[near, None, :] - cart[None, :, :]) ** 2).sum(2).min(1))
            for k, distance in zip(near, nearest):
                if distance <= listed:
                    key = (atoms[k].serial, op, whole)
                    found[key] = min(found.get(key, listed), float(distance))
    return found


source, out_dir, names = sys.argv[1], sys.argv[2], sys.argv[3:]
for name in names:
    st = gemmi.read_structure("%s/%s.cif" % (source, name))
    st.ncs.clear()
    st.setup_cell_images()
    searched, walk = periodic(st), walked(st)
    assert set(searched) <= set(walk), name
    found = {k: min(walk[k], searched.get(k, listed)) for k in walk}
    copies = {(k[1], tuple(t // 12 for t in k[2])) for k in found}
    with open("%s/%s.txt" % (out_dir, name), "w") as out:
        out.write("# gemmi %s, Tests/fixtures/mmcif/%s.cif, space group %s: symmetry images within %g Å\n"
                  % (gemmi.__version__, name, st.spacegroup_hm, listed))
        out.write("# partner serial, rotation rows, translation in twelfths with the lattice shift, distance in Å\n")
        for key in sorted(found):
            serial, rot, whole = key
            out.write("%d %s %s %.4f\n" % (serial, " ".join(map(str, rot)), " ".join(map(str, whole)), found[key]))
    note = "" if len(walk) == len(searched) else ", %d the periodic search misses" % (len(walk) - len(searched))
    print("%-5s %-12s %5d image atoms in %3d copies%s" % (name, st.spacegroup_hm, len(found), len(copies), note))
PY

[ "$timing" = yes ] || exit 0
bench=$(release_benchmark "$build" SymmetryMatesBenchmark "$explicit")
file="$here/../shared/fixtures/mmcif/4hhb.cif"
[ -f "$file" ] || { echo "no fixture $file: the shared fixtures are not beside the clone" >&2; exit 1; }
ours=$(QUIB_BENCH_CIF="$file" "$bench" --benchmark_filter='^MatesOfAFile' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"/ { print $3 }')
theirs=$(/usr/bin/python3 - "$file" <<'PY'
import statistics, sys, time
import gemmi
st = gemmi.read_structure(sys.argv[1])
times = []
for _ in range(5):
    start = time.perf_counter()
    ns = gemmi.NeighborSearch(st[0], st.cell, 5).populate(include_h=True)
    images = set()
    for chain in st[0]:
        for residue in chain:
            for atom in residue:
                for mark in ns.find_neighbors(atom, 0, 5):
                    images.add(mark.image_idx)
    times.append(time.perf_counter() - start)
print(1000 * statistics.median(times))
PY
)
echo "file      $file"
printf 'quib      %.2f ms (median of 5: mates within 5 Å, one cell)\n' "$ours"
printf 'gemmi     %.2f ms (median of 5: NeighborSearch with the cell and every atom'"'"'s neighbours)\n' "$theirs"
