/*
 * Finds hydrogen bonds between two selections from heavy-atom positions, judging angles at a
 * computed amide hydrogen where one can be placed and at the donor's antecedent otherwise.
 * Chemistry tables and roleOf decide which atoms may give or take, BackboneGeometry holds the
 * placed hydrogens and antecedents, and testPair applies the rules to one ordered pair. Both
 * Measure::test and search go through testPair, so single tests and whole searches agree. The
 * geometry is keyed by residue row and atom index, so it fits only the structure it was built
 * from.
 */
#include "QUIBData/Analysis/HydrogenBonds.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/PeptideLink.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

namespace {

using Point = Measure::Point;

bool isStandard(std::string_view compID) {
    const auto& table = Aligner::oneLetterTable();
    return table.find(compID) != table.end();
}

bool tableHolds(const HBondChemistry::Table& table, std::string_view compID, std::string_view name) {
    const auto it = table.find(compID);
    return it != table.end() && it->second.count(name) > 0;
}

// What an atom may do in a hydrogen bond, worked out from its residue's code
// and its own name.
enum RoleBits : std::uint8_t { known = 1, donor = 2, acceptor = 4, ligandPolar = 8 };

// The result is never zero because the known bit is set every time; search relies on this to use
// zero for "not worked out yet".
std::uint8_t roleOf(const Structure& s, std::int64_t atom) {
    const std::size_t i = std::size_t(atom);
    const std::string_view comp = s.residues[std::size_t(s.atoms.residueIndex[i])].compID;
    const std::string_view name = s.atomName(atom);
    const bool standard = isStandard(comp);
    const auto& donors = HBondChemistry::donors();
    const std::uint8_t z = s.atoms.elementZ[i];
    // A component the tables do not know: any N or O might be either.
    const bool polar = !standard && donors.find(comp) == donors.end() && (z == 7 || z == 8);
    std::uint8_t bits = known;
    if (polar) bits |= ligandPolar;
    // The backbone N is handled here and not in the table, since it applies to every standard
    // residue. Proline is left out because its ring closes on the N, which has no hydrogen to give
    // in a chain.
    if ((name == "N" && standard && comp != "PRO") || tableHolds(donors, comp, name) || polar) bits |= donor;
    if (((name == "O" || name == "OXT") && standard) || tableHolds(HBondChemistry::acceptors(), comp, name) || polar)
        bits |= acceptor;
    return bits;
}

// Label number first, else author number.
std::optional<std::int64_t> sequenceNumber(const Residue& r) { return r.labelSeqID ? r.labelSeqID : r.authSeqID; }

Point positionOf(const Structure& s, std::int64_t atom) { return s.atoms.position(std::size_t(atom)); }

// The angle Q–P–R at P in degrees; 0 when either arm is degenerate, so an
// angle test refuses.
float angleAt(const Point& p, const Point& q, const Point& r) {
    const Point u = q - p, w = r - p;
    const float lu = norm(u), lw = norm(w);
    if (!(lu > 1e-6f) || !(lw > 1e-6f)) return 0;
    // Rounding can push the cosine of nearly parallel arms just past 1, where acos returns NaN,
    // hence the clamp. Arms (1, 0, 0) and (0, 2, 0) have a dot product of 0 and give 90 degrees.
    return toDegrees(std::acos(std::clamp(dot(u, w) / (lu * lw), -1.f, 1.f)));
}

// The pair is ordered: d gives and a takes, so callers try both ways round. Cheap role and residue
// checks come first, then distance, then one angle test. The last field of the returned pair
// records whether a placed hydrogen was used, which search needs when it ranks two verdicts on the
// same atoms.
std::optional<MeasuredPair> testPair(const Structure& s, std::int64_t d, std::int64_t a, std::uint8_t donorRole,
                                     std::uint8_t acceptorRole, const Measure::BackboneGeometry& geom) {
    if (d == a || !(donorRole & donor) || !(acceptorRole & acceptor)) return std::nullopt;
    const std::int32_t rd = s.atoms.residueIndex[std::size_t(d)], ra = s.atoms.residueIndex[std::size_t(a)];
    if (rd == ra) return std::nullopt;
    const Residue& resD = s.residues[std::size_t(rd)];
    const Residue& resA = s.residues[std::size_t(ra)];
    const std::string_view donorName = s.atomName(d);
    // The amide N and the carbonyl O of neighbouring residues are three bonds apart, never an H-bond.
    if (resD.chainIndex == resA.chainIndex && donorName == "N" && s.atomName(a) == "O") {
        const auto nd = sequenceNumber(resD), na = sequenceNumber(resA);
        // N of residue 11 and O of residue 10 in one chain are refused here, as are N of 10 and O
        // of 11. Without both numbers the pair goes on to the geometric tests.
        if (nd && na && numbers::separation(*nd, *na) == 1) return std::nullopt;
    }
    const Point pd = positionOf(s, d), pa = positionOf(s, a);
    const float dist = norm(pa - pd);
    // The lower bound shuts out covalently bonded and coincident atoms. Written as a negation, the
    // test refuses a NaN distance too.
    if (!(dist > 1.5f && dist <= Measure::hbondMaxDistance)) return std::nullopt;
    if (donorName == "N") {
        // A placed hydrogen settles the matter either way: a pair that fails the angle at H does
        // not get a second chance through the antecedent.
        if (const auto h = geom.amideHydrogens.find(rd); h != geom.amideHydrogens.end()) {
            if (!(angleAt(h->second, pd, pa) >= Measure::hbondMinAngle)) return std::nullopt;
            return MeasuredPair{d, a, dist, true};
        }
    }
    // The angle is antecedent–donor–acceptor, measured at the donor. A donor with no recorded
    // antecedent passes on distance alone.
    if (const auto ante = geom.antecedents.find(d); ante != geom.antecedents.end())
        if (angleAt(pd, ante->second, pa) < Measure::hbondMinAntecedentAngle) return std::nullopt;
    return MeasuredPair{d, a, dist, false};
}

} // namespace

