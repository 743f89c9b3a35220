#!/usr/bin/env bash
# Builds the program and runs its main job: the example script, unattended,
# with its figure written to build/ubiquitin.png
# (quib --script examples/ubiquitin.quib --out build/ubiquitin.png).
# Usage: scripts/run.sh [-h | --help | QUIB_ARGUMENT...]
#   -h, --help  (alone) this help
# Any other arguments go to quib in place of the main job's: build/quib --help
# lists quib's own. The build is ${QUIB_BUILD_DIR:-build/} beside the sources.
set -euo pipefail
if [ $# -eq 1 ]; then
  case $1 in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
fi
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${QUIB_BUILD_DIR:-$top/build}
"$top/scripts/configure.sh"
cmake --build "$build" --parallel "$(nproc)" --target quib
if [ $# -eq 0 ]; then
  set -- --script "$top/examples/ubiquitin.quib" --out "$build/ubiquitin.png"
fi
exec "$build/quib" "$@"
