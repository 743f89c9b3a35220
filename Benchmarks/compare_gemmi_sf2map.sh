#!/usr/bin/env bash
# Times QUIB's 2mFo-DFc map of an MTZ file (1CBS from the shared fixtures by
# default) against gemmi's sf2map on the same file, in the same run: at the
# front door's grid of 24 along a and at the fine grid, samples a third of the
# resolution apart.
# Usage: Benchmarks/compare_gemmi_sf2map.sh [release-build-dir] [file.mtz]
# The build directory defaults to build-rel beside this folder (configured and
# built here when missing).
#
# sf2map refuses a grid too coarse to hold every reflection, so for grid 24 it
# sums on a whole multiple of our grid that holds them (sf2map_grid.py), as
# QUIB's working grid does; for the fine grid it takes its own (-s 3). Its times are
# whole tool runs (start-up, reading, summing, writing the map to a temporary
# file); QUIB's OpenMTZMap reads the file and sums, in process.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-rel"}
. "$here/Benchmarks/common.sh"
file=${2:-"$here/../shared/fixtures/maps/1cbs_map.mtz"}
[ -f "$file" ] || { echo "no file $file" >&2; exit 1; }
bench=$(release_benchmark "$build" StructureFactorMapBenchmark "${1:-}")
if ! command -v gemmi >/dev/null || ! /usr/bin/python3 -c 'import gemmi' 2>/dev/null; then
    echo "gemmi is not installed (apt-get install -y gemmi python3-gemmi)" >&2
    exit 2
fi

echo "file      $file"
QUIB_BENCH_MTZ="$file" "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"/ {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
        split(name, part, "/")
        grid = part[2] == "0" ? "fine" : part[2]
        unit = $5; gsub(/"/, "", unit)
        printf "quib      %-10s grid %-4s %9.2f %s (median of 5)\n", part[1], grid, $3, unit
    }'
/usr/bin/python3 - "$here/Benchmarks" "$file" <<'PY'
import statistics, subprocess, sys, tempfile, time
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
import gemmi
from sf2map_grid import grids
path = sys.argv[2]
working = grids(path)[1]
with tempfile.TemporaryDirectory() as work:
    out = work + "/map.ccp4"
    for label, extra in (("grid 24  ", ["--exact", "-g", ",".join(map(str, working))]), ("grid fine", ["-s", "3"])):
        run = ["gemmi", "sf2map", "-f", "FWT", "-p", "PHWT"] + extra + [path, out]
        subprocess.run(run, check=True)  # warm the page cache
        times = []
        for _ in range(5):
            start = time.perf_counter()
            subprocess.run(run, check=True)
            times.append(time.perf_counter() - start)
        size = "x".join(map(str, gemmi.read_ccp4_map(out).grid.shape))
        print("gemmi     sf2map     %s %9.2f ms (median of 5, on %s, gemmi %s)"
              % (label, statistics.median(times) * 1000, size, gemmi.__version__))
PY
