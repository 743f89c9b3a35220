#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET]   (needs: apt-get install clang libclang-rt-14-dev)
# TARGET: ParseFuzzer (default), ScriptFuzzer, CIFTextFuzzer, PDBFuzzer,
# MessagePackFuzzer, BinaryCIFFuzzer, DCDFuzzer, MapReaderFuzzer, MTZFuzzer,
# CoordinateWriterFuzzer, ChemComponentFuzzer, SmilesFuzzer or ComponentRingsFuzzer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
target=${2:-ParseFuzzer}
# A clang tree of its own: the fuzzers' coverage instruments every library,
# which the sanitized test tree leaves out.
build=${QUIB_FUZZ_BUILD_DIR:-$top/build-fuzz}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DQUIB_FUZZ=ON -DQUIB_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null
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
  DCDFuzzer) # the header and first frames of each trajectory, with and without cell records
    for f in "$top"/Tests/fixtures/traj/*.dcd; do head -c 8192 "$f" >"$corpus/$(basename "$f")"; done
    maxlen=8192 ;;
  MapReaderFuzzer) cp "$top"/Tests/fixtures/maps/5i55_tiny.ccp4 "$corpus"/
    head -c 4096 "$top"/Tests/fixtures/maps/emd_3001.map > "$corpus"/emd_3001.head; maxlen=4096 ;;
  CoordinateWriterFuzzer)
    seedFiles "$top/Tests/fixtures/pdb/1crn.pdb"
    # A short atom_site loop, with the quoted names of a nucleic acid.
    { printf 'data_seed\nloop_\n'; grep -m 120 -E '^(_atom_site\.|ATOM|HETATM)' "$top/Tests/fixtures/mmcif/1pfe.cif"; } \
      > "$corpus/1pfe-atoms.cif"
    maxlen=8192 ;;
  ChemComponentFuzzer) seedFiles "$top/Tests/fixtures/ccd/ATP.cif $top/Tests/fixtures/ccd/HEM.cif $top/Tests/fixtures/ccd/NAG.cif"; maxlen=16384 ;;
  SmilesFuzzer)
    # The SMILES texts the tests use, one seed each.
    grep -ohE '"[][A-Za-z0-9@+()=#.%/*:-]{2,}"' "$top"/Tests/QUIBDataTests/SMILESTests.cpp | tr -d '"' |
      awk -v d="$corpus" '{ f = d "/seed" NR; printf "%s", $0 > f; close(f) }'
    maxlen=128 ;;
  ComponentRingsFuzzer) cp "$top"/Tests/fixtures/ccd/*.cif "$corpus"/; maxlen=16384 ;;
  MTZFuzzer) cp "$top"/Tests/fixtures/maps/5wkd_phases.mtz "$corpus"/; maxlen=32768 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
cd "$build"
exec "./$target" -max_len="$maxlen" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus"
