#!/usr/bin/env bash
# Runs the built quib binary's batch figure and launch options with no
# display, checking exact texts, exit codes and the files written.
# Usage: check_batch.sh QUIB_BINARY [figure|vectors|writes|races|launch]  (every part when not named)
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quib=$(realpath -- "$1")
part=${2:-all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
check=batch
source "$here/check-helpers.sh"
# png_size FILE: "W H"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'; }
# inked FILE: how many pixels are not white (8-bit RGBA, no interlace).
inked() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, width, height = 8, b"", 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height = struct.unpack(">II", body[:8])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
stride, prev, count = width * 4, bytearray(width * 4), 0
for row in range(height):
    kind = raw[row * (stride + 1)]
    line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    count += sum(1 for x in range(0, stride, 4) if min(line[x:x + 3]) < 250)
    prev = line
print(count)
PY
}

printf '# c\nload 1ubq\nshow the protein as cartoon without shadows\n' >s.quib
if [[ $part != launch ]]; then
# The figure: statements reported, the summary, geometry, the file, status 0.
launch --script s.quib --out fig.png
  if [[ $part == all || $part == figure ]]; then
  expect_status 0 --script s.quib --out fig.png
  grep -qE '^applied  show the protein as cartoon without shadows  [1-9][0-9]*$' stdout || fail "no applied line: $(cat stdout)"
  has stdout "           line: "
  has stdout "script    0 statement(s) changed nothing and said nothing"
  grep -qE '^geometry atoms=[1-9][0-9]* visible=[0-9]+ ribbon=[1-9][0-9]* colours=[0-9]+ composed=0$' stdout ||
    fail "no geometry line: $(cat stdout)"
  has stdout "figure    wrote fig.png"
  [[ -f fig.png && $(png_size fig.png) == "1500 1125" ]] || fail "fig.png is $(png_size fig.png 2>/dev/null), not 1500 1125"
  (($(inked fig.png) > 10000)) || fail "fig.png is blank"
  grep -qaF "quib:script" fig.png && grep -qaF "show the protein as cartoon" fig.png || fail "fig.png lacks its script"
  [[ ! -e "$XDG_DATA_HOME/QUIB/recovered.quib" ]] || fail "the batch run wrote a recovery copy"

  fi

  # The vector figures are a part of their own, so they run beside the raster cases.
  if [[ $part == all || $part == vectors ]]; then
  # Vector figures: the cartoon as polygons over the atoms' raster, the
  # provenance in the SVG's metadata and the PDF's document information.
  printf '# c\nload 1ubq\nshow the protein as cartoon\nexport the figure as svg\n' >svg.quib
  launch --script svg.quib --out fig.svg
  expect_status 0 --script svg.quib --out fig.svg
  has stdout "figure    wrote fig.svg"
  grep -qE '^figure    Wrote [1-9][0-9]* cartoon facets' stdout || fail "no facets line: $(cat stdout)"
  head -c 200 fig.svg | grep -qF '<svg xmlns="http://www.w3.org/2000/svg"' || fail "fig.svg is no SVG"
  (($(grep -c '^<polygon ' fig.svg) > 1000)) || fail "fig.svg has $(grep -c '^<polygon ' fig.svg) polygons"
  [[ $(grep -c '^<quib:entry key=' fig.svg) == 5 ]] || fail "fig.svg lacks its five provenance entries"
  grep -qF 'export the figure as svg' fig.svg || fail "fig.svg lacks its script"
  tail -n1 fig.svg | grep -qxF '</svg>' || fail "fig.svg is not whole"
  printf '# c\nload 1ubq\nshow the protein as cartoon with hatching\n' >pdf.quib
  launch --script pdf.quib --out fig.pdf
  expect_status 0 --script pdf.quib --out fig.pdf
  has stdout "figure    wrote fig.pdf"
  has stdout "figure    hatching not applied: PDF carries vector paths and a screen-space pass has none. Export to .png for it."
  [[ $(head -c 5 fig.pdf) == %PDF- ]] || fail "fig.pdf is no PDF"
  if command -v pdfinfo >/dev/null; then
    pdfinfo fig.pdf >info 2>&1
    grep -qE '^Creator: +QUIB$' info || fail "fig.pdf's creator: $(cat info)"
    grep -qE '^Keywords: +# quib ' info && grep -qxF 'load 1ubq' info &&
      grep -qxF 'show the protein as cartoon with hatching' info ||
      fail "fig.pdf's keywords are not its script: $(cat info)"
  fi
  launch --script svg.quib --out missing/fig.svg
  expect_status 2 --script svg.quib --out missing/fig.svg
  [[ $(tail -n1 stderr) == "figure    could not write missing/fig.svg: No such file or directory" ]] ||
    fail "--out missing/fig.svg: '$(cat stderr)'"
  ls -A . | grep -q '\.tmp' && fail "a vector figure left a temporary: $(ls -A)"
  fi

  if [[ $part == all || $part == figure ]]; then
  # The style sheet the menus name ships beside the program: found from a
  # folder that has no styles of its own.
  printf 'load 1ubq\nuse the press style\n' >press.quib
  launch --script press.quib
  expect_status 0 --script press.quib
  has stdout "applied  use the press style"
  lacks stdout "No style sheet"
  fi

  if [[ $part == all || $part == writes ]]; then
  # A figure that cannot be written: the write and its cause, status 2, no
  # temporary, and the figure written before intact.
  cp fig.png earlier.png
  mkdir -p out/taken.png
  while IFS='|' read -r target cause limit; do
    if [[ -n $limit ]]; then
      (ulimit -f "$limit"; timeout 120 "$quib" --script s.quib --out "$target" >stdout 2>stderr)
      status=$?
    else
      launch --script s.quib --out "$target"
    fi
    expect_status 2 --script s.quib --out "$target"
    [[ $(tail -n1 stderr) == "figure    could not write $target: $cause" ]] || fail "--out $target: '$(cat stderr)'"
    lacks stdout "figure    wrote"
  done <<'CASES'
