#!/usr/bin/python3
"""Writes the space-group table of QUIB as C++ data.

    /usr/bin/python3 tools/make_space_groups.py > Sources/QUIBData/Geometry/SpaceGroupData.inc

The settings, their names, Hall symbols and operators come from gemmi's
space-group data (Debian python3-gemmi 0.5.7). Five monoclinic settings that
this gemmi lacks (B 1 2 1, B 1 21 1, F 1 2 1, F 1 m 1, F 1 d 1) are made from
their Hall symbols by gemmi's Hall parser.

Keys are the normalised names of each setting (upper case, no white space):
its Hermann-Mauguin symbol in short and full form, the extended symbol with an
origin or axes choice, the H names of the hexagonal rhombohedral settings, and
the Hall symbol. Where two groups' names normalise alike, a Hermann-Mauguin
name wins over a Hall symbol and the earlier setting over a later one, so "P2"
is P 1 2 1, "P42" is P 42 and a bare origin-choice name is origin choice 1.
Rhombohedral names without a suffix hold the rhombohedral axes, except "R3",
which holds the hexagonal setting.

Operators are listed in gemmi's order: the identity, the coset expansion of
the Hall generators (the inversion last), then the whole primitive part again
for each centring vector. Triplets are printed as QUIB prints them.
"""
import re
import sys
from fractions import Fraction

import gemmi

EXTRA = [  # (after the last setting of group number, extended symbol, Hall symbol)
    (3, "B 1 2 1", "B 2y"),
    (4, "B 1 21 1", "B 2yb"),
    (5, "F 1 2 1", "F 2y"),
    (8, "F 1 m 1", "F -2y"),
    (9, "F 1 d 1", "F -2yuw"),
]
RHOMBOHEDRAL_AXES_BY_DEFAULT = {"R32", "R-3", "R3M", "R3C", "R-3M", "R-3C"}
DEN = gemmi.Op.DEN


def normalise(name):
    return re.sub(r"\s+", "", name.upper())


def triplet(op):
    parts = []
    for row, t in zip(op.rot, op.tran):
        part = ""
        for coefficient, letter in zip(row, "xyz"):
            if coefficient < 0:
                part += "-" + letter
            elif coefficient > 0:
                part += ("+" if part else "") + letter
        shift = Fraction(t, DEN) % 1
        if shift:
            part += "+%d/%d" % (shift.numerator, shift.denominator)
        parts.append(part or "0")
    return ",".join(parts)


def short_name(hm):
    # gemmi's rule: a monoclinic "X 1 g 1" loses its ones.
    f = hm.split()
    if len(f) == 4 and f[1] == "1" and f[3] == "1":
        return f[0] + f[2]
    return hm.replace(" ", "")


class Setting:
    def __init__(self, number, xhm, hm, short, hall, ext):
        self.number, self.xhm, self.hm, self.short, self.hall, self.ext = number, xhm, hm, short, hall, ext
        ops = gemmi.symops_from_hall(hall)
        self.ops = [triplet(op.wrap()) for op in ops]
        self.group = ops

    def hm_names(self):
        names = [self.hm, self.xhm, self.short]
        if self.ext == "H":
            names.append("H" + self.hm[1:])
        return [normalise(n) for n in names]


def settings():
    out = []
    table = list(gemmi.spacegroup_table())
    extra = sorted(EXTRA)
    for i, sg in enumerate(table):
        ext = sg.ext if sg.ext != "\x00" else ""
        out.append(Setting(sg.number, sg.xhm(), sg.hm, sg.short_name(), sg.hall, ext))
        nxt = table[i + 1].number if i + 1 < len(table) else None
        while extra and extra[0][0] == sg.number and nxt != sg.number:
            number, xhm, hall = extra.pop(0)
            out.append(Setting(number, xhm, xhm, short_name(xhm), hall, ""))
    assert not extra, extra
    return out


def rotation(op):
    return tuple(map(tuple, op.rot))


def plain_expansion(hall):
    """The identity, the powers of the first Hall generator, then for each further
    generator g of order k: g∘o for every operator o listed so far, then g²∘o for
    every o, ..., leaving out rotations already listed."""
    identity = gemmi.Op("x,y,z")
    generators = list(gemmi.generators_from_hall(hall).sym_ops)[1:]
    out = [identity]
    for n, g in enumerate(generators):
        powers = [g]
        while rotation((powers[-1] * g).wrap()) != rotation(identity):
            powers.append((powers[-1] * g).wrap())
        if n == 0:
            out += [p.wrap() for p in powers]
            continue
        listed = list(out)
        for p in powers:
            for o in listed:
                candidate = (p * o).wrap()
                if rotation(candidate) not in {rotation(x) for x in out}:
                    out.append(candidate)
    return [triplet(o) for o in out]


def check(s):
    """The list is a group modulo lattice translations, starts with the identity
    and repeats its primitive part once per centring vector; outside the cubic
    groups with a four-fold axis its order is the plain coset expansion."""
    ops = s.group
    if s.number < 207:
        assert [triplet(o) for o in ops.sym_ops] == plain_expansion(s.hall), s.xhm
    assert s.ops[0] == "x,y,z", s.xhm
    assert len(set(s.ops)) == len(s.ops), s.xhm
    seen = {(tuple(map(tuple, o.rot)), tuple(t % DEN for t in o.tran)) for o in ops}
    for a in ops:
        for b in ops:
            c = (a * b).wrap()
            assert (tuple(map(tuple, c.rot)), tuple(c.tran)) in seen, s.xhm
    n = len(ops.sym_ops)
    for k, cen in enumerate(ops.cen_ops):
        for j, op in enumerate(ops.sym_ops):
            assert s.ops[k * n + j] == triplet(op.translated(cen).wrap()), s.xhm


def main():
    all_settings = settings()
    keys = {}
    # Hermann-Mauguin names first, earlier settings first; Hall symbols fill the rest.
    for s in all_settings:
        for k in s.hm_names():
            keys.setdefault(k, s)
    for s in all_settings:
        keys.setdefault(normalise(s.hall), s)
    for s in all_settings:
        if s.ext == "R" and normalise(s.hm) in RHOMBOHEDRAL_AXES_BY_DEFAULT:
            keys[normalise(s.hm)] = s
    for s in all_settings:
        check(s)

    lists = []
    index = {}
    for k in sorted(keys):
        text = ";".join(keys[k].ops)
        if text not in index:
            index[text] = len(lists)
            lists.append(text)
    w = sys.stdout.write
    w("// Generated by tools/make_space_groups.py from the space-group data of gemmi %s;\n" % gemmi.__version__)
    w("// do not edit. Regenerate with\n")
    w("//   /usr/bin/python3 tools/make_space_groups.py > Sources/QUIBData/Geometry/SpaceGroupData.inc\n")
    w("// %d keys over %d distinct operator lists.\n\n" % (len(keys), len(lists)))
    w("// Each list's triplets in table order, joined by \";\".\n")
    w("constexpr std::string_view spaceGroupLists[] = {\n")
    for text in lists:
        w('    "%s",\n' % text)
    w("};\n\n")
    w("// Every key, in ascending text order, with the index of its list.\n")
    w("constexpr SpaceGroupKey spaceGroupKeys[] = {\n")
    for k in sorted(keys):
        w('    {"%s", %d},\n' % (k.replace('"', '\\"'), index[";".join(keys[k].ops)]))
    w("};\n")
    print("%d keys, %d lists" % (len(keys), len(lists)), file=sys.stderr)


main()
