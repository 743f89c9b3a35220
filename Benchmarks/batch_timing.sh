#!/usr/bin/env bash
# Times the product's main job from outside: the whole process of
# `quib --script` on the example script (1ubq as a cartoon, the
# 1500 × 1125 figure written), with no display. Prints one line with the
# median wall time of 5 runs after a warm-up and the peak resident memory;
# then, when a command is given after the options, the same line for it
# (for example a CPU still of the same size to compare against).
# Usage: batch_timing.sh [BUILD_DIR] [-- COMMAND ARGS...]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
explicit=
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  explicit=$1
  shift
fi
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || { echo "usage: $0 [BUILD_DIR] [-- COMMAND ARGS...] (--help says more)" >&2; exit 2; }
  shift
fi
build=$(realpath -m -- "${explicit:-$here/build-release}")
quib=$(release_benchmark "$build" quib "$explicit")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_DATA_HOME="$work/data"

# measure LABEL COMMAND...: warm-up, then 5 timed runs; "LABEL  median S s  peak M MB"
measure() {
  local label=$1
  shift
  "$@" >/dev/null 2>&1 || { echo "$label: the command failed: $*" >&2; exit 1; }
  local times=() peak=0
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    read -r seconds kilobytes <"$work/time"
    times+=("$seconds")
    ((kilobytes > peak)) && peak=$kilobytes
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 3p)
  printf '%-28s median %s s over 5 runs  peak %d MB\n' "$label" "$median" $((peak / 1024))
}

cd "$work"
measure "quib --script (1ubq)" "$quib" --script "$here/examples/ubiquitin.quib" --out "$work/fig.png"
[ -s "$work/fig.png" ] || { echo "no figure was written" >&2; exit 1; }
if [ $# -gt 0 ]; then measure "$(basename "$1")" "$@"; fi