missing/fig.png|No such file or directory|
out/taken.png|Is a directory|
fig.png|File too large|40
CASES
  cmp -s fig.png earlier.png || fail "a failed write changed the figure written before"
  ls -A . out | grep -q '\.tmp' && fail "a failed write left a temporary: $(ls -A . out)"

  # A temporary left by a run killed while writing goes with the next write.
  printf 'half a figure' >.fig.png.tmp4242
  launch --script s.quib --out fig.png
  expect_status 0 --script s.quib --out fig.png "(after a killed run)"
  [[ ! -e .fig.png.tmp4242 ]] || fail "the stale temporary of a killed run was kept"
  fi

  # The racing runs are a part of their own, so the two halves of the
  # writing cases run side by side.
  if [[ $part == all || $part == races ]]; then
  # Two runs on one figure: each that says it wrote leaves a whole figure, and one is always there.
  for k in 1 2 3; do
    rm -f race.png
    timeout 120 "$quib" --script s.quib --out race.png >race1 2>&1 &
    first=$!
    timeout 120 "$quib" --script s.quib --out race.png >race2 2>&1
    second=$?
    wait "$first"
    [[ $? == 0 && $second == 0 ]] || fail "two runs on one figure: $(cat race1 race2)"
    grep -qF "figure    wrote race.png" race1 && grep -qF "figure    wrote race.png" race2 || fail "a racing run did not write: $(cat race1 race2)"
    [[ -f race.png && $(png_size race.png) == "1500 1125" ]] && grep -qaF "quib:script" race.png ||
      fail "two runs on one figure left $(ls -l race.png 2>&1)"
  done
  ls -A | grep -q '\.tmp' && fail "racing runs left a temporary: $(ls -A)"

  # Qt's platform variable set but empty chooses nothing: the run goes on.
  QT_QPA_PLATFORM='' timeout 120 "$quib" --script s.quib --out empty-platform.png >stdout 2>stderr
  status=$?
  expect_status 0 --script s.quib "(QT_QPA_PLATFORM empty)"
  [[ -s empty-platform.png ]] || fail "an empty QT_QPA_PLATFORM wrote no figure"
  fi

  if [[ $part == all || $part == figure ]]; then
  # A plain figure is drawn on the CPU and needs no GL context: a driver
  # older than 4.5 does not stop it. A transparent one draws through GL, so
  # there it is the device's error in words, status 2, and no file.
  MESA_GL_VERSION_OVERRIDE=3.3 launch --script s.quib --out capped.png
  expect_status 0 --script s.quib --out capped.png "(capped driver, plain)"
  [[ -s capped.png ]] || fail "capped driver: no PNG written: $(cat stderr)"
  printf 'load 1ubq\nshow the protein as surface, 50%% transparent\n' >veiled.quib
  MESA_GL_VERSION_OVERRIDE=3.3 launch --script veiled.quib --out veiled.png
  expect_status 2 --script veiled.quib --out veiled.png "(capped driver, transparent)"
  grep -qE '^figure    could not render: .+' stderr || fail "capped driver: $(cat stderr)"
  [[ ! -e veiled.png ]] || fail "veiled.png was written"
  fi

