#!/usr/bin/env bash
# Times long scripts from outside, each one `quib --script` process with no
# display writing its 1500 x 1125 figure of 1UBQ: `load` and then N lines of
# `colour residue k in red` (k running over the 76 residues), for N of
# 1,000, 2,000, 4,000, 8,000 and 100,000, and the same 100,000 lines as a
# PyMOL script (`color red, resi k`), translated first. Each line gives the
# wall time of one run, the time per statement line over the 1,000-line
# script's fixed part (the structure, the figure), and the peak resident
# memory. Then a script of one 30 MB word: its peak memory, what it wrote to
# standard output and its status.
#
# Aims, checked at the end (exit 1 when one is missed):
#   - 100,000 lines, .quib or PyMOL, in under 10 s each;
#   - the time a line flat: lines 8,001 to 100,000 cost at most 2 x what lines
#     1,001 to 8,000 cost each (the 1,000-line script is mostly its fixed part);
#   - the 30 MB word refused in under 2 s, under 512 MB resident, with under
#     10 kB on standard output and status 0.
# The window opening such a script is timed by build/ScriptLinesBenchmark.
# Usage: script_lines_timing.sh [BUILD_DIR]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
quib_benchmark_setup "${1:-}"
structure="$here/Tests/fixtures/mmcif/1ubq.cif"

# colouring N: the .quib script of N colour lines.
colouring() {
  { printf 'load "%s"\n' "$structure"; awk -v n="$1" 'BEGIN { for (k = 0; k < n; k++) printf "colour residue %d in red\n", k % 76 + 1 }'; } >"colour$1.quib"
}

# once SCRIPT: one run; sets $seconds and $peak (MB).
once() {
  /usr/bin/time -f '%e %M' -o time "$quib" --script "$1" --out fig.png >out 2>&1 ||
    { echo "$1: quib failed: $(tail -3 out)" >&2; exit 1; }
  local kilobytes
  read -r seconds kilobytes <time
  peak=$((kilobytes / 1024))
}

# The fixed part, from a script with no colour lines.
colouring 0
once colour0.quib
fixed=$seconds
printf '%-28s %7s s  peak %5d MB\n' "load and figure alone" "$fixed" "$peak"

declare -A took
for lines in 1000 2000 4000 8000 100000; do
  colouring "$lines"
  once "colour$lines.quib"
  took[$lines]=$seconds
  perLine=$(awk -v t="$seconds" -v f="$fixed" -v n="$lines" 'BEGIN { printf "%.1f", (t - f) / n * 1e6 }')
  printf '%-28s %7s s  %7s us a line  peak %5d MB\n' "$lines lines" "$seconds" "$perLine" "$peak"
done

{ printf 'load %s\n' "$structure"; awk 'BEGIN { for (k = 0; k < 100000; k++) printf "color red, resi %d\n", k % 76 + 1 }'; } >colour.pml
once colour.pml
pymol=$seconds
printf '%-28s %7s s  peak %5d MB\n' "100000 lines of PyMOL" "$seconds" "$peak"

head -c 31457280 /dev/zero | tr '\0' 'w' >word.quib
/usr/bin/time -f '%e %M' -o time "$quib" --script word.quib >out 2>&1 && status=0 || status=$?
read -r wordSeconds kilobytes <time
wordPeak=$((kilobytes / 1024))
wrote=$(stat -c %s out)
printf '%-28s %7s s  peak %5d MB  %d bytes written  status %d\n' "one 30 MB word" "$wordSeconds" "$wordPeak" "$wrote" "$status"

missed=0
early=$(awk -v a="${took[1000]}" -v b="${took[8000]}" 'BEGIN { printf "%.1f", (b - a) / 7000 * 1e6 }')
late=$(awk -v a="${took[8000]}" -v b="${took[100000]}" 'BEGIN { printf "%.1f", (b - a) / 92000 * 1e6 }')
ratio=$(awk -v a="$early" -v b="$late" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 99) }')
echo "100,000 lines: ${took[100000]} s, as PyMOL ${pymol} s (aim: under 10 s each)"
echo "a line: ${early} us from 1,001 to 8,000, ${late} us from 8,001 to 100,000: ${ratio} x (aim: at most 2 x)"
awk -v t="${took[100000]}" -v p="$pymol" -v r="$ratio" 'BEGIN { exit !(t < 10 && p < 10 && r <= 2) }' || missed=1
echo "one 30 MB word: ${wordSeconds} s, ${wordPeak} MB, ${wrote} bytes out, status ${status} (aim: under 2 s, 512 MB, 10 kB, status 0)"
awk -v t="$wordSeconds" -v m="$wordPeak" -v w="$wrote" -v s="$status" 'BEGIN { exit !(t < 2 && m < 512 && w < 10240 && s == 0) }' ||
  missed=1
exit "$missed"
