#!/usr/bin/python3
"""Writes RDKit's element counts, molecular weight and Crippen logP of
component definitions and of a few small molecules.

    /usr/bin/python3 tools/make_rdkit_chem.py Tests/fixtures/ccd/*.cif > Tests/fixtures/ccd/rdkit_chem.txt

Needs Debian python3-rdkit (2022.09), only to write the file; the unit tests
read what it wrote.

A definition becomes a molecule the way QUIB's reader takes it: every atom of
_chem_comp_atom with its element and formal charge, hydrogens explicit as in
the file and no implicit ones, every bond of _chem_comp_bond with its order,
and the aromatic flags of the file's atoms and bonds as they stand (RDKit
perceives no aromaticity of its own; a flagged bond is an aromatic bond, as
RDKit's atom patterns expect). The small molecules are built from
SMILES with their hydrogens made explicit. Each molecule gives:

    molecule ATP
    elements C 10 H 16 N 5 O 13 P 3     (element counts, symbols sorted)
    weight 507.18                        (Descriptors.MolWt)
    logp -0.7137                         (Crippen.MolLogP)
"""
import shlex
import sys

from rdkit import Chem
from rdkit.Chem import Crippen, Descriptors

ORDERS = {"SING": Chem.BondType.SINGLE, "DOUB": Chem.BondType.DOUBLE,
          "TRIP": Chem.BondType.TRIPLE, "AROM": Chem.BondType.AROMATIC}
PERIODIC = Chem.GetPeriodicTable()

SMALL = [("water", "O"), ("methane", "C"), ("ethanol", "CCO"), ("acetic acid", "CC(=O)O"),
         ("benzene", "c1ccccc1"), ("naphthalene", "c1ccc2ccccc2c1"), ("spiro[4.5]decane", "C1CCC2(C1)CCCCC2")]


def loops(path):
    """The loops of a CIF file as {category: [row dicts]}; enough for dictionary entries."""
    tokens = []
    with open(path) as f:
        text_field = None
        for line in f:
            if text_field is not None:
                if line.startswith(";"):
                    tokens.append("".join(text_field))
                    text_field = None
                else:
                    text_field.append(line)
                continue
            if line.startswith(";"):
                text_field = [line[1:]]
                continue
            if line.lstrip().startswith("#"):
                continue
            tokens.extend(shlex.split(line, posix=True))
    out, k = {}, 0
    while k < len(tokens):
        if tokens[k] == "loop_":
            k += 1
            names = []
            while k < len(tokens) and tokens[k].startswith("_"):
                names.append(tokens[k])
                k += 1
            rows = []
            while k < len(tokens) and not tokens[k].startswith("_") and tokens[k] != "loop_" \
                    and not tokens[k].startswith("data_"):
                rows.append(tokens[k:k + len(names)])
                k += len(names)
            category = names[0].split(".")[0]
            out[category] = [dict(zip((n.split(".")[1] for n in names), row)) for row in rows]
        else:
            k += 1
    return out


def definition(path):
    tables = loops(path)
    mol = Chem.RWMol()
    index = {}
    for row in tables["_chem_comp_atom"]:
        atom = Chem.Atom(PERIODIC.GetAtomicNumber(row["type_symbol"].capitalize()))
        charge = row.get("charge", "0")
        atom.SetFormalCharge(int(charge) if charge.lstrip("-+").isdigit() else 0)
        atom.SetNoImplicit(True)
        atom.SetIsAromatic(row.get("pdbx_aromatic_flag", "N").upper() == "Y")
        index[row["atom_id"]] = mol.AddAtom(atom)
    for row in tables.get("_chem_comp_bond", []):
        a, b = index.get(row["atom_id_1"]), index.get(row["atom_id_2"])
        order = ORDERS.get(row["value_order"].upper())
        if a is None or b is None or order is None:
            continue
        aromatic = row.get("pdbx_aromatic_flag", "N").upper() == "Y"
        mol.AddBond(a, b, Chem.BondType.AROMATIC if aromatic else order)
        mol.GetBondBetweenAtoms(a, b).SetIsAromatic(aromatic)
    mol.UpdatePropertyCache(strict=False)
    Chem.FastFindRings(mol)
    comp = tables["_chem_comp_atom"][0]["comp_id"]
    return comp, mol


def report(name, mol):
    counts = {}
    for atom in mol.GetAtoms():
        counts[atom.GetSymbol()] = counts.get(atom.GetSymbol(), 0) + 1
    print("molecule", name)
    print("elements", " ".join("%s %d" % (s, counts[s]) for s in sorted(counts)))
    print("weight %.4f" % Descriptors.MolWt(mol))
    print("logp %.4f" % Crippen.MolLogP(mol))


def main(paths):
    for path in paths:
        report(*definition(path))
    for name, smiles in SMALL:
        report(name, Chem.AddHs(Chem.MolFromSmiles(smiles)))


if __name__ == "__main__":
    main(sys.argv[1:])
