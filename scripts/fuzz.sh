#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET]   (needs: apt-get install clang libclang-rt-14-dev)
# TARGET: ParseFuzzer (default), or any other program named after a source in
# Fuzz/; scripts/fuzz_all.sh runs all of them side by side.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
target=${2:-ParseFuzzer}
source "$top/scripts/clang-tree.sh"
source "$top/scripts/fuzz-seeds.sh"
# A clang tree of its own, every library instrumented for the fuzzers'
# coverage, which builds only the target asked for.
build=${QUIB_FUZZ_BUILD_DIR:-$top/build-fuzz}
clang_tree "$build" -DQUIB_FUZZ=ON
cmake --build "$build" --target "$target"
corpus=$(mktemp -d)
fuzz_seeds "$target" "$corpus"
cd "$build"
exec "./$target" -max_len="$maxlen" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "$corpus"
