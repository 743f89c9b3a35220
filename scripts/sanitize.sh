#!/usr/bin/env bash
# One clang tree with AddressSanitizer and UndefinedBehaviorSanitizer, every
# library instrumented for the fuzzers' coverage too, so that one build serves
# the sanitized suites and scripts/fuzz_all.sh: builds every module, its
# tests, quib and every libFuzzer target, then runs the whole suite under
# both sanitizers. A sanitizer's report ends quib with its own status, which
# no case expects, so any report fails the run.
# The renderer's own test programs are left out unless QUIB_SANITIZE_ALL=1:
# they are the slowest to build here, and the batch checks drive the renderer
# through quib under both sanitizers all the same.
# Usage: scripts/sanitize.sh [--build-only]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_SANITIZE_BUILD_DIR:-$top/build-sanitize}
source "$top/scripts/clang-tree.sh"
render_tests=OFF
[[ ${QUIB_SANITIZE_ALL:-0} == 1 ]] && render_tests=ON
clang_tree "$build" -DQUIB_SANITIZE=ON -DQUIB_FUZZ=ON -DQUIB_RENDER_TESTS=$render_tests -DQUIB_TEST_FLAGS="-O0 -gline-tables-only"
cmake --build "$build" --parallel "$(nproc)"
[[ ${1:-} == --build-only ]] && exit 0
cd "$build"
# quib ends through _Exit, so there is no exit for a leak check to run at.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87
# The checks that read sources or archives run no module code; the normal
# tree runs them. The in-process batch-figure suites draw full-size figures,
# which take minutes each under the sanitizers: the batch and shell cases
# drive the same figure code through quib itself, so CI leaves those suites
# to the normal tree. QUIB_SANITIZE_ALL=1 runs them here too.
# The interaction harness drives the real window for minutes; its code runs
# sanitized in the widget suites, and the normal tree runs the harness whole.
skip='Layering|AllHeaders|TextsCiteNoDesignDocuments|ScriptsAnswerHelp|PiFromNumbers|HeadersSayWhatTheyHold|InteractionHarness'
[[ ${QUIB_SANITIZE_ALL:-0} == 1 ]] || skip+='|BatchRunTest\..*|BatchVectorFigureTest\..*|VectorAgainstRasterTest\..*'
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -E "^($skip)\$"
