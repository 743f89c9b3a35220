#!/usr/bin/env bash
# Sourced by the sanitizer scripts: configures a clang tree at -O1 with line
# tables only, which keeps reports naming file and line and builds in about
# half the time of -O2 -g. Usage: clang_tree BUILD_DIR [cmake options...]
clang_tree() {
  local build=$1
  shift
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DQUIB_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    "$@" >/dev/null
}
