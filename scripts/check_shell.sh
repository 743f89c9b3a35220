#!/usr/bin/env bash
# Runs the built quib binary in its headless modes with no display, checking
# exact texts, exit codes and the files written.
# Usage: check_shell.sh QUIB_BINARY
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
quib=$(realpath -- "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
source "$(dirname "$0")/loopback-hosts.sh"
failures=0
fail() { echo "shell: $*" >&2; failures=$((failures + 1)); }

# run EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR ARGS...
run() {
  local status=$1 out=$2 err=$3
  shift 3
  timeout 120 "$quib" "$@" >stdout 2>stderr
  local got=$?
  [[ $got == "$status" ]] || fail "quib $* exited $got, not $status"
  [[ $(cat stdout) == "$out" ]] || fail "quib $* printed '$(cat stdout)', not '$out'"
  [[ $(cat stderr) == "$err" ]] || fail "quib $* wrote to stderr '$(cat stderr)', not '$err'"
}
# png_size FILE: "W H"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }

# Scheme and size: exact words, any letter case for the x, default 1100 x 720 points in dark.
while IFS='|' read -r args line pixels; do
  rm -f out.png
  # shellcheck disable=SC2086
  run 0 "wrote out.png  $line" "" --screenshot out.png $args
  [[ -f out.png && $(png_size out.png) == "$pixels" ]] || fail "--screenshot out.png $args wrote $(png_size out.png 2>/dev/null), not $pixels"
done <<'CASES'
|2200×1440  dark|2200 1440
light 1440x900|2880×1800  light|2880 1800
Light|2200×1440  dark|2200 1440
dark 1440X900|2880×1800  dark|2880 1800
dark 1440xx900|2880×1800  dark|2880 1800
CASES

# Not sizes: the message, status 1, and no file.
for size in 1440by900 1440x 0x900 1440×900 1440x900x2; do
  rm -f out.png
  run 1 "" "not a size: '$size'. Give it as WxH in points, e.g. 1440x900, which at scale 2 is the 2880x1800 the App Store asks for." \
    --screenshot out.png dark "$size"
  [[ ! -e out.png ]] || fail "a bad size $size still wrote out.png"
done

# A failed write leaves no file, and what stood at the path untouched.
run 1 "" "cannot write missing/out.png" --screenshot missing/out.png
[[ ! -e missing ]] || fail "a failed write made missing/"
mkdir -p taken/out.png
echo keep >taken/out.png/kept
run 1 "" "cannot write taken/out.png" --screenshot taken/out.png
[[ $(cat taken/out.png/kept) == keep && $(ls -A taken | wc -l) == 1 && $(ls -A taken/out.png | wc -l) == 1 ]] ||
  fail "a failed write over a folder changed it or left a temporary file"

# The store shot wins over the plain one; without the sample anywhere it is refused.
# quib and its window program, alone in a folder; without the window
# program beside it, a window mode says so and ends with status 2.
cp "$quib" ./quib-alone
quib_alone=$work/quib-alone
"$quib_alone" --screenshot lonely.png >stdout 2>stderr
status=$?
[[ $status == 2 && $(cat stderr) == "quib: cannot start the window program $(realpath -- "$work")/quib-window: No such file or directory" ]] ||
  fail "quib without its window program exited $status saying '$(cat stderr)'"
cp "$(dirname "$quib")/quib-window" ./quib-window
mkdir empty
(cd empty && timeout 120 "$quib_alone" --screenshot b.png --storeshot a.png >../stdout 2>../stderr; echo $? >../status)
[[ $(cat status) == 1 ]] || fail "a store shot with no sample exited $(cat status)"
[[ $(cat stderr) == "could not render the figure for the store shot: no bundled structure to draw: looked for fixtures/cif/1ubq.cif in the bundle and beside the working directory" ]] ||
  fail "a store shot with no sample said '$(cat stderr)'"
[[ ! -e empty/a.png && ! -e empty/b.png ]] || fail "a refused store shot wrote a file"

# The store shot beside the bundled sample: both flags write a.png only, dark,
# 1100 x 720 points, and the figure on the canvas is drawn, not the bare ground.
mkdir shot
(cd shot && timeout 300 "$quib" --screenshot b.png --storeshot a.png >../stdout 2>../stderr; echo $? >../status)
[[ $(cat status) == 0 ]] || fail "the store shot exited $(cat status) saying '$(cat stderr)'"
head -n1 stdout | grep -qx 'wrote a.png  2200×1440  dark' || fail "the store shot printed '$(cat stdout)'"
[[ -f shot/a.png && $(png_size shot/a.png) == "2200 1440" ]] || fail "the store shot wrote $(png_size shot/a.png 2>/dev/null), not 2200 1440"
[[ $(ls -A shot) == a.png ]] || fail "the store shot left '$(ls -A shot | tr '\n' ' ')', not a.png alone"
# Colours in the left of the shot, where only the canvas lies (the margin and
# the command bar are right and below).
colours=$(python3 - shot/a.png <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at, idat, width, height = 8, b"", 0, 0
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        channels = {2: 3, 6: 4}[colour]
    elif kind == b"IDAT":
        idat += body
    at += 12 + length
raw, stride = zlib.decompress(idat), width * channels
# The writer filters each row alone (None or Sub), so a row decodes by itself.
def row(y):
    kind, line = raw[y * (stride + 1)], raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
    if kind == 0:
        return line
    if kind != 1:
        sys.exit("row %d has filter %d, not None or Sub" % (y, kind))
    out = bytearray(line)
    for x in range(channels, stride):
        out[x] = (out[x] + out[x - channels]) & 255
    return bytes(out)
seen = set()
for y in range(height // 10, height * 17 // 20, 8):
    line = row(y)
    for x in range(width // 20, width * 3 // 5, 4):
        seen.add(line[x * channels:x * channels + 3])
print(len(seen))
PY
)
[[ ${colours:-0} -gt 1 ]] || fail "the store shot's canvas is blank ($colours colours)"

# The menu bar as built, with the other platform's modifier masks.
timeout 60 "$quib" --dumpmenus >stdout 2>stderr
status=$?
[[ $status == 0 && ! -s stderr ]] || fail "--dumpmenus exited $status saying '$(cat stderr)'"
grep -qx '    Open Structure…  \[1048576:o\]' stdout && fail "Open Structure… is nested too deep"
grep -qx 'File' stdout || fail "--dumpmenus has no File menu"
awk '/^File$/{f=1;next} /^[^ ]/{f=0} f' stdout | grep -qx '  Open Structure…  \[1048576:o\]' ||
  fail "--dumpmenus lacks Open Structure… under File"
grep -qx '  Redo  \[1179648:z\]' stdout || fail "--dumpmenus lacks Redo with Shift and Ctrl"
grep -qx '    Show or Hide Script  \[1572864:i\]' stdout || fail "--dumpmenus lacks Show or Hide Script with Alt and Ctrl"
grep -q 'Mac' stdout && fail "--dumpmenus names the other platform's machine"

# --window: a size that is not whole, and a last --window that is ignored.
run 1 "" "not a size: '1280.5x800'. Give it as WxH in points, e.g. 1440x900." --window 1280.5x800
# The window stays open once resized: only its line is awaited, for as long
# as a loaded machine takes to start it, then the window is closed.
"$quib" --window 1280x800 >stdout 2>stderr &
window=$!
for _ in $(seq 1200); do
  grep -qx 'window    1280x800 points' stdout && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
grep -qx 'window    1280x800 points' stdout || fail "--window 1280x800 printed '$(cat stdout)'"

exit $((failures > 0))
