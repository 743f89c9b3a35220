#!/usr/bin/env bash
# Configures the build tree the one way both README commands build it, so
# either may run first without the other compiling everything again.
# Usage: configure.sh [-h|--help] [CMAKE_ARGUMENT...]
# The tree is ${QUIB_BUILD_DIR:-build/} beside the sources.
set -euo pipefail
case "${1:-}" in
-h | --help)
  sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"
  exit 0
  ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUIB_BUILD_DIR:-$top/build}
# Debug information at -g1 (functions and line tables, enough for a
# backtrace) compiles about a quarter faster than -g and links far less.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" "$@" >/dev/null
