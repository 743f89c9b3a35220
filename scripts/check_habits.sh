#!/usr/bin/env bash
# Checks habits of the C++ code that no compiler enforces.
#   pi       (the default) fails when code writes π out by hand (3.14159…,
#            M_PI and its kin) instead of taking it from <numbers>, so every
#            site carries the same value.
#   headers  fails when a header does not open with a line saying what it
#            holds: its first non-blank line after `#pragma once` must be a
#            // comment.
# Usage: check_habits.sh SOURCE_DIR [pi|headers]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
mode=${2:-pi}
case $mode in
pi)
  found=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.inc' \
    '3\.14159|\bM_(PI|1_PI|2_PI)' "$1/Sources" "$1/Tests" "$1/Benchmarks" || true)
  if [[ -n $found ]]; then
    echo "pi written by hand; use std::numbers::pi or std::numbers::pi_v<float>:"
    echo "$found"
    exit 1
  fi
  ;;
headers)
  found=$(find "$1/Sources" "$1/Tests" "$1/Benchmarks" -type f \( -name '*.hpp' -o -name '*.h' \) -print0 |
    xargs -0 -r awk '
      FNR == 1 { seen = 0; judged = 0 }
      judged { next }
      /^#pragma once[ \t]*$/ { seen = 1; next }
      seen && NF { if ($0 !~ /^[ \t]*\/\//) print FILENAME; judged = 1 }
    ' | sort)
  if [[ -n $found ]]; then
    echo "headers that do not open with a // line saying what they hold (after #pragma once):"
    echo "$found"
    exit 1
  fi
  ;;
*)
  echo "unknown check: $mode (pi or headers)" >&2
  exit 2
  ;;
esac
