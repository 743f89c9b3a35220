#!/usr/bin/env bash
# Fails when C++ code writes π out by hand (3.14159…, M_PI and its kin)
# instead of taking it from <numbers>, so every site carries the same value.
# Usage: check_habits.sh SOURCE_DIR
set -euo pipefail
found=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.inc' \
  '3\.14159|\bM_(PI|1_PI|2_PI)' "$1/Sources" "$1/Tests" "$1/Benchmarks" || true)
if [[ -n $found ]]; then
  echo "pi written by hand; use std::numbers::pi or std::numbers::pi_v<float>:"
  echo "$found"
  exit 1
fi
