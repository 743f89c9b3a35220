#!/usr/bin/env bash
# Times QUIB's batch figures against PyMOL's ray-traced ones, whole process
# against whole process: `quib --script S.quib --out F.png` with no display
# beside `python3 -m pymol -cq S.pml`, both writing 1500 x 1125 PNGs.
#
# Figures (names for -f); "-plain" is `without shadows` against ray_shadows 0,
# the others QUIB's default (traced) look against ray_shadows 1:
#   1ubq-cartoon[-plain]  1ubq as a cartoon, rainbow, waters as small spheres
#   1crn-sticks[-plain]   1crn as sticks
#   1ubq-surface[-plain]  1ubq as a surface
#   4hhb-chains[-plain]   4hhb as a cartoon coloured by chain, hemes as sticks
#   6zu5-spheres[-plain]  the 6ZU5 ribosome, every atom a sphere
#   6zu5-cartoon[-plain]  its proteins as cartoons, its RNA as QUIB leaves it (spheres)
#   1f2n-assembly-plain   the 1F2N capsid's 60 assembly copies as cartoons
#                         (plain only: QUIB draws no shadows on an assembly)
# and, for QUIB alone:
#   load                  `load 1ubq` with no style line (the opening look)
#   1ubq-vector           the 1ubq-cartoon script written as SVG and PDF, each
#                         against QUIB's own PNG of it
#
# PyMOL draws the same look: the representation, waters as spheres scaled
# 0.25 in grey80, rainbow by residue (spectrum) or util.cbc by chain, orient,
# a white background. Its assembly is built by `set assembly, 1` before the
# load. Each pair runs QUIB and PyMOL back to back, the first of the two
# alternating from pair to pair, under /usr/bin/time (wall, user + system
# processor time, peak resident memory); each pair line gives the load
# average at its start, as the machine may be shared. Every QUIB run is
# checked to have applied each of its lines and to have path traced exactly
# when its look asks for shadows.
#
# With --cores N both programs run under `taskset` on the first N of the
# processors this script may use, as on an N-core machine: QUIB's workers
# follow the processors it is given, and PyMOL, which counts every
# processor of the machine, is told `set max_threads, N`.
#
# At the end: per figure the medians of the pair ratios (QUIB / PyMOL) and of
# the values, and the aims (exit 1 when one is missed), judged on those
# medians; a figure picked whose fixture is missing misses its aims:
#   - default look wall <= 1.0 x PyMOL ray_shadows 1 on 1ubq-cartoon,
#     1crn-sticks, 1ubq-surface and 4hhb-chains; on 6zu5-spheres <= 1.0 x
#     on 4 cores or fewer, else <= 0.6 x;
#   - without shadows <= 0.5 x ray_shadows 0 on the -plain of those five;
#   - processor time on every traced figure <= 1.2 x on 4 cores or fewer,
#     else <= 1.0 x; <= 2 x on every other figure;
#   - peak memory <= 1.5 x on every figure; <= 1.0 x on
#     6zu5-cartoon[-plain], and <= 150 MB on every figure of 1ubq;
#   - SVG and PDF no slower than the PNG.
# Measured on build-release against PyMOL 2.5.0, 5 pairs, a machine loaded
# 18 to 80 on 15 processors by other builds (wall / processor / memory
# ratios): 1ubq-cartoon 2.44 / 4.79 / 2.67 (259 MB), plain 1.35 / 1.99 / 2.28;
# 1crn-sticks 2.73 / 6.47 / 3.59; 1ubq-surface 2.07 / 6.90 / 2.31;
# 4hhb-chains 2.04 / 3.32 / 1.38; 6zu5-spheres 2.82 / 3.29 / 3.44, plain
# 0.25 / 0.19 / 1.16; 6zu5-cartoon 0.52 / 0.56 / 0.64; the capsid 0.02 /
# 0.02 / 0.08; SVG 0.53 and PDF 0.80 of the PNG's wall time.
# After the batch figure started without the window or GL, its still took
# its later samples only at edges, and the traced figure became 20 denoised
# samples with its edges traced to 64 (same machine, loaded 9 to 15):
# 1ubq-cartoon 0.95 / 2.34 / 1.07 (104 MB), plain 0.43 / 0.83 / 1.18 (93 MB);
# 1crn-sticks 1.14 / 3.16 / 1.43, plain 0.65 / 1.63 / 1.42 (0.50 / 0.89 /
# 1.40 once the still's Embree scene was built at medium quality); 1ubq-surface
# 1.01 / 3.48 / 0.95, plain 0.35 / 0.85 / 1.12; 4hhb-chains 1.00 / 1.68 /
# 0.59, plain 0.28 / 0.37 / 0.64; 6zu5-spheres 2.42 / 4.35 / 3.70, plain
# 0.26 / 0.29 / 0.73; 6zu5-cartoon 0.75 / 0.83 / 0.75, plain 0.16 / 0.10 /
# 0.69; the capsid 0.03 / 0.03 / 0.05; SVG 0.44–0.52 and PDF 0.86–1.02 of
# the PNG's wall time.
# After sticks were met four packet lanes at a time, sample directions made
# without square roots or library sines, and spheres-only scenes traced as
# Embree's own spheres (5 pairs, the machine otherwise idle, its load
# average 8 to 14 from the runs themselves): 1ubq-cartoon 0.96 / 2.32 /
# 1.07, 1crn-sticks 0.98 / 2.31 / 1.42, 1ubq-surface 0.99 / 3.17 / 0.96,
# 4hhb-chains 0.93 / 1.52 / 0.58, 6zu5-spheres 1.04 / 1.97 / 0.74; the plain
# looks 0.25-0.50 / 0.27-0.87; SVG 0.49 and PDF 0.98 of the PNG's wall time.
# After the traced figure left its pick and depth pictures undrawn unless a
# pen pass reads them, and its samples away from edges shared each pixel's
# eye ray, hit and shading (16 samples, the edges traced again to 64), the
# vector figure's atoms in front found from its still's first sample and its
# PDF raster cut to the box of its drawn pixels (5 pairs, load average 9 to
# 13 on the shared machine): 1ubq-cartoon 0.74 / 1.68 / 0.85 (82 MB),
# 1crn-sticks 0.93 / 1.99 / 1.14, 1ubq-surface 0.81 / 2.40 / 0.76,
# 4hhb-chains 0.88 / 1.40 / 0.42, 6zu5-spheres 1.15 / 2.15 / 0.56,
# 6zu5-cartoon 0.79 / 0.85 / 0.46; the plain looks 0.17-0.44 / 0.10-0.86;
# SVG 0.40 and PDF 0.92 of the PNG's wall time.
# The same code on the machine otherwise idle (5 pairs, load average 2 to 12
# from the runs themselves): 1ubq-cartoon 0.79 / 1.79 / 0.85 (82 MB),
# 1crn-sticks 0.87 / 2.04 / 1.14, 1ubq-surface 0.80 / 2.42 / 0.76,
# 4hhb-chains 0.92 / 1.46 / 0.42, 6zu5-spheres 1.14 / 2.12 / 0.56,
# 6zu5-cartoon 0.75 / 0.82 / 0.46; the plain looks 0.25-0.45 / 0.10-0.90; SVG
# 0.42 and PDF 1.03 of the PNG's wall time. Once the PDF's raster went in as
# images of the boxes of its drawn pixels rather than one over most of the
# page (load 1): PDF 0.77 of the PNG (0.32 -> 0.26 s, 109 -> 99 MB), SVG 0.41.
# After a traced still's edges were found from a pass of its eye hits first,
# so edge pixels take only their own samples (5 pairs, load 5 to 14):
# 1ubq-cartoon 0.80 / 1.84 / 0.87 (84 MB), 1crn-sticks 0.87 / 2.01 / 1.17,
# 1ubq-surface 0.82 / 2.52 / 0.77, 4hhb-chains 0.89 / 1.37 / 0.43,
# 6zu5-spheres 1.04 / 1.98 / 0.57, 6zu5-cartoon 0.76 / 0.76 / 0.46; the plain
# looks 0.16-0.44 / 0.09-0.93; SVG 0.41 and PDF 0.76 of the PNG. Once bonds
# were met eight rays at a time (7 pairs, load 7 to 11): 1crn-sticks 0.89 /
# 1.93 / 1.17, 6zu5-spheres 1.02 / 1.87 / 0.57. Once a still found where its
# primitives project once for all its bands and passes, and turned its
# bounces inline (5 pairs, load 5 to 14; the same pixels): 1ubq-cartoon 0.73 /
# 1.64 / 0.88, 1crn-sticks 0.83 / 1.80 / 1.17, 1ubq-surface 0.75 / 2.32 /
# 0.77, 4hhb-chains 0.82 / 1.31 / 0.44, 6zu5-spheres 1.01 / 1.82 / 0.57,
# 6zu5-cartoon 0.62 / 0.69 / 0.46; the plain looks 0.17-0.47 / 0.10-0.93;
# SVG 0.43 and PDF 0.81 of the PNG.
# With --cores, 3 pairs, the machine shared with other builds (load 22 to
# 80, so the walls say little; QUIB's processor seconds beside the
# ratios), before -> after every pixel took the samples sharing its centre
# hit and an edge's own samples traced on only off its centre surface:
# 4 cores: 1ubq-cartoon 1.76 -> 1.36 (3.34 -> 2.90 s), 1crn-sticks 1.74 ->
# 1.58 (3.65 -> 3.56 s), 1ubq-surface 2.07 -> 2.06 (8.26 -> 6.30 s, PyMOL's
# own 3.99 -> 2.95 s), 4hhb-chains 1.25 -> 0.95 (18.4 -> 14.0 s),
# 6zu5-spheres 1.80 -> 1.08 (51.7 -> 32.0 s); 15 cores: 1ubq-cartoon 1.52
# -> 1.26 (3.60 -> 3.38 s), 1crn-sticks 1.70 -> 1.30 (4.82 -> 3.72 s),
# 1ubq-surface 2.12 -> 1.98 (8.79 -> 7.24 s), 4hhb-chains 1.22 -> 0.97
# (20.0 -> 16.7 s), 6zu5-spheres 1.75 -> 1.16 (54.8 -> 36.0 s).
# Once a still with edges took its guides from the samples sharing each
# pixel's centre hit, with the whole tree built at -O3 (the same pixels; 3
# pairs, the machine shared with other builds, load 18 to 48, so the walls
# say little), processor ratios: 4 cores 1ubq-cartoon 1.14, 1crn-sticks
# 1.39, 1ubq-surface 1.50, 4hhb-chains 1.02, 6zu5-spheres 1.20 (walls 0.83,
# 1.01, 0.92, 0.80, 0.88); 15 cores 1.09, 1.36, 1.45, 0.99, 1.17 (walls
# 0.71, 0.90, 0.81, 0.82, 0.87).
# The tree keeps -O2 and only the renderer's layers build at -O3: on 4
# cores (two runs each, load 20 to 60) 1ubq-cartoon 1.20 and 1.23,
# 1crn-sticks 1.53 and 1.42, 1ubq-surface 1.70 and 1.59, against the whole
# tree at -O3 1.22 and 1.09, 1.23 and 1.31, 1.48 and 1.68.
# Once an edge sample on its pixel's centre surface stopped at its guides,
# traced bonds kept their axes from the build and a denoised still was made
# in bands of 256 rows (the same pixels; 3 rounds of 3 pairs, the two builds
# alternating round by round, load 8 to 41), processor ratios before ->
# after, medians of 9 pairs: 4 cores 1crn-sticks 1.33 -> 1.22, 1ubq-surface
# 1.64 -> 1.56; 15 cores 1crn-sticks 1.35 -> 1.22 (QUIB 3.22 -> 2.85 s),
# 1ubq-surface 1.51 -> 1.43 (5.66 -> 5.50 s); peak memory 72 -> 87 MB
# (1.06 -> 1.28) and 87 -> 101 MB (0.77 -> 0.90).
# Once the traced tier made its eye rays, aimed its shadow rays and finished
# its hits eight samples at a time (the same pixels; 7 pairs, load 2 to 7),
# processor ratios before -> after: 4 cores 1crn-sticks 1.32 -> 1.23 (QUIB
# 2.08 -> 1.91 s), 1ubq-surface 1.55 -> 1.49 (4.31 -> 3.71 s, PyMOL's own
# 2.87 -> 2.48 s), 6zu5-spheres 1.15 -> 1.12 (26.5 -> 25.5 s); 15 cores
# 1crn-sticks 1.26 -> 1.17 (2.89 -> 2.36 s), 1ubq-surface 1.49 -> 1.41
# (4.97 -> 4.31 s), 6zu5-spheres 1.08 -> 1.03 (28.5 -> 27.2 s).
# Once a pixel bounced only some of its samples and gathered the bounce
# light of the pixels near it on its surface, and edges were traced to 48
# samples placed by the plastic number's sequence (5 pairs; wall /
# processor / memory): 4 cores (load 4 to 11) 1ubq-cartoon 0.69 / 0.88 /
# 1.07, 1crn-sticks 0.79 / 1.05 / 1.37, 1ubq-surface 0.68 / 1.00 / 0.96,
# 4hhb-chains 0.57 / 0.63 / 0.58, 6zu5-spheres 0.75 / 0.89 / 0.62; 15 cores
# (load 4 to 19) 1ubq-cartoon 0.52 / 0.91 / 1.00, 1crn-sticks 0.56 / 0.98 /
# 1.35, 1ubq-surface 0.44 / 0.97 / 0.85, 4hhb-chains 0.42 / 0.58 / 0.49,
# 6zu5-spheres 0.51 / 0.85 / 0.56, 6zu5-cartoon 0.32 / 0.34 / 0.47; the
# plain looks 0.16-0.40 / 0.10-0.89; SVG 0.58 and PDF 1.21 of the PNG (the
# PDF unchanged, the PNG faster). Once the PDF's ground, rasters and facets
# were written as content of its own under cairo's ink, several threads
# side by side (7 rounds, load 13 to 15): PDF 0.53 of the PNG on 15 cores
# (0.17 s) and 0.48 on 4 cores (0.21 s); SVG 0.55 and 0.51.
#
# PyMOL is a peer measured against, not a dependency: this needs Debian's
# pymol package. It is run as `/usr/bin/python3 -m pymol` because Debian's
# `pymol` wrapper takes the first python3 on PATH, which may not be Debian's.
#
# Usage: figure_vs_pymol.sh [-n PAIRS] [-o FOLDER] [-f NAMES] [--cores N] [-l] [BUILD_DIR]
#   -n PAIRS   pairs per figure (default 5)
#   --cores N  run both programs on N processors (also -c N; default all)
#   -o FOLDER  where every image, script and last log is kept
#              (default build/figure_vs_pymol in the repository)
#   -f NAMES   figures to run, comma-separated names or patterns, e.g. '1ubq-*,load'
#   -l         list the figures and stop
#   -h         this help (also --help)
# BUILD_DIR holds quib (default build-release, configured and built when missing).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"

