#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes the statement parser.
# Usage: scripts/fuzz.sh [SECONDS]   (needs: apt-get install clang libclang-rt-14-dev)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
build=${QUIB_FUZZ_BUILD_DIR:-$top/fuzz-build}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DQUIB_FUZZ=ON -DQUIB_TESTS=OFF -DQUIB_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ParseFuzzer ScriptFuzzer
corpus=$(mktemp -d)
# Seeds: the lines the tests parse.
grep -ohE '\{"[a-z][^"]*", *"' "$top"/Tests/QUIBGrammarTests/*.cpp | sed -E 's/^\{"//; s/", *"$//' |
  awk -v d="$corpus" '{ f = d "/seed" NR; printf "%s", $0 > f; close(f) }'
cd "$build"
exec ./ParseFuzzer -max_len=2048 -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus"
