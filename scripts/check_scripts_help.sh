#!/usr/bin/env bash
# Fails when a script in Benchmarks/ or scripts/ does not answer -h and
# --help with its own usage: it must end with status 0, print its help on
# standard output and nothing on standard error, name itself, and neither
# print another program's help nor start one of the tools it drives. Each
# runs with no display, in an empty folder, with no network where the
# system lets a process have a network of its own, and with stubs in place
# of cmake, ctest, ninja, apt-get, Xvfb and xvfb-run that only record that
# they ran.
# Usage: check_scripts_help.sh SOURCE_DIR
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
src=$(realpath -- "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs" "$work/run"
for tool in cmake ctest ninja apt-get Xvfb xvfb-run; do
  printf '#!/bin/sh\necho "%s" >>"%s/ran"\nexit 97\n' "$tool" "$work" >"$work/stubs/$tool"
  chmod +x "$work/stubs/$tool"
done
isolated=()
unshare -rn true 2>/dev/null && isolated=(unshare -rn)

failures=0
fail() { echo "help: $*" >&2; failures=$((failures + 1)); }
checked=0
for script in "$src"/Benchmarks/*.sh "$src"/Benchmarks/*.py "$src"/scripts/*.sh "$src"/scripts/*.py; do
  [ -f "$script" ] || continue
  name=${script#"$src"/}
  case $script in
  *.py) command=(python3 "$script") ;;
  *) if [ -x "$script" ]; then command=("$script"); else command=(bash "$script"); fi ;;
  esac
  for flag in -h --help; do
    rm -f "$work/ran"
    (cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/stubs:$PATH" \
      timeout 60 "${isolated[@]}" "${command[@]}" "$flag" >"$work/out" 2>"$work/err")
    status=$?
    faults=()
    ((status == 0)) || faults+=("exited $status")
    [ -s "$work/out" ] || faults+=("printed nothing")
    [ -s "$work/err" ] && faults+=("wrote to standard error")
    grep -qF -- "$(basename "$script")" "$work/out" || faults+=("does not name itself")
    # realpath's, cmake's or any coreutils program's own help.
    grep -qE "^Usage: (realpath|cmake|sed|gzip|timeout|env)\b|^  cmake \[options\]|Try '[a-z]+ --help'" \
      "$work/out" "$work/err" && faults+=("printed another program's help")
    [ -s "$work/ran" ] && faults+=("started $(sort -u "$work/ran" | tr '\n' ' ')")
    if [ ${#faults[@]} -gt 0 ]; then
      fail "$name $flag: $(IFS=';'; echo "${faults[*]}" | sed 's/;/; /g') (out: $(head -c 200 "$work/out" | tr '\n' ' ')) (err: $(head -c 200 "$work/err" | tr '\n' ' '))"
    fi
  done
  checked=$((checked + 1))
done
((checked > 0)) || fail "no scripts under $src"
((failures == 0)) || exit 1
echo "help: $checked scripts answer -h and --help with their own usage"