pairs=5
out=$here/build/figure_vs_pymol
pick=
list=no
cores=
usage() { sed -n '/^# Usage:/,/^# BUILD_DIR/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
# The header without its record of measurements.
help() { sed -n '1{/^#!/d};/^#/!q;/^# Measured on/,/^#$/{/^#$/!d};s/^# \{0,1\}//p' "$0"; exit 0; }
# The long options, before getopts reads the short ones.
arguments=()
while [ $# -gt 0 ]; do
  case $1 in
  --help) help ;;
  --cores) [ $# -ge 2 ] || usage; arguments+=(-c "$2"); shift 2 ;;
  --cores=*) arguments+=(-c "${1#--cores=}"); shift ;;
  --) arguments+=("$@"); break ;;
  --*) usage ;;
  *) arguments+=("$1"); shift ;;
  esac
done
set -- "${arguments[@]+"${arguments[@]}"}"
while getopts 'n:o:f:c:lh' option; do
  case $option in
  h) help ;;
  n) pairs=$OPTARG ;;
  o) out=$OPTARG ;;
  f) pick=$OPTARG ;;
  c) cores=$OPTARG ;;
  l) list=yes ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || usage
[[ $pairs =~ ^[1-9][0-9]*$ ]] || { echo "-n wants a whole number of pairs, at least 1 (not '$pairs')" >&2; exit 2; }