fi

if [[ $part == all || $part == launch ]]; then
# A statement with nothing loaded is recorded, changes nothing yet, draws nothing.
printf 'show the protein as cartoon\n' >only.quib
launch --script only.quib
expect_status 0 --script only.quib
has stdout "recorded show the protein as cartoon"
has stdout "changed nothing yet"
lacks stdout "geometry"
launch --script only.quib --out only.png
expect_status 2 --script only.quib --out only.png
has stderr "figure    could not render: no structure is loaded, or the renderer refused the scene"
[[ ! -e only.png ]] || fail "only.png was written"

# Unreadable and non-UTF-8 scripts, the latter naming the first bad byte.
printf 'show the prot\xe9in\n' >latin1.quib
declare -A unread=([missing.quib]="cannot read missing.quib"
  [latin1.quib]="cannot read latin1.quib: it is not UTF-8 text (byte 0xe9 at offset 13, on line 1, is not UTF-8)")
for file in missing.quib latin1.quib; do
  launch --script "$file"
  expect_status 2 --script "$file"
  [[ $(cat stderr) == "${unread[$file]}" && ! -s stdout ]] || fail "$file: '$(cat stdout)' '$(cat stderr)'"
done

# Said, said, refused: status 0, and 2 once a figure is asked for with nothing to draw.
printf 'undo\nload 12345\nfrobnicate the widget\n' >mixed.quib
launch --script mixed.quib
expect_status 0 --script mixed.quib
[[ $(grep -E '^[a-z]+ +' stdout | grep -vE '^(script|geometry) ' | cut -c1-9 | tr -d ' ' | paste -sd,) == "said,said,refused" ]] ||
  fail "mixed outcomes: $(cat stdout)"
launch --script mixed.quib --out mixed.png
expect_status 2 --script mixed.quib --out mixed.png

# A load from the network fails before the next line runs, and says why.
# The archive is a closed loopback port, so the run reaches no public host.
printf 'load 2xyz\nshow the protein as cartoon\n' >fetch.quib
launch --script fetch.quib
expect_status 0 --script fetch.quib
has stdout "2XYZ is not on this computer; fetching it. / 2XYZ could not be fetched. / RCSB PDB could not supply 2XYZ: "
has stdout "\`load 2xyz\` did not load, so its line is not in the script."

# Launch options.
launch --open 1ubq --out f.png
expect_status 0 --open 1ubq --out f.png
has stdout "figure    wrote f.png"
launch --out alone.png
expect_status 2 --out alone.png
launch --chrome script
expect_status 0 --chrome script
has stdout "chrome    after   script=false sequence=true contextBar=true"
launch --chrome Script
expect_status 2 --chrome Script
has stdout "chrome    unknown toggle Script"
launch --say "show water" --menu "no such item"
expect_status 2 --menu "no such item"
[[ $(cat stderr) == "menu      no item called no such item" ]] || fail "--menu: '$(cat stderr)'"
# The command line's own answers, with no display and at once.
for option in --help -h; do
  launch "$option"
  expect_status 0 "$option"
  has stdout "Usage: quib"
  has stdout "quib --script FILE --out FIG.png"
  has stdout "scripts/test.sh"
  has stdout "scripts/run.sh"
  [[ ! -s stderr ]] || fail "$option wrote to stderr: $(cat stderr)"
