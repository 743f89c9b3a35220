#!/usr/bin/python3
"""Writes facts of RDKit's own 2-D depiction of component definitions.

    /usr/bin/python3 tools/make_rdkit_depiction.py Tests/fixtures/ccd/*.cif > Tests/fixtures/ccd/rdkit_depiction.txt

Needs Debian python3-rdkit (2022.09), only to write the file; the unit tests
read what it wrote. It reads the two loops it needs itself.

The molecule is what QUIB draws: the heavy atoms of the definition and every
bond between them, metal bonds included, with its charges and bond orders,
unsanitised. RDKit lays it out with Compute2DCoords (its own depictor, not
CoordGen). A crossing is a pair of bonds with four different end atoms whose
segments cross properly (touching or collinear pairs do not count). Each
component gives two lines:

    component ATP
    crossings 0
"""
import shlex
import sys

from rdkit import Chem
from rdkit.Chem import rdDepictor

ORDERS = {"SING": Chem.BondType.SINGLE, "DOUB": Chem.BondType.DOUBLE,
          "TRIP": Chem.BondType.TRIPLE, "AROM": Chem.BondType.AROMATIC}
PERIODIC = Chem.GetPeriodicTable()


def loop(lines, category):
    """The rows of one loop_ as dictionaries; values one line each, as the dictionary writes them."""
    names, rows, k = [], [], 0
    while k < len(lines):
        if lines[k].strip() == "loop_" and k + 1 < len(lines) and lines[k + 1].startswith(category + "."):
            k += 1
            while k < len(lines) and lines[k].startswith(category + "."):
                names.append(lines[k].strip()[len(category) + 1:])
                k += 1
            while k < len(lines) and lines[k].strip() and not lines[k].startswith(("_", "loop_", "#")):
                rows.append(dict(zip(names, shlex.split(lines[k], posix=True))))
                k += 1
            return rows
        k += 1
    return rows


def read(path):
    lines = open(path).read().splitlines()
    atoms = []
    for row in loop(lines, "_chem_comp_atom"):
        charge = row["charge"]
        atoms.append((row["atom_id"], row["type_symbol"].capitalize(),
                      int(charge) if charge.lstrip("-+").isdigit() else 0))
    index = {name: k for k, (name, _, _) in enumerate(atoms)}
    bonds = []
    for row in loop(lines, "_chem_comp_bond"):
        a, b = index.get(row["atom_id_1"]), index.get(row["atom_id_2"])
        order = ORDERS.get(row["value_order"].upper())
        if a is not None and b is not None and order is not None:
            bonds.append((a, b, order))
    comp = next(line.split()[1] for line in lines if line.startswith("_chem_comp.id"))
    return comp, atoms, bonds


def heavy_molecule(atoms, bonds):
    z = [PERIODIC.GetAtomicNumber(symbol) for _, symbol, _ in atoms]
    mol = Chem.RWMol()
    kept = {}
    for k, (_, symbol, charge) in enumerate(atoms):
        if z[k] != 1:
            atom = Chem.Atom(z[k])
            atom.SetFormalCharge(charge)
            atom.SetNoImplicit(True)
            kept[k] = mol.AddAtom(atom)
    for a, b, order in bonds:
        if a in kept and b in kept:
            mol.AddBond(kept[a], kept[b], order)
    return mol


def orient(a, b, e):
    return (b.x - a.x) * (e.y - a.y) - (b.y - a.y) * (e.x - a.x)


def crossings(mol):
    conformer = mol.GetConformer()
    lines = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
    count = 0
    for i in range(len(lines)):
        for j in range(i + 1, len(lines)):
            ends = lines[i] + lines[j]
            if len(set(ends)) < 4:
                continue
            p1, p2, p3, p4 = (conformer.GetAtomPosition(k) for k in ends)
            d1, d2 = orient(p3, p4, p1), orient(p3, p4, p2)
            d3, d4 = orient(p1, p2, p3), orient(p1, p2, p4)
            if min(abs(d1), abs(d2), abs(d3), abs(d4)) < 1e-9:
                continue
            if (d1 > 0) != (d2 > 0) and (d3 > 0) != (d4 > 0):
                count += 1
    return count


def main(paths):
    rdDepictor.SetPreferCoordGen(False)
    for path in paths:
        comp, atoms, bonds = read(path)
        heavy = heavy_molecule(atoms, bonds)
        heavy.UpdatePropertyCache(strict=False)
        Chem.FastFindRings(heavy)
        rdDepictor.Compute2DCoords(heavy)
        print("component", comp)
        print("crossings", crossings(heavy))


if __name__ == "__main__":
    main(sys.argv[1:])
