#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_BUILD_DIR:-$top/build}
# QUIB_BENCHMARKS=OFF leaves the benchmark programs out (CI does; no test runs them).
"$top/scripts/configure.sh" -DQUIB_BENCHMARKS="${QUIB_BENCHMARKS:-ON}"
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
