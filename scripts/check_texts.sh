#!/usr/bin/env bash
# Fails when a text the program shows names a design document its users do
# not have: a string literal in Sources/ citing "SOMETHING.md" or a "§"
# section, the escape's hex digits in either case. Comments may cite what
# they like.
# Usage: check_texts.sh SOURCE_DIR
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
found=$(grep -rniE --include='*.cpp' --include='*.hpp' '"[^"]*([A-Z_]+\.md|§|\\u00A7)[^"]*"' "$1/Sources" |
  grep -vE '^[^:]+:[0-9]+:\s*//' || true)
if [[ -n $found ]]; then
  echo "texts that cite design documents:"
  echo "$found"
  exit 1
fi
