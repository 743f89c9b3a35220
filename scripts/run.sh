#!/usr/bin/env bash
# Builds the program and runs its main job: the example script, unattended,
# with its figure written to build/ubiquitin.png. Arguments, when given, go
# to quib instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_BUILD_DIR:-$top/build}
"$top/scripts/configure.sh"
cmake --build "$build" --parallel "$(nproc)" --target quib
if [ $# -eq 0 ]; then
  set -- --script "$top/examples/ubiquitin.quib" --out "$build/ubiquitin.png"
fi
exec "$build/quib" "$@"
