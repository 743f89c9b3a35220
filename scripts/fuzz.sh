#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET]   (needs: apt-get install clang libclang-rt-14-dev)
# TARGET: ParseFuzzer (default), ScriptFuzzer, CIFTextFuzzer, PDBFuzzer,
# MessagePackFuzzer, BinaryCIFFuzzer, MapReaderFuzzer or MTZFuzzer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
target=${2:-ParseFuzzer}
build=${QUIB_FUZZ_BUILD_DIR:-$top/fuzz-build}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DQUIB_FUZZ=ON -DQUIB_TESTS=OFF -DQUIB_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "$target"
corpus=$(mktemp -d)
maxlen=2048
# Seeds cut from the test inputs, small enough to mutate quickly.
seedFiles() { # pattern
  local k=0
  for f in $1; do
    [ -f "$f" ] || continue
    split -b 4096 -a 3 "$f" "$corpus/$(basename "$f")."
    k=$((k + 1))
  done
}
case "$target" in
  ParseFuzzer | ScriptFuzzer)
    grep -ohE '\{"[a-z][^"]*", *"' "$top"/Tests/QUIBGrammarTests/*.cpp | sed -E 's/^\{"//; s/", *"$//' |
      awk -v d="$corpus" '{ f = d "/seed" NR; printf "%s", $0 > f; close(f) }' ;;
  CIFTextFuzzer) seedFiles "$top/Tests/fixtures/mmcif/1ubq.cif $top/Tests/fixtures/mmcif/5i55.cif"; maxlen=16384 ;;
  PDBFuzzer) seedFiles "$top/Tests/fixtures/pdb/1l2y.pdb $top/Tests/fixtures/pdb/1crn.pdb"; maxlen=8192 ;;
  MessagePackFuzzer | BinaryCIFFuzzer) cp "$top"/Tests/fixtures/bcif/*.bcif "$corpus"/; maxlen=65536 ;;
  MapReaderFuzzer) cp "$top"/Tests/fixtures/maps/5i55_tiny.ccp4 "$corpus"/
    head -c 4096 "$top"/Tests/fixtures/maps/emd_3001.map > "$corpus"/emd_3001.head; maxlen=4096 ;;
  MTZFuzzer) cp "$top"/Tests/fixtures/maps/5wkd_phases.mtz "$corpus"/; maxlen=32768 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
cd "$build"
exec "./$target" -max_len="$maxlen" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus"
