#!/usr/bin/env bash
# Writes what gemmi's CIF reader finds in each component definition under
# Tests/fixtures/ccd, for the unit tests to compare the component reader
# against without needing gemmi: one line per component header, atom and
# bond, tab-separated, with "?" for a null value. The table goes to
# ${TMPDIR:-/tmp}/quib-references/ccd/gemmi.tsv, or with --write-references
# to Tests/fixtures/ccd/gemmi.tsv, which the tests read.
# Usage: Benchmarks/compare_gemmi_ccd.sh [--write-references]
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/Benchmarks/common.sh"
reference_options ccd untimed "$@"
mkdir -p "$refs"
if ! /usr/bin/python3 -c 'import gemmi' 2>/dev/null; then
    echo "python3-gemmi is not installed (apt-get install -y python3-gemmi)" >&2
    exit 2
fi
/usr/bin/python3 - "$here/Tests/fixtures/ccd" >"$refs/gemmi.tsv" <<'PY'
import os, sys
import gemmi

folder = sys.argv[1]

def text(v):
    return "?" if v in ("?", ".") else gemmi.cif.as_string(v)

for name in sorted(f for f in os.listdir(folder) if f.endswith(".cif")):
    block = gemmi.cif.read(os.path.join(folder, name)).sole_block()
    head = [text(block.find_value("_chem_comp." + item) or "?")
            for item in ("id", "name", "formula", "formula_weight", "type")]
    print("component", *head, sep="\t")
    atoms = block.find("_chem_comp_atom.", ["atom_id", "type_symbol", "charge", "pdbx_aromatic_flag",
                                            "pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal",
                                            "pdbx_model_Cartn_z_ideal"])
    for row in atoms:
        print("atom", *(text(row[k]) for k in range(len(row))), sep="\t")
    bonds = block.find("_chem_comp_bond.", ["atom_id_1", "atom_id_2", "value_order", "pdbx_aromatic_flag"])
    for row in bonds:
        print("bond", *(text(row[k]) for k in range(len(row))), sep="\t")
PY
echo "wrote $refs/gemmi.tsv ($(grep -c '^atom' "$refs/gemmi.tsv") atoms)"
