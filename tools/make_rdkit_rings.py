#!/usr/bin/python3
"""Writes RDKit's rings, ring systems and polar surface area of component definitions.

    /usr/bin/python3 tools/make_rdkit_rings.py Tests/fixtures/ccd/*.cif > Tests/fixtures/ccd/rdkit.txt

Needs Debian python3-rdkit (2022.09) and python3-gemmi, only to write the
file; the unit tests read what it wrote.

Rings are RDKit's smallest set of smallest rings (Chem.GetSSSR) of the
molecule's ring graph as QUIB takes it: the heavy atoms and the bonds between
them, without the bonds to the coordinating metals (so haem's iron closes no
ring). A ring system is a set of rings joined through shared bonds, grouped
from RDKit's bond rings. Each line names atoms by their ids, sorted:

    component ATP
    ring 5 C1' C2' C3' C4' O4'
    system 2 C2 C4 C5 C6 C8 N1 N3 N7 N9     (rings in it, then its atoms)
    tpsa 279.13 308.56                      (N and O; with S and P)

TPSA is RDKit's CalcTPSA on the whole definition with its charges and bond
orders, sanitised (RDKit perceives aromaticity itself) and its hydrogens made
implicit; asked with force, since RDKit otherwise repeats its first answer.
"tpsa none" when RDKit refuses to sanitise the definition (haem's iron).
"""
import sys

import gemmi
from rdkit import Chem
from rdkit.Chem import rdMolDescriptors

COORDINATING_METALS = {11, 12, 19, 20, 25, 26, 27, 28, 29, 30, 42, 47, 48, 55, 56, 80}
ORDERS = {"SING": Chem.BondType.SINGLE, "DOUB": Chem.BondType.DOUBLE,
          "TRIP": Chem.BondType.TRIPLE, "AROM": Chem.BondType.AROMATIC}
PERIODIC = Chem.GetPeriodicTable()


def read(path):
    block = gemmi.cif.read_file(path).sole_block()
    atoms = []
    for row in block.find("_chem_comp_atom.", ["atom_id", "type_symbol", "charge"]):
        symbol = gemmi.cif.as_string(row[1])
        charge = gemmi.cif.as_string(row[2])
        atoms.append((gemmi.cif.as_string(row[0]), symbol.capitalize(), int(charge) if charge.lstrip("-+").isdigit() else 0))
    index = {name: k for k, (name, _, _) in enumerate(atoms)}
    bonds = []
    for row in block.find("_chem_comp_bond.", ["atom_id_1", "atom_id_2", "value_order"]):
        a, b = index.get(gemmi.cif.as_string(row[0])), index.get(gemmi.cif.as_string(row[1]))
        order = ORDERS.get(gemmi.cif.as_string(row[2]).upper())
        if a is not None and b is not None and order is not None:
            bonds.append((a, b, order))
    return block.find_value("_chem_comp.id"), atoms, bonds


def molecule(atoms, bonds, keep_atom, keep_bond):
    mol = Chem.RWMol()
    kept = {}
    for k, (_, symbol, charge) in enumerate(atoms):
        if keep_atom(k):
            atom = Chem.Atom(PERIODIC.GetAtomicNumber(symbol))
            atom.SetFormalCharge(charge)
            atom.SetNoImplicit(True)
            kept[k] = mol.AddAtom(atom)
    for a, b, order in bonds:
        if a in kept and b in kept and keep_bond(a, b):
            mol.AddBond(kept[a], kept[b], order)
    return mol, {v: k for k, v in kept.items()}


def main(paths):
    for path in paths:
        comp, atoms, bonds = read(path)
        z = [PERIODIC.GetAtomicNumber(symbol) for _, symbol, _ in atoms]
        print("component", gemmi.cif.as_string(comp))

        graph, original = molecule(atoms, bonds, lambda k: z[k] != 1,
                                   lambda a, b: z[a] not in COORDINATING_METALS and z[b] not in COORDINATING_METALS)
        graph.UpdatePropertyCache(strict=False)
        rings = [[original[k] for k in ring] for ring in Chem.GetSSSR(graph)]
        names = lambda ks: " ".join(sorted(atoms[k][0] for k in ks))
        for ring in sorted(rings, key=lambda r: (len(r), names(r))):
            print("ring", len(ring), names(ring))

        bond_rings = [set(r) for r in graph.GetRingInfo().BondRings()]
        groups = list(range(len(bond_rings)))
        def find(i):
            while groups[i] != i:
                i = groups[i]
            return i
        for i in range(len(bond_rings)):
            for j in range(i + 1, len(bond_rings)):
                if bond_rings[i] & bond_rings[j]:
                    groups[find(j)] = find(i)
        systems = {}
        atom_rings = graph.GetRingInfo().AtomRings()
        for i in range(len(bond_rings)):
            systems.setdefault(find(i), []).append(i)
        lines = []
        for members in systems.values():
            members_atoms = {original[k] for i in members for k in atom_rings[i]}
            lines.append((len(members), names(members_atoms)))
        for count, text in sorted(lines, key=lambda l: (-l[0], l[1])):
            print("system", count, text)

        whole, _ = molecule(atoms, bonds, lambda k: True, lambda a, b: True)
        try:
            Chem.SanitizeMol(whole)
            heavy = Chem.RemoveHs(whole)
            print("tpsa %.2f %.2f" % (rdMolDescriptors.CalcTPSA(heavy, force=True),
                                       rdMolDescriptors.CalcTPSA(heavy, force=True, includeSandP=True)))
        except Exception:
            print("tpsa none")


if __name__ == "__main__":
    main(sys.argv[1:])