// MARK: - Chemistry tables

HBondChemistry::Table HBondChemistry::nucleotide(const NameSet& a, const NameSet& g, const NameSet& c, const NameSet& t,
                                                 const NameSet& sugar) {
    Table out;
    const auto add = [&](std::initializer_list<const char*> codes, const NameSet& base) {
        NameSet names = base;
        // Each base carries the sugar and phosphate names as well, so a single lookup by component
        // code covers the whole nucleotide.
        names.insert(sugar.begin(), sugar.end());
        for (const char* code : codes) out[code] = names;
    };
    add({"DA", "A", "ADE"}, a);
    add({"DG", "G", "GUA"}, g);
    add({"DC", "C", "CYT"}, c);
    add({"DT", "T", "THY", "DU", "U", "URA"}, t);
    return out;
}

namespace {

// A water's oxygen both gives and takes hydrogen bonds.
void addWaterOxygens(HBondChemistry::Table& t) {
    // emplace leaves an entry that is already in the table as it is.
    for (std::string_view id : ComponentCodes::waters) t.emplace(std::string(id), HBondChemistry::NameSet{"O"});
}

} // namespace

// Built on the first call and shared from then on, so the returned reference stays valid. Backbone
// atoms are absent because roleOf adds them by name.
const HBondChemistry::Table& HBondChemistry::donors() {
    static const Table table = [] {
        Table t{
            {"ARG", {"NE", "NH1", "NH2"}},
            {"ASN", {"ND2"}},
            {"GLN", {"NE2"}},
            {"HIS", {"ND1", "NE2"}},
            {"LYS", {"NZ"}},
            {"SER", {"OG"}},
            {"THR", {"OG1"}},
            {"TRP", {"NE1"}},
            {"TYR", {"OH"}},
            {"CYS", {"SG"}},
        };
        // merge moves in only the codes not yet present; the nucleotide codes and the amino acid
        // codes above do not overlap, so nothing is left behind.
        t.merge(nucleotide({"N6"}, {"N1", "N2"}, {"N4"}, {"N3"}, {"O2'"}));
        addWaterOxygens(t);
        return t;
    }();
    return table;
}

