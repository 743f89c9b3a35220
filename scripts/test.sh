#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in
# ${QUIB_BUILD_DIR:-build/} beside the sources; QUIB_BENCHMARKS=OFF leaves
# the benchmark programs out.
# Usage: scripts/test.sh
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_BUILD_DIR:-$top/build}
# QUIB_BENCHMARKS=OFF leaves the benchmark programs out (CI does; no test runs them).
"$top/scripts/configure.sh" -DQUIB_BENCHMARKS="${QUIB_BENCHMARKS:-ON}"
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
