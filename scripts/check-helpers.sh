#!/usr/bin/env bash
# Sourced by the scripts that run the built quib binary and check its output.
# The sourcing script sets $quib and $check (the word its failures start with).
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
