#!/usr/bin/env bash
# Times QUIB's mmCIF read of the largest fixture against gemmi's
# read_structure on the same plain file, in the same run.
# Usage: Benchmarks/compare_gemmi.sh [release-build-dir] [file.cif]
# The build directory defaults to build-rel beside this folder (configured and
# built here when missing); the file to
# the 6ZU5 fixture, unpacked once into the temporary folder.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-rel"}
. "$here/Benchmarks/common.sh"
file=${2:-$(largest_cif)}
[ -f "$file" ] || { echo "no file $file" >&2; exit 1; }
bench=$(release_benchmark "$build" MMCIFReadBenchmark "${1:-}")
if ! /usr/bin/python3 -c 'import gemmi' 2>/dev/null; then
    echo "python3-gemmi is not installed (apt-get install -y python3-gemmi)" >&2
    exit 2
fi

ours=$(QUIB_BENCH_CIF="$file" "$bench" --benchmark_filter='^ReadFileIntoStructure' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"/ { print $3 / 1000 }')
theirs=$(/usr/bin/python3 - "$file" <<'PY'
import statistics, sys, time
import gemmi
path = sys.argv[1]
gemmi.read_structure(path)  # warm the page cache as our benchmark's first iteration does
times = []
for _ in range(5):
    start = time.perf_counter()
    gemmi.read_structure(path)
    times.append(time.perf_counter() - start)
print(statistics.median(times))
PY
)
echo "file      $file"
printf 'quib      %.3f s (median of 5)\n' "$ours"
printf 'gemmi     %.3f s (median of 5, gemmi %s)\n' "$theirs" "$(/usr/bin/python3 -c 'import gemmi; print(gemmi.__version__)')"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio     %.2fx gemmi\n", a / b }'
