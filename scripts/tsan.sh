#!/usr/bin/env bash
# The threaded suites under ThreadSanitizer, in a clang tree of their own
# (ThreadSanitizer cannot share a process with AddressSanitizer): the core's
# atomic writes, the parallel surface workers, the CPU still and tracer on
# TBB, the window's main actor and recovery writer, and the network layer's
# fetcher, cache and ledger. Only the libraries these suites link are built.
# Usage: scripts/tsan.sh
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_TSAN_BUILD_DIR:-$top/build-tsan}
source "$top/scripts/clang-tree.sh"
clang_tree "$build" -DQUIB_TSAN=ON
suites=(QUIBCoreTests QUIBRenderGeometryTests QUIBRenderTracedTests QUIBThreadedAppTests QUIBDataRemoteTests)
cmake --build "$build" --parallel "$(nproc)" --target "${suites[@]}"
cd "$build"
# TBB and Embree are not instrumented, so the happens-before of their own
# scheduling is invisible; the suppressions name only their libraries' frames.
export TSAN_OPTIONS="halt_on_error=1:exitcode=88:suppressions=$top/scripts/tsan.supp"
status=0
for suite in "${suites[@]}"; do
  echo "---- $suite ----"
  "./$suite" --gtest_brief=1 || status=1
done
exit "$status"