const HBondChemistry::Table& HBondChemistry::acceptors() {
    static const Table table = [] {
        Table t{
            {"ASN", {"OD1"}},        {"ASP", {"OD1", "OD2"}}, {"GLN", {"OE1"}}, {"GLU", {"OE1", "OE2"}},
            {"HIS", {"ND1", "NE2"}}, {"SER", {"OG"}},         {"THR", {"OG1"}}, {"TYR", {"OH"}},
            {"MET", {"SD"}},         {"CYS", {"SG"}},
        };
        t.merge(nucleotide({"N1", "N3", "N7"}, {"O6", "N3", "N7"}, {"O2", "N3"}, {"O2", "O4"},
                           {"OP1", "OP2", "O1P", "O2P", "O3'", "O5'", "O4'", "O2'"}));
        addWaterOxygens(t);
        return t;
    }();
    return table;
}

// Keyed by atom name alone, whatever the residue, so a ligand atom with a listed name is looked up
// in the same way. The backbone N is not listed: its antecedent is the carbonyl carbon of the
// residue before, which the BackboneGeometry constructor records separately.
const std::map<std::string, std::string, std::less<>>& HBondChemistry::antecedent() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"NE", "CD"}, {"NH1", "CZ"}, {"NH2", "CZ"},  {"ND2", "CG"}, {"NE2", "CD"}, {"NZ", "CE"},
        {"OG", "CB"}, {"OG1", "CB"}, {"NE1", "CD1"}, {"OH", "CZ"},  {"SG", "CB"},  {"ND1", "CG"},
        {"N6", "C6"}, {"N4", "C4"},  {"N2", "C2"},   {"N1", "C2"},  {"N3", "C2"},  {"O2'", "C2'"},
    };
    return table;
}

const HBondChemistry::NameSet& HBondChemistry::rotatableDonors() {
    static const NameSet names{"OG", "OG1", "OH", "NZ", "SG"};
    return names;
}

// MARK: - Backbone geometry

Measure::BackboneGeometry::BackboneGeometry(const Structure& s) {
    const AtomTable& t = s.atoms;
    const std::int64_t atomCount = s.atomCount();
    // Per interned name: its backbone role, and the name id of its antecedent
    // (-1 when it has none, or when no atom carries the antecedent's name).
    enum : std::uint8_t { none, roleN, roleC, roleO };
    const std::size_t names = s.atomNames.size();
    std::vector<std::uint8_t> role(names, none);
    std::vector<std::int32_t> antecedentName(names, -1);
    // Names are compared as text here, once per distinct name, so that the loops over atoms below
    // compare integers only.
    for (std::size_t k = 0; k < names; ++k) {
        const std::string& name = s.atomNames[k];
        role[k] = name == "N" ? roleN : name == "C" ? roleC : name == "O" ? roleO : none;
        if (const auto it = HBondChemistry::antecedent().find(name); it != HBondChemistry::antecedent().end())
            for (std::size_t j = 0; j < names; ++j)
                if (s.atomNames[j] == it->second) antecedentName[k] = std::int32_t(j);
    }
    // An id outside the name table becomes -1, which callers must check before using it as an
    // index.
    const auto nameOf = [&](std::int64_t atom) -> std::int32_t {
        const std::int32_t id = t.nameID[std::size_t(atom)];
        return id >= 0 && std::size_t(id) < names ? id : -1;
    };

    struct Carbonyl {
        std::int64_t n = -1, c = -1, o = -1;
    };
    Carbonyl previous;
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& res = s.residues[std::size_t(r)];
        const std::int64_t lo = std::max<std::int64_t>(res.atoms.lower, 0);
        // The range is clipped to the atom table, so a residue whose range runs over either end
        // cannot cause a read outside it.
        const std::int64_t hi = std::min(res.atoms.upper, atomCount);
        // With alternate locations the last atom of a name stands for it.
        Carbonyl here;
        for (std::int64_t a = lo; a < hi; ++a) {
            const std::int32_t id = nameOf(a);
            if (id < 0) continue;
            switch (role[std::size_t(id)]) {
            case roleN: here.n = a; break;
            case roleC: here.c = a; break;
            case roleO: here.o = a; break;
            default: break;
            }
        }
        // Needs a complete carbonyl in the row before and a real peptide link to it; neighbouring
        // rows may belong to different chains or lie across a gap.
        if (r >= 1 && res.compID != "PRO" && here.n >= 0 && previous.c >= 0 && previous.o >= 0 &&
            PeptideLink::links(s, r - 1, r)) {
            const Point k = positionOf(s, previous.c), l = positionOf(s, previous.o), p = positionOf(s, here.n);
            const Point v = k - l;
            const float len = norm(v);
            if (len > 1e-6f) {
                // The hydrogen is put 1 Å from N, pointing opposite to the C=O bond, as in a trans
                // peptide. With C at the origin and O at (0, 1.23, 0), v / len is (0, -1, 0), so H
                // lies at N + (0, -1, 0).
                amideHydrogens[r] = p + v / len;
                antecedents[here.n] = k;
            }
        }
        // Done for every residue, even an incomplete one: its -1 entries stop the next residue
        // from using a carbonyl two rows back.
        previous = here;

        // Side-chain, base and ligand donors. Each alternate copy of a donor
        // hangs from the antecedent of its own location when there is one.
        for (std::int64_t a = lo; a < hi; ++a) {
            const std::int32_t id = nameOf(a);
            if (id < 0 || antecedentName[std::size_t(id)] < 0) continue;
            std::int64_t chosen = -1, sameLocation = -1;
            for (std::int64_t b = lo; b < hi; ++b)
                if (nameOf(b) == antecedentName[std::size_t(id)]) {
                    chosen = b;
                    // With CB present at locations A and B, an SG at B takes the CB at B. If CB
                    // has no copy at the SG's location, the last CB in the residue serves instead.
                    if (t.altLoc[std::size_t(b)] == t.altLoc[std::size_t(a)]) sameLocation = b;
                }
            if (sameLocation >= 0) chosen = sameLocation;
            if (chosen >= 0) antecedents[a] = positionOf(s, chosen);
        }
    }
}

