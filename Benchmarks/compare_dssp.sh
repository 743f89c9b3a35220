#!/usr/bin/env bash
# Compares QUIB's secondary-structure assignment with mkdssp (Debian dssp).
#
# Usage: Benchmarks/compare_dssp.sh [references|speed|all] [release-build-dir]
#
# references: runs mkdssp on every structure fixture under Tests/fixtures and
#   stores its per-residue codes in Tests/fixtures/dssp/<fixture>.dssp, one
#   residue a line: author chain, author number, insertion code ("." for
#   none), component and mkdssp's code ("-" for its blank). The unit tests
#   read these, so they never need mkdssp themselves.
# speed: times reading plus assignment of the largest fixture (6ZU5, unpacked
#   once into the temporary folder) with Google Benchmark, and one mkdssp run
#   on the same file, side by side. mkdssp takes minutes on this entry.
# all (the default): both.
#
# The build directory defaults to build-rel beside this folder, configured and
# built here when missing.
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
mode=${1:-all}
build=${2:-"$here/build-rel"}
mkdssp=${MKDSSP:-/usr/bin/mkdssp}
if [ ! -x "$mkdssp" ]; then
    echo "no $mkdssp (apt-get install -y dssp)" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mkdssp's mmCIF output names residues by label ids only; its atom_site loop
# gives their author ids. Reads both loops and writes one line per residue of
# _dssp_struct_summary. Tokens are split on blanks, with quoted values kept whole.
extract() {
    awk '
    function tokenise(line,    n, c, q, t) {
        n = 0
        while (length(line) > 0) {
            sub(/^[ \t]+/, "", line)
            if (line == "") break
            c = substr(line, 1, 1)
            if (c == "\"" || c == "'\''") {
                q = index(substr(line, 2), c)
                t = substr(line, 2, q - 1); line = substr(line, q + 2)
            } else {
                q = match(line, /[ \t]/)
                if (q == 0) { t = line; line = "" } else { t = substr(line, 1, q - 1); line = substr(line, q) }
            }
            tok[++n] = t
        }
        return n
    }
    /^loop_/ { inloop = 1; cat = ""; ncol = 0; next }
    inloop && /^_/ {
        split($1, parts, ".")
        cat = parts[1]; col[parts[2]] = ++ncol
        next
    }
    /^#/ || /^data_/ { inloop = 0; cat = ""; delete col; ncol = 0; next }
    inloop && cat == "_atom_site" {
        n = tokenise($0)
        if (n < ncol) next
        model = tok[col["pdbx_PDB_model_num"]]
        if (first == "") first = model
        if (model != first) next
        key = tok[col["label_asym_id"]] SUBSEP tok[col["label_seq_id"]] SUBSEP tok[col["label_comp_id"]]
        if (!(key in auth)) {
            ins = tok[col["pdbx_PDB_ins_code"]]
            if (ins == "?" || ins == ".") ins = "."
            auth[key] = tok[col["auth_asym_id"]] " " tok[col["auth_seq_id"]] " " ins
        }
        next
    }
    inloop && cat == "_dssp_struct_summary" {
        n = tokenise($0)
        if (n < ncol) next
        key = tok[col["label_asym_id"]] SUBSEP tok[col["label_seq_id"]] SUBSEP tok[col["label_comp_id"]]
        code = tok[col["secondary_structure"]]
        if (code == "." || code == "?") code = "-"
        if (key in auth) print auth[key], tok[col["label_comp_id"]], code
        next
    }
    ' "$1"
}

references() {
    out="$here/Tests/fixtures/dssp"
    mkdir -p "$out"
    version=$("$mkdssp" --version | head -n 1)
    for f in "$here"/Tests/fixtures/mmcif/*.cif "$here"/Tests/fixtures/pdb/*.pdb; do
        name=$(basename "$f")
        if ! "$mkdssp" --quiet --write-experimental "$f" "$work/out.cif" >"$work/log" 2>&1; then
            echo "skipped   $name: mkdssp failed ($(head -n 1 "$work/log"))"
            continue
        fi
        {
            echo "# $version on $name: author chain, author number, insertion code, component, code"
            extract "$work/out.cif"
        } >"$work/ref"
        residues=$(($(wc -l <"$work/ref") - 1))
        if [ "$residues" -eq 0 ]; then
            echo "skipped   $name: mkdssp assigned no residues"
            continue
        fi
        mv "$work/ref" "$out/$name.dssp"
        echo "reference $name: $residues residues"
    done
}

speed() {
    file=$(largest_cif)
    bench=$(release_benchmark "$build" SecondaryStructureBenchmark "${2:-}")
    ours=$(QUIB_BENCH_CIF="$file" "$bench" --benchmark_filter='^ReadAndAssign/' --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '/_median"/ { print $3 / 1000 }')
    # Classic output: mkdssp 4.2.2 cannot write this entry as mmCIF (a
    # duplicate key in its own sheet table) and, for the classic text, warns
    # that the long chain names do not fit and exits non-zero, though the
    # assignment is written. A run counts when its residue table is there.
    start=$(date +%s.%N)
    "$mkdssp" --quiet --output-format dssp "$file" "$work/6zu5.dssp" >"$work/log" 2>&1 || true
    if ! grep -q '^  #  RESIDUE' "$work/6zu5.dssp" 2>/dev/null; then
        echo "mkdssp failed on $file: $(head -n 1 "$work/log")" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    theirs=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    echo "file      $file"
    printf 'quib      %.3f s read + assign (median of 5)\n' "$ours"
    printf 'mkdssp    %.3f s (one run, %s)\n' "$theirs" "$("$mkdssp" --version | head -n 1)"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio     %.4fx mkdssp (at most 0.5x wanted)\n", a / b }'
}

case "$mode" in
references) references ;;
speed) speed "$@" ;;
all)
    references
    speed "$@"
    ;;
*)
    echo "usage: $0 [references|speed|all] [release-build-dir]" >&2
    exit 2
    ;;
esac
