#!/usr/bin/env bash
# Sourced by the scripts that run the built quib binary and check its output.
# The sourcing script sets $quib and $check (the word its failures start with).
# Usage: source scripts/check-helpers.sh, then launch ARGUMENT... and the checks
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
  echo "$0 is sourced, not run (--help says how)" >&2
  exit 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/loopback-hosts.sh"
failures=0
fail() { echo "$check: $*" >&2; failures=$((failures + 1)); }

# launch ARGS...: runs quib, leaving stdout, stderr and $status
launch() {
  timeout 120 "$quib" "$@" >stdout 2>stderr
  status=$?
}
expect_status() { [[ $status == "$1" ]] || fail "quib ${*:2} exited $status, not $1 ($(head -c 400 stderr))"; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(head -c 800 "$1")"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 has '$2'"; }
