#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_BUILD_DIR:-$top/build}
# Debug information at -g1 (functions and line tables, enough for a
# backtrace) compiles about a quarter faster than -g and links far less.
# QUIB_BENCHMARKS=OFF leaves the benchmark programs out (CI does; no test runs them).
cmake -S "$top" -B "$build" -G Ninja -DQUIB_BENCHMARKS="${QUIB_BENCHMARKS:-ON}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