done
# Every option the README names is in the help: those a code span starts
# with, and those after `quib` in a span that runs it.
launch --help
mapfile -t documented < <(tr '\n' ' ' <"$here/../README.md" | grep -oE '`[^`]+`' | tr -d '`' |
  sed -nE 's/^(--[a-z][a-z-]*).*/\1/p; s/^(.*[ /])?quib (.*)/ \2/p' | grep -oE -- '(^| )--[a-z][a-z-]*' | tr -d ' ' |
  sort -u)
((${#documented[@]} > 0)) || fail "found no option in README.md"
for option in "${documented[@]}"; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" stdout || fail "--help leaves out $option, which README.md names"
done
launch --version
expect_status 0 --version
grep -qxE 'QUIB [0-9]+(\.[0-9]+)+' stdout || fail "--version printed '$(cat stdout)'"
# They start no device and wait for nothing: a hang shows as the time limit's status.
for option in --help -h --version; do
  timeout 10 "$quib" "$option" >/dev/null 2>&1
  answered=$?
  ((answered == 0)) || fail "$option did not answer within 10 s (status $answered)"
done
# A window nobody could see is refused in words, with the headless way to a figure.
for args in "" "s.quib" "--open 1ubq"; do
  # shellcheck disable=SC2086
  launch $args
  expect_status 2 "$args" "(no display)"
  has stderr "a window needs a display"
  has stderr "quib --script FILE --out FIG.png"
done
# Where the display named does not answer, or Qt's platform draws no window,
# a script still makes its figure, with a note saying why, and Qt is never
# loaded (the loader's own record of every library it maps, dlopen's too).
for setting in "DISPLAY=:987|DISPLAY=:987 names no display that answers" \
  "QT_QPA_PLATFORM=offscreen|QT_QPA_PLATFORM=offscreen names no display"; do
  variable=${setting%%|*}
  rm -f fallback.png loaded.*
  env "$variable" LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded" timeout 120 "$quib" --script s.quib --out fallback.png \
    >stdout 2>stderr
  status=$?
  expect_status 0 --script s.quib --out fallback.png "($variable)"
  has stderr "quib: ${setting#*|}, so the script runs without the window."
  has stdout "figure    wrote fallback.png"
  [[ -f fallback.png && $(png_size fallback.png) == "1500 1125" ]] || fail "$variable: no whole figure"
  grep -q 'libQt6' loaded.* && fail "$variable: the script run loaded Qt"
done
# There a window is refused in words, and a screenshot is drawn on Qt's
# offscreen platform by the window program (which the same record shows loaded).
DISPLAY=:987 launch s.quib
expect_status 2 s.quib "(DISPLAY=:987)"
has stderr "quib: a window needs a display, and DISPLAY=:987 names no display that answers."
rm -f loaded.*
DISPLAY=:987 LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loaded" timeout 120 "$quib" --screenshot shot.png >stdout 2>stderr
status=$?
expect_status 0 --screenshot shot.png "(DISPLAY=:987)"
[[ -f shot.png && $(png_size shot.png) == "2200 1440" ]] || fail "DISPLAY=:987: no screenshot"
grep -q 'libQt6Widgets' loaded.* || fail "the screenshot's record shows no Qt: the check above proves nothing"
rm -f loaded.*

launch --frametest 3
expect_status 1 --frametest 3
has stdout "NO STRUCTURE LOADED"
[[ ! -e "$XDG_DATA_HOME/QUIB/recovered.quib" ]] || fail "a launch option wrote a recovery copy"

fi

((failures == 0)) || exit 1
echo "batch: all checks passed"
