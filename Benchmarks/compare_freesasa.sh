#!/usr/bin/env bash
# Checks QUIB's accessible surface against freesasa's Shrake-Rupley and times
# the two side by side on the largest fixture.
# Usage: Benchmarks/compare_freesasa.sh [release-build-dir] [--no-timing] [--write-references]
#
# Agreement: for each fixture below, SASABenchmark writes the atoms that take
# part (no hydrogens, no waters) as PDB with our van der Waals radius in the
# occupancy column; freesasa reads the radii from there (--radius-from-occupancy)
# with the same probe and point count, one model at a time, and its per-residue
# and total areas are written as references to ${TMPDIR:-/tmp}/quib-references/freesasa,
# or with --write-references to Tests/fixtures/freesasa/, which the unit tests
# compare against without needing freesasa. The 6ZU5 ribosome is compared too,
# but not stored (the tests stand alone on Tests/fixtures).
#
# Speed: reading plus accessible surface of 6ZU5 by SASABenchmark --areas against
# freesasa --shrake-rupley --resolution=256 --n-threads=1 on the same plain
# mmCIF file, both single-threaded, alternating, five rounds; medians of wall
# and CPU time.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
reference_options freesasa timed "$@"
build=${explicit:-"$here/build-rel"}

tool="$build/SASABenchmark"
if [ ! -x "$tool" ] && [ -z "$explicit" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIB_TESTS=OFF >/dev/null
    cmake --build "$build" --target SASABenchmark >/dev/null
fi
if [ ! -x "$tool" ]; then
    echo "no $tool: build it with -DCMAKE_BUILD_TYPE=Release first" >&2
    exit 2
fi
if ! command -v freesasa >/dev/null; then
    echo "freesasa is not installed (apt-get install -y freesasa)" >&2
    exit 2
fi

# 1PFE is compared but not stored: its alternate residues N2C/NCY share atoms at
# identical positions, and whether a coincident sphere of the same radius covers a
# test point then turns on rounding, differently in each program.
fixtures="mmcif/1ubq.cif mmcif/1cbs.cif mmcif/2vqc.cif mmcif/3pqr.cif mmcif/5i55.cif mmcif/1l2y.cif
pdb/1crn.pdb pdb/2src.pdb mmcif/1pfe.cif"
unstored="1pfe"
# Also stored at a fine point count, where both programs are near the exact
# area and differ by far less than either does from it at 256 points.
fine=4000
fine_fixtures="1ubq 1cbs 2vqc 5i55 1crn"
mkdir -p "$refs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

big=$(largest_cif)

freesasa_version=$(freesasa --version 2>&1 | head -1)
options="--shrake-rupley --probe-radius=1.4 --radius-from-occupancy --hetatm --hydrogen --separate-models"
run_freesasa() { # points radii.pdb out.json
    # shellcheck disable=SC2086
    freesasa $options --resolution="$1" --n-threads=1 --format=json --depth=residue "$2" > "$3"
}
contains() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

# compare.py ours.txt freesasa.json [reference-to-write header]: prints one line of agreement.
cat > "$work/compare.py" <<'PY'
import json, sys
alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
ours_path, theirs_path = sys.argv[1], sys.argv[2]
out_path = sys.argv[3] if len(sys.argv) > 4 else None
header = sys.argv[-1] if len(sys.argv) > 3 else ""

ours, labels, our_total = {}, {}, None
for line in open(ours_path):
    f = line.split()
    if f[0] == "total":
        our_total = float(f[1])
    else:
        ours[int(f[0])] = float(f[2])
        labels[int(f[0])] = f[1]

theirs, their_total = {}, 0.0
for result in json.load(open(theirs_path))["results"]:
    for model in result["structure"]:
        their_total += model["area"]["total"]
        for chain in model["chains"]:
            for res in chain["residues"]:
                row = alphabet.index(chain["label"]) * 10000 + int(res["number"])
                theirs[row] = theirs.get(row, 0.0) + res["area"]["total"]

missing = sorted(set(ours) ^ set(theirs))
worst_abs, worst_row, outside = 0.0, None, 0
for row, area in theirs.items():
    if row not in ours:
        continue
    diff = abs(ours[row] - area)
    if diff > max(2.0, 0.05 * area):
        outside += 1
    if diff > worst_abs:
        worst_abs, worst_row = diff, row
rel = abs(our_total - their_total) / their_total if their_total else 0.0
worst = "%.2f Å² at %s" % (worst_abs, labels.get(worst_row, "?")) if worst_row is not None else "none"
print("total %.2f vs %.2f Å² (%.3f%%), %d residues, worst %s, %d outside 2 Å²/5%%, %d unmatched"
      % (our_total, their_total, 100 * rel, len(theirs), worst, outside, len(missing)))

if out_path:
    with open(out_path, "w") as out:
        out.write("# %s\n" % header)
        out.write("# residue row, QUIB residue label, area in Å² from freesasa\n")
        out.write("total %.4f\n" % their_total)
        for row in sorted(theirs):
            out.write("%d %s %.4f\n" % (row, labels.get(row, "?"), theirs[row]))
PY

status=0
echo "agreement with $freesasa_version ($options, our radii)"
echo "references written to $refs"
for f in $fixtures; do
    name=$(basename "$f")
    name=${name%.*}
    src="$here/Tests/fixtures/$f"
    "$tool" --write-radii-pdb "$src" "$work/$name.pdb"
    for points in 256 $fine; do
        if [ "$points" = "$fine" ] && ! contains "$fine_fixtures" "$name"; then continue; fi
        "$tool" --areas "$src" "$points" > "$work/$name.ours"
        run_freesasa "$points" "$work/$name.pdb" "$work/$name.json"
        ref="$refs/$name-$points.txt"
        contains "$unstored" "$name" && ref=""
        printf '%-6s %4s points: ' "$name" "$points"
        /usr/bin/python3 "$work/compare.py" "$work/$name.ours" "$work/$name.json" $ref \
            "$freesasa_version $options --resolution=$points, on Tests/fixtures/$f with our radii" || status=1
    done
done
"$tool" --write-radii-pdb "$big" "$work/6zu5.pdb"
"$tool" --areas "$big" > "$work/6zu5.ours"
run_freesasa 256 "$work/6zu5.pdb" "$work/6zu5.json"
printf '%-6s %4s points: ' 6zu5 256
/usr/bin/python3 "$work/compare.py" "$work/6zu5.ours" "$work/6zu5.json" || status=1

[ "$timing" = yes ] || exit $status

/usr/bin/python3 - "$tool" "$big" <<'PY'
import os, statistics, subprocess, sys, time
tool, path = sys.argv[1], sys.argv[2]
runs = {
    "quib": [tool, "--areas", path],
    "freesasa": ["freesasa", "--cif", "--shrake-rupley", "--resolution=256", "--n-threads=1", path],
}
wall = {k: [] for k in runs}
cpu = {k: [] for k in runs}
open(path, "rb").read()  # warm the page cache
for _ in range(5):
    for name, argv in runs.items():
        before = os.times()
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall[name].append(time.perf_counter() - start)
        after = os.times()
        cpu[name].append(after.children_user - before.children_user + after.children_system - before.children_system)
print("file      %s" % path)
for name in runs:
    print("%-9s %.3f s wall, %.3f s CPU (medians of 5)" % (name, statistics.median(wall[name]), statistics.median(cpu[name])))
print("ratio     %.2fx freesasa wall, %.2fx CPU" % (statistics.median(wall["quib"]) / statistics.median(wall["freesasa"]),
                                                 statistics.median(cpu["quib"]) / statistics.median(cpu["freesasa"])))
PY
exit $status
