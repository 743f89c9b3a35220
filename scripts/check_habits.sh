#!/usr/bin/env bash
# Checks habits of the C++ code that no compiler enforces.
#   pi       (the default) fails when code writes π out by hand (3.14159…,
#            M_PI and its kin) instead of taking it from <numbers>, so every
#            site carries the same value.
#   headers  fails when a header does not open with a line saying what it
#            holds: its first non-blank line after `#pragma once` must be a
#            // comment.
#   parses   fails when text is parsed into statements outside the grammar
#            (Script::parse, Canon::parse, Canon::tryParse) anywhere but at
#            the entries the README lists, as many times as it lists them:
#            what reads the script afterwards reads the statements.
# Usage: check_habits.sh SOURCE_DIR [pi|headers|parses]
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
parses)
  # Each product source's parse calls, counted, against the README's list.
  found=$(cd "$1/Sources" && grep -roE --include='*.cpp' --include='*.hpp' \
    'Script::parse\(|Canon::(parse|tryParse)\(' . | grep -v '^\./QUIBGrammar/' |
    cut -d: -f1 | sed 's|^\./||' | sort | uniq -c | awk '{print $2, $1}')
  listed=$(awk '
      /^The parse calls outside the grammar/ || /parse calls outside the grammar are the places/ { on = 1; next }
      on && /^    [A-Za-z]/ {
        count = 1
        if (match($0, /\([0-9]+\)/)) count = substr($0, RSTART + 1, RLENGTH - 2)
        print $1, count; seen = 1; next
      }
      on && seen && /^[^ ]/ { exit }
    ' "$1/README.md" | sort)
  unlisted=$(comm -23 <(echo "$found") <(echo "$listed"))
  stale=$(comm -13 <(echo "$found") <(echo "$listed"))
  if [[ -n $unlisted || -n $stale ]]; then
    [[ -n $unlisted ]] && { echo "parse calls the README's list of entries does not hold (file, calls):"; echo "$unlisted"; }
    [[ -n $stale ]] && { echo "entries of the README's list with no such calls (file, calls):"; echo "$stale"; }
    exit 1
  fi
  ;;
*)
  echo "unknown check: $mode (pi, headers or parses)" >&2
  exit 2
  ;;
esac