// MARK: - Search

std::optional<MeasuredPair> Measure::test(const Structure& structure, std::int64_t donor, std::int64_t acceptor,
                                          const BackboneGeometry& geom) {
    // Out-of-range indices are answered with no bond, because roleOf and testPair index the atom
    // table unchecked.
    if (donor < 0 || acceptor < 0 || donor >= structure.atomCount() || acceptor >= structure.atomCount())
        return std::nullopt;
    return testPair(structure, donor, acceptor, roleOf(structure, donor), roleOf(structure, acceptor), geom);
}

namespace {

// The geometry is built here, once, when none is given and there is something to test.
MeasureResult search(const Structure& s, const Selection& a, const Selection& b, const std::string& frozen,
                     const Measure::BackboneGeometry* given) {
    using Measure::hbondMaxDistance, Measure::hbondMinAngle, Measure::hbondMinAntecedentAngle;
    MeasureResult result;
    result.kind = MeasureKind::hydrogenBonds;
    result.frozen = frozen;

    const std::int64_t atomCount = s.atomCount();
    const auto within = [atomCount](std::vector<std::int64_t> atoms) {
        // Cuts off indices beyond the structure. The binary search needs the list in ascending
        // order.
        atoms.erase(std::lower_bound(atoms.begin(), atoms.end(), atomCount), atoms.end());
        return atoms;
    };
    const std::vector<std::int64_t> atomsA = within(a.atomIndices()), atomsB = within(b.atomIndices());

    std::vector<MeasuredPair> survivors;
    if (!atomsA.empty() && !atomsB.empty()) {
        std::optional<Measure::BackboneGeometry> built;
        if (!given) built.emplace(s);
        const Measure::BackboneGeometry& geom = given ? *given : *built;
        // Only the second selection goes into the grid; the loop below runs over the first and
        // asks for neighbours within the longest distance testPair accepts.
        const NeighbourGrid grid(s.atoms.x.values(), s.atoms.y.values(), s.atoms.z.values(), atomsB, hbondMaxDistance);
        // Roles are worked out on first use and remembered, as an atom near many others would
        // otherwise repeat the table lookups for each of them.
        std::vector<std::uint8_t> roles(std::size_t(atomCount), 0);
        const auto role = [&](std::int64_t atom) {
            std::uint8_t& r = roles[std::size_t(atom)];
            if (!r) r = roleOf(s, atom);
            return r;
        };
        // One entry per unordered pair; a bond judged at a placed hydrogen
        // outranks one judged without it.
        std::unordered_map<std::uint64_t, std::size_t> seen;
        const auto keep = [&](const MeasuredPair& p) {
            const auto lo = std::uint64_t(std::min(p.a, p.b)), hi = std::uint64_t(std::max(p.a, p.b));
            // Both atom indices fit in 32 bits, so the pair packs into one key: (7, 3) and (3, 7)
            // both become 3 in the upper half and 7 in the lower. The mapped value is the pair's
            // place in survivors, which stays correct because entries are replaced but not moved
            // until the sort.
            const auto [it, fresh] = seen.try_emplace(lo << 32 | hi, survivors.size());
            if (fresh)
                survivors.push_back(p);
            else if (p.usedHydrogen && !survivors[it->second].usedHydrogen)
                survivors[it->second] = p;
        };
        for (const std::int64_t x : atomsA) {
            const std::size_t i = std::size_t(x);
            grid.forEachNeighbour(s.atoms.x[i], s.atoms.y[i], s.atoms.z[i], hbondMaxDistance, [&](std::int32_t y) {
                // Either atom may be the donor, so both directions are tried. If both hold and
                // neither verdict outranks the other, the first one kept decides which atom is
                // reported as donor.
                if (const auto p = testPair(s, x, y, role(x), role(y), geom)) keep(*p);
                if (const auto p = testPair(s, y, x, role(y), role(x), geom)) keep(*p);
            });
        }
        // Sorting by the lower and then the higher index gives a fixed order, since no two
        // survivors share both. The pairs themselves keep the donor in a. This makes the positions
        // stored in seen stale, so keep must not run afterwards.
        std::sort(survivors.begin(), survivors.end(), [](const MeasuredPair& p, const MeasuredPair& q) {
            const auto pl = std::min(p.a, p.b), ql = std::min(q.a, q.b);
            if (pl != ql) return pl < ql;
            return std::max(p.a, p.b) < std::max(q.a, q.b);
        });
    }

    result.criteria = "donor\u2013acceptor \u2264 " + numbers::fixed(hbondMaxDistance, 1) +
                      " \u00C5, D\u2013H\u00B7\u00B7\u00B7A \u2265 " + numbers::fixed(hbondMinAngle, 0) + "\u00B0";
    // The notes added from here on describe the surviving bonds only, so the criteria text can
    // differ between two searches with the same limits. An empty search still returns the basic
    // criteria.
    const bool ligand = std::any_of(survivors.begin(), survivors.end(), [&](const MeasuredPair& p) {
        return (roleOf(s, p.a) & ligandPolar) || (roleOf(s, p.b) & ligandPolar);
    });
    if (ligand) result.criteria += "; ligand N/O taken as donor and acceptor (CCD not consulted)";
    const auto viaAntecedent =
        std::count_if(survivors.begin(), survivors.end(), [](const MeasuredPair& p) { return !p.usedHydrogen; });
    if (viaAntecedent > 0)
        result.criteria += "; " + numbers::integer(viaAntecedent) + " of " +
                           numbers::integer(std::int64_t(survivors.size())) + " via antecedent angle \u2265 " +
                           numbers::fixed(hbondMinAntecedentAngle, 0) + "\u00B0 (hydrogen not determinate)";
    result.pairs = std::move(survivors);
    return result;
}

} // namespace

// Builds the geometry for this one search, and only if both selections have atoms in the
// structure.
MeasureResult Measure::hydrogenBonds(const Structure& s, const Selection& a, const Selection& b,
                                     const std::string& frozen) {
    return search(s, a, b, frozen, nullptr);
}

// Spares repeated searches the cost of rebuilding the geometry. It is only borrowed for the call
// and must come from this same structure.
MeasureResult Measure::hydrogenBonds(const Structure& s, const Selection& a, const Selection& b,
                                     const std::string& frozen, const BackboneGeometry& geometry) {
    return search(s, a, b, frozen, &geometry);
}

} // namespace quib
