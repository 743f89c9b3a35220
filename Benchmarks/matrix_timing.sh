#!/usr/bin/env bash
# Times the matrix card's readers beside Python parsing the same bytes: the
# 335-residue aligned-error file of AlphaFold DB with json.loads, and the
# 3PQR validation report with xml.etree.ElementTree.fromstring (the median of
# 50 runs after a warm-up, the file read beforehand, as the benchmark reads
# from memory too). MatrixReadBenchmark also times the old-schema file, for
# the record. Aims, checked at the end (exit 1 when one is missed): each
# reader at most 20 ms and at most 2 x Python's time.
# Usage: matrix_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
build=$(realpath -m -- "${1:-$here/build-release}")
bench=$(release_benchmark "$build" MatrixReadBenchmark "${1:-}")
results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$bench" --benchmark_min_time=1 --benchmark_out="$results" --benchmark_out_format=json
python3 - "$results" "$here/../shared/fixtures" <<'PY'
import json, statistics, sys, time
import xml.etree.ElementTree as ET

results, fixtures = sys.argv[1], sys.argv[2]
ours = {b["name"]: b["real_time"] for b in json.load(open(results))["benchmarks"]}

def median_ms(parse, path):
    data = open(f"{fixtures}/{path}", "rb").read()
    parse(data)
    times = []
    for _ in range(50):
        start = time.perf_counter()
        parse(data)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

missed = 0
for label, name, parse, path in [
    ("aligned error, 335 rows", "PAERows335", json.loads,
     "predicted/AF-A0A6J1BG53-predicted_aligned_error.json"),
    ("validation report, 3PQR", "ValidationReport3PQR", ET.fromstring, "service/3pqr_validation.xml"),
]:
    python = median_ms(parse, path)
    quib = ours[name]
    ratio = quib / python
    verdict = "" if quib <= 20 and ratio <= 2 else "  MISSED (aim: at most 20 ms and 2 x Python)"
    missed |= bool(verdict)
    print(f"{label:28s} quib {quib:7.3f} ms  Python {python:7.3f} ms  {ratio:5.2f} x{verdict}")
sys.exit(1 if missed else 0)
PY