# The processors this script may use, one a line, from its affinity list.
allowed_processors() {
  local range
  IFS=, read -ra ranges < <(taskset -cp $$ | sed 's/.*: *//')
  for range in "${ranges[@]}"; do
    if [[ $range == *-* ]]; then seq "${range%-*}" "${range#*-}"; else echo "$range"; fi
  done
}
pinned=()
if [ -n "$cores" ]; then
  [[ $cores =~ ^[1-9][0-9]*$ ]] || { echo "--cores wants a whole number of processors, at least 1 (not '$cores')" >&2; exit 2; }
  command -v taskset >/dev/null || { echo "--cores needs taskset (Debian's util-linux)" >&2; exit 2; }
  mapfile -t processors < <(allowed_processors)
  if [ "$cores" -gt ${#processors[@]} ]; then
    echo "--cores $cores: this script may use only ${#processors[@]} processors" >&2
    exit 2
  fi
  pinned=(taskset -c "$(IFS=,; echo "${processors[*]:0:$cores}")")
fi

# The figures: entry, whether QUIB's look is traced, QUIB's style lines and
# PyMOL's (representation and colours; the waters, view and output follow).
names=()
declare -A entry traced quib_lines pymol_lines pymol_before
figure() { # NAME ENTRY TRACED QUIB_LINES PYMOL_LINES [PYMOL_BEFORE_LOAD]
  names+=("$1")
  entry[$1]=$2 traced[$1]=$3 quib_lines[$1]=$4 pymol_lines[$1]=$5 pymol_before[$1]=${6:-}
}
rainbow_ca='spectrum count, rainbow, name CA'
rainbow_all='spectrum resi, rainbow, polymer.protein'
figure 1ubq-cartoon 1ubq yes 'show the protein as cartoon' "show cartoon
$rainbow_ca"
figure 1ubq-cartoon-plain 1ubq no 'show the protein as cartoon without shadows' "show cartoon
$rainbow_ca"
figure 1crn-sticks 1crn yes 'show the protein as sticks' "show sticks
$rainbow_all"
figure 1crn-sticks-plain 1crn no 'show the protein as sticks without shadows' "show sticks
$rainbow_all"
figure 1ubq-surface 1ubq yes 'show the protein as surface' "show surface
$rainbow_all"
figure 1ubq-surface-plain 1ubq no 'show the protein as surface without shadows' "show surface
$rainbow_all"
figure 4hhb-chains 4hhb yes 'show the protein as cartoon
colour the protein by chain' 'show cartoon
show sticks, organic
util.cbc'
figure 4hhb-chains-plain 4hhb no 'show the protein as cartoon without shadows
colour the protein by chain' 'show cartoon
show sticks, organic
util.cbc'
# The opening look's shadows sit on the protein's line, which `show everything
# as spheres without shadows` leaves traced: the plain figure says the
# protein's style first, as figure_timing.sh does.
figure 6zu5-spheres 6zu5 yes 'show everything as spheres' 'show spheres
util.cbc
color grey80, polymer.nucleic'
figure 6zu5-spheres-plain 6zu5 no 'show the protein as spheres without shadows
show everything as spheres' 'show spheres
util.cbc
color grey80, polymer.nucleic'
figure 6zu5-cartoon 6zu5 yes 'show the protein as cartoon' 'show cartoon, polymer.protein
show spheres, polymer.nucleic
show sticks, organic
util.cbc
color grey80, polymer.nucleic'
figure 6zu5-cartoon-plain 6zu5 no 'show the protein as cartoon without shadows' 'show cartoon, polymer.protein
show spheres, polymer.nucleic
show sticks, organic
util.cbc
color grey80, polymer.nucleic'
figure 1f2n-assembly-plain 1f2n no 'show the biological assembly
show the protein as cartoon without shadows' 'show cartoon
show sticks, organic
util.cbc' 'set assembly, 1'
solo=(load 1ubq-vector)

if [ "$list" = yes ]; then
  printf '%s\n' "${names[@]}" "${solo[@]}"
  exit 0
fi

# wanted NAME: whether -f picks it (every figure when -f is not given).
wanted() {
  [ -z "$pick" ] && return 0
  local pattern
  IFS=, read -ra patterns <<<"$pick"
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}
chosen=() chosen_solo=()
for name in "${names[@]}"; do wanted "$name" && chosen+=("$name"); done
for name in "${solo[@]}"; do wanted "$name" && chosen_solo+=("$name"); done
if [ ${#chosen[@]} -eq 0 ] && [ ${#chosen_solo[@]} -eq 0 ]; then
  echo "-f '$pick' picks no figure; the figures are (-l):" >&2
  printf '  %s\n' "${names[@]}" "${solo[@]}" >&2
  exit 2
fi

pymol=(/usr/bin/python3 -m pymol -cq)
if [ ${#chosen[@]} -gt 0 ]; then
  if ! dpkg-query -W -f '${Status}' pymol 2>/dev/null | grep -q 'install ok installed'; then
    echo "PyMOL is not installed: this comparison needs Debian's pymol (apt-get install -y pymol)." >&2
    echo "It is only a peer to measure against; QUIB itself does not need it." >&2
    exit 2
  fi
  if ! failure=$(/usr/bin/python3 -c 'import pymol' 2>&1); then
    echo "Debian's pymol is installed, but '/usr/bin/python3 -m pymol' fails:" >&2
    echo "  ${failure##*$'\n'}" >&2
    echo "This script runs PyMOL with /usr/bin/python3 (Debian's 'pymol' wrapper takes the first" >&2
    echo "python3 on PATH, and fails with \"No module named 'pymol'\" where that is another Python)." >&2
    exit 2
  fi
fi

mkdir -p "$out"
out=$(realpath -- "$out")
quib_benchmark_setup "${1:-}"

# fixture ENTRY: the entry's mmCIF file from the repository's fixtures or the
# shared ones (6ZU5 unpacked once into the temporary folder); fails when absent.
fixture() {
  local file
  for file in "$here/Tests/fixtures/mmcif/$1.cif" "$here/../shared/fixtures/mmcif/$1.cif"; do
    [ -f "$file" ] && { echo "$file"; return 0; }
  done
  [ "$1" = 6zu5 ] && [ -f "$here/../shared/fixtures/mmcif/6zu5.cif.gz" ] && { largest_cif; return; }
  return 1
}

notes=()
note() { notes+=("$1"); echo "  note: $1"; }

# timed LOG COMMAND...: runs COMMAND under /usr/bin/time with its output in LOG;
# sets $wall (s), $cpu (user + system s) and $mb (peak resident MB).
timed() {
  local log=$1 user system kilobytes
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$log" 2>&1 || return 1
  read -r wall user system kilobytes < <(tail -1 "$work/time")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
  mb=$((kilobytes / 1024))
}

# run_quib NAME SCRIPT IMAGE: one timed QUIB figure, its log kept beside the image.
run_quib() {
  rm -f "$3"
  if ! timed "$out/$1.quib.log" "${pinned[@]+"${pinned[@]}"}" "$quib" --script "$2" --out "$3" || [ ! -s "$3" ]; then
    echo "$1: quib failed (log $out/$1.quib.log): $(tail -3 "$out/$1.quib.log")" >&2
    exit 1
  fi
}

# check_quib NAME SCRIPT TRACED: whether the run just made applied every line
# of SCRIPT and path traced as TRACED (yes/no) says; counts its misses.
declare -A unapplied mistraced
check_quib() {
  local log=$out/$1.quib.log lines applied
  lines=$(grep -c . "$2")
  applied=$(grep -c '^applied ' "$log" || true)
  [ "$applied" -eq "$lines" ] || unapplied[$1]=$((${unapplied[$1]:-0} + 1))
  if grep -qF 'Path traced' "$log"; then
    [ "$3" = yes ] || mistraced[$1]=$((${mistraced[$1]:-0} + 1))
  else
    [ "$3" = no ] || mistraced[$1]=$((${mistraced[$1]:-0} + 1))
  fi
}

# report_checks NAME RUNS TRACED: notes what check_quib found over RUNS runs.
report_checks() {
  local log=$out/$1.quib.log
  if [ -n "${unapplied[$1]:-}" ]; then
    note "$1: ${unapplied[$1]} of $2 QUIB runs did not report every line applied ($(grep -c '^applied ' "$log" || true) of $(grep -c . "$out/$1.quib") in the last)"
  fi
  if [ -n "${mistraced[$1]:-}" ]; then
    if [ "$3" = yes ]; then
      note "$1: ${mistraced[$1]} of $2 QUIB runs printed no \"Path traced\": $(grep -F 'figure ' "$log" | tail -1 | cut -c1-240)"
    else
      note "$1: ${mistraced[$1]} of $2 QUIB runs were path traced though the figure says without shadows"
    fi
  fi
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}
check_size() { # NAME WHO FILE
  local size
  size=$(png_size "$3")
  [ "$size" = 1500x1125 ] || note "$1: $2's image is $size, not 1500x1125"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 99.99) }'; }
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

echo "quib    $quib"
echo "pymol   ${pymol[*]} ($(dpkg-query -W -f '${Version}' pymol 2>/dev/null || echo 'not installed'))"
echo "images  $out"
echo "pairs   $pairs per figure; load average at the start $(load_average) on $(nproc) processors"
[ -n "$cores" ] && echo "cores   both programs on $cores processors: ${pinned[*]}"

# One warm-up of each program, so that the first pair does not pay for
# reading the programs and their libraries.
printf 'load %s\nshow the protein as cartoon without shadows\n' "$here/Tests/fixtures/mmcif/1ubq.cif" >warm.quib
"$quib" --script warm.quib --out warm.png >warm.log 2>&1 || { echo "quib failed: $(tail -3 warm.log)" >&2; exit 1; }
if [ ${#chosen[@]} -gt 0 ]; then
  printf 'load %s\nray 100,75\npng %s\n' "$here/Tests/fixtures/mmcif/1ubq.cif" "$work/warm-pymol.png" >warm.pml
  "${pymol[@]}" warm.pml >warm.log 2>&1 || { echo "pymol failed: $(tail -3 warm.log)" >&2; exit 1; }
fi

declare -A qw qc qm pw pc pm ratio_wall ratio_cpu ratio_mem
ran=() unfixtured=()
for name in "${chosen[@]}"; do
  if ! file=$(fixture "${entry[$name]}"); then
    note "$name: no fixture ${entry[$name]}.cif in Tests/fixtures/mmcif or ../shared/fixtures/mmcif; not drawn"
    unfixtured+=("$name")
    continue
  fi
  shadows=0
  [ "${traced[$name]}" = yes ] && shadows=1
  script=$out/$name.quib pml=$out/$name.pml
  printf 'load %s\n%s\n' "$file" "${quib_lines[$name]}" >"$script"
  {
    [ -n "${pymol_before[$name]}" ] && printf '%s\n' "${pymol_before[$name]}"
    printf 'load %s, m\nhide everything\n%s\n' "$file" "${pymol_lines[$name]}"
    printf 'show spheres, solvent\nset sphere_scale, 0.25, solvent\ncolor grey80, solvent\n'
    [ -n "$cores" ] && printf 'set max_threads, %d\n' "$cores"
    printf 'orient\nbg_color white\nset ray_shadows, %d\nviewport 1500,1125\nray 1500,1125\npng %s\n' \
      "$shadows" "$out/$name.pymol.png"
  } >"$pml"
  echo
  echo "$name: QUIB $(tr '\n' '/' <<<"${quib_lines[$name]}" | sed 's|/$||; s|/| / |g') against PyMOL ray_shadows $shadows"
  for ((k = 1; k <= pairs; k++)); do
    load=$(load_average)
    for who in $( ((k % 2)) && echo quib pymol || echo pymol quib); do
      if [ "$who" = quib ]; then
        run_quib "$name" "$script" "$out/$name.quib.png"
        check_quib "$name" "$script" "${traced[$name]}"
        q=("$wall" "$cpu" "$mb")
      else
        rm -f "$out/$name.pymol.png"
        if ! timed "$out/$name.pymol.log" "${pinned[@]+"${pinned[@]}"}" "${pymol[@]}" "$pml" ||
          [ ! -s "$out/$name.pymol.png" ]; then
          echo "$name: pymol failed (log $out/$name.pymol.log): $(grep -i error "$out/$name.pymol.log" | head -3)" >&2
          exit 1
        fi
        p=("$wall" "$cpu" "$mb")
      fi
    done
    qw[$name]+=" ${q[0]}" qc[$name]+=" ${q[1]}" qm[$name]+=" ${q[2]}"
    pw[$name]+=" ${p[0]}" pc[$name]+=" ${p[1]}" pm[$name]+=" ${p[2]}"
    ratio_wall[$name]+=" $(ratio "${q[0]}" "${p[0]}")" ratio_cpu[$name]+=" $(ratio "${q[1]}" "${p[1]}")"
    ratio_mem[$name]+=" $(ratio "${q[2]}" "${p[2]}")"
    printf '  pair %d/%d %-11s load %-16s quib %6.2f s %7.2f cpu %5d MB  pymol %6.2f s %7.2f cpu %5d MB  ratio %5s %5s %5s\n' \
      "$k" "$pairs" "$( ((k % 2)) && echo "quib first" || echo "pymol first")" "$load" \
      "${q[@]}" "${p[@]}" "$(ratio "${q[0]}" "${p[0]}")" "$(ratio "${q[1]}" "${p[1]}")" "$(ratio "${q[2]}" "${p[2]}")"
  done
  report_checks "$name" "$pairs" "${traced[$name]}"
  check_size "$name" QUIB "$out/$name.quib.png"
  check_size "$name" PyMOL "$out/$name.pymol.png"
  if [ -n "${pymol_before[$name]}" ] && ! grep -q 'Creating assembly' "$out/$name.pymol.log"; then
    note "$name: PyMOL built no assembly (no 'Creating assembly' in its log): its figure is the deposited copy alone"
  fi
  ran+=("$name")
done

# QUIB alone: the opening look, and the vector figures against the PNG.
declare -A solo_wall solo_cpu solo_mb
ubq=$here/Tests/fixtures/mmcif/1ubq.cif
for name in "${chosen_solo[@]}"; do
  echo
  if [ "$name" = load ]; then
    echo "load: QUIB \`load 1ubq\` alone (the opening look), $pairs runs"
    printf 'load %s\n' "$ubq" >"$out/load.quib"
    walls=() cpus=() mbs=()
    for ((k = 1; k <= pairs; k++)); do
      load=$(load_average)
      run_quib load "$out/load.quib" "$out/load.quib.png"
      check_quib load "$out/load.quib" yes
      walls+=("$wall") cpus+=("$cpu") mbs+=("$mb")
      printf '  run %d/%d load %-16s quib %6.2f s %7.2f cpu %5d MB\n' "$k" "$pairs" "$load" "$wall" "$cpu" "$mb"
    done
    solo_wall[load]=$(median "${walls[@]}") solo_cpu[load]=$(median "${cpus[@]}") solo_mb[load]=$(median "${mbs[@]}")
    report_checks load "$pairs" yes
    check_size load QUIB "$out/load.quib.png"
  else
    echo "1ubq-vector: QUIB's 1ubq-cartoon script written as PNG, SVG and PDF, $pairs rounds"
    printf 'load %s\nshow the protein as cartoon\n' "$ubq" >"$out/1ubq-vector.quib"
    declare -A vw=() vc=() vm=() vr=()
    formats=(png svg pdf)
    for ((k = 1; k <= pairs; k++)); do
      load=$(load_average)
      # Each round starts with the next format, so no format always runs first.
      order=("${formats[@]:$(((k - 1) % 3))}" "${formats[@]:0:$(((k - 1) % 3))}")
      declare -A round=()
      line=
      for format in "${order[@]}"; do
        run_quib "1ubq-$format" "$out/1ubq-vector.quib" "$out/1ubq.$format"
        lines=$(grep -c '^applied ' "$out/1ubq-$format.quib.log" || true)
        [ "$lines" -eq 2 ] || unapplied[1ubq-$format]=$((${unapplied[1ubq-$format]:-0} + 1))
        round[$format]=$wall
        vw[$format]+=" $wall" vc[$format]+=" $cpu" vm[$format]+=" $mb"
        line+=$(printf '  %s %6.2f s %7.2f cpu %5d MB' "$format" "$wall" "$cpu" "$mb")
      done
      vr[svg]+=" $(ratio "${round[svg]}" "${round[png]}")" vr[pdf]+=" $(ratio "${round[pdf]}" "${round[png]}")"
      printf '  round %d/%d load %-16s%s  svg/png %s pdf/png %s\n' "$k" "$pairs" "$load" "$line" \
        "$(ratio "${round[svg]}" "${round[png]}")" "$(ratio "${round[pdf]}" "${round[png]}")"
    done
    for format in png svg pdf; do
      # shellcheck disable=SC2086
      solo_wall[1ubq-$format]=$(median ${vw[$format]}) solo_cpu[1ubq-$format]=$(median ${vc[$format]})
      # shellcheck disable=SC2086
      solo_mb[1ubq-$format]=$(median ${vm[$format]})
      [ -n "${unapplied[1ubq-$format]:-}" ] &&
        note "1ubq-vector: ${unapplied[1ubq-$format]} of $pairs $format runs did not report both lines applied"
    done
    # shellcheck disable=SC2086
    svg_ratio=$(median ${vr[svg]}) pdf_ratio=$(median ${vr[pdf]})
    check_size 1ubq-vector "QUIB's PNG" "$out/1ubq.png"
  fi
done

# The table: medians over the pairs.
echo
echo "Medians over $pairs pairs (ratio = QUIB / PyMOL, the median of the pairs' ratios); load average now $(load_average)"
printf '%-20s | %7s %7s %6s | %7s %7s %6s | %6s %6s %6s | %s\n' figure "quib s" "pymol s" ratio \
  "quib cpu" "pymol" ratio "quib MB" "pymol" ratio "traced"
printf '%s\n' "$(printf '%.0s-' {1..104})"
declare -A med_rw med_rc med_rm med_qm
for name in "${ran[@]}"; do
  # shellcheck disable=SC2086
  {
    med_rw[$name]=$(median ${ratio_wall[$name]}) med_rc[$name]=$(median ${ratio_cpu[$name]}) med_rm[$name]=$(median ${ratio_mem[$name]})
    med_qm[$name]=$(median ${qm[$name]})
    printf '%-20s | %7.2f %7.2f %6.2f | %8.2f %7.2f %6.2f | %7.0f %6.0f %6.2f | %s\n' "$name" \
      "$(median ${qw[$name]})" "$(median ${pw[$name]})" "${med_rw[$name]}" \
      "$(median ${qc[$name]})" "$(median ${pc[$name]})" "${med_rc[$name]}" \
      "${med_qm[$name]}" "$(median ${pm[$name]})" "${med_rm[$name]}" \
      "$([ "${traced[$name]}" = yes ] && echo "shadows, ray_shadows 1" || echo "none, ray_shadows 0")$([ -n "${mistraced[$name]:-}" ] && echo " (QUIB: not as asked)")"
  }
done
for name in load 1ubq-png 1ubq-svg 1ubq-pdf; do
  [ -n "${solo_wall[$name]:-}" ] || continue
  printf '%-20s | %7.2f %7s %6s | %8.2f %7s %6s | %7.0f %6s %6s | %s\n' "$name" "${solo_wall[$name]}" - - \
    "${solo_cpu[$name]}" - - "${solo_mb[$name]}" - - "QUIB alone"
done
[ -n "${svg_ratio:-}" ] && echo "SVG / PNG wall $svg_ratio, PDF / PNG wall $pdf_ratio (medians of the rounds' ratios)"

# The aims, on the medians.
missed=0
aim() { # LABEL VALUE LIMIT UNIT
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    printf '  %-52s %7s%s  met (at most %s%s)\n' "$1" "$2" "$4" "$3" "$4"
  else
    printf '  %-52s %7s%s  MISSED (at most %s%s)\n' "$1" "$2" "$4" "$3" "$4"
    missed=1
  fi
}
has() { [ -n "${med_rw[$1]:-}" ]; }
echo
echo "Aims"
for name in 1ubq-cartoon 1crn-sticks 1ubq-surface 4hhb-chains; do
  has "$name" && aim "$name wall (default look / ray_shadows 1)" "${med_rw[$name]}" 1.0 x
done
# A few cores give the traced figures more room than a whole machine.
few=no
[ -n "$cores" ] && [ "$cores" -le 4 ] && few=yes
has 6zu5-spheres && aim "6zu5-spheres wall (traced / ray_shadows 1)" "${med_rw[6zu5-spheres]}" \
  "$([ $few = yes ] && echo 1.0 || echo 0.6)" x
for name in 1ubq-cartoon-plain 1crn-sticks-plain 1ubq-surface-plain 4hhb-chains-plain 6zu5-spheres-plain; do
  has "$name" && aim "$name wall (no shadows / ray_shadows 0)" "${med_rw[$name]}" 0.5 x
done
for name in "${ran[@]}"; do
  limit=2.0
  [ "${traced[$name]}" = yes ] && limit=$([ $few = yes ] && echo 1.2 || echo 1.0)
  aim "$name processor time" "${med_rc[$name]}" "$limit" x
done
for name in "${ran[@]}"; do
  limit=1.5
  [[ $name == 6zu5-cartoon* ]] && limit=1.0
  aim "$name peak memory" "${med_rm[$name]}" "$limit" x
done
for name in "${ran[@]}"; do
  [[ $name == 1ubq-* ]] && aim "$name QUIB peak memory" "${med_qm[$name]}" 150 " MB"
done
for name in load 1ubq-png 1ubq-svg 1ubq-pdf; do
  [ -n "${solo_mb[$name]:-}" ] && aim "$name QUIB peak memory" "${solo_mb[$name]}" 150 " MB"
done
if [ -n "${svg_ratio:-}" ]; then
  aim "1ubq SVG wall / PNG wall" "$svg_ratio" 1.0 x
  aim "1ubq PDF wall / PNG wall" "$pdf_ratio" 1.0 x
fi
# A figure that could not be drawn has met none of its aims.
for name in "${unfixtured[@]}"; do
  printf '  %-52s %7s   MISSED (no fixture: not drawn)\n' "$name every aim" -
  missed=1
done
if [ ${#notes[@]} -gt 0 ]; then
  echo
  echo "Notes"
  printf '  %s\n' "${notes[@]}"
fi
echo
echo "Images, scripts and the last run's logs: $out"
exit "$missed"
