#!/usr/bin/env bash
# Sourced by the sanitizer scripts: configures a clang tree at -O1 with line
# tables only, which keeps reports naming file and line and builds in about
# half the time of -O2 -g; needs $top.
# Usage: source scripts/clang-tree.sh, then clang_tree BUILD_DIR [CMAKE_OPTION...]
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
  echo "$0 is sourced, not run (--help says how)" >&2
  exit 2
fi
clang_tree() {
  local build=$1
  shift
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DQUIB_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    "$@" >/dev/null
}
