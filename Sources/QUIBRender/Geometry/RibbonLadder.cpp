// The nucleotide rungs of the cartoon and the base pairs between them.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBRender/Geometry/RibbonResidues.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"

namespace quib {

namespace {

// The order follows the outer edge of the two fused rings, because plate builds its normal from
// consecutive atoms and the drawn outline joins them in this order.
constexpr std::array<std::string_view, 9> purineRing{"N9", "C8", "N7", "C5", "C6", "N1", "C2", "N3", "C4"};
constexpr std::array<std::string_view, 6> pyrimidineRing{"N1", "C2", "N3", "C4", "C5", "C6"};
constexpr std::array<std::string_view, 5> sugarRing{"C1'", "C2'", "C3'", "C4'", "O4'"};
// Only nitrogens and oxygens of the bases are listed, so bonds made by the sugar or the phosphate
// never count towards a pair.
constexpr std::array<std::string_view, 9> pairingAtoms{"N1", "N2", "N3", "N4", "N6", "N7", "O2", "O4", "O6"};

// The older naming writes "*" where a prime belongs.
std::string primed(std::string name) {
    std::replace(name.begin(), name.end(), '*', '\'');
    return name;
}

// A residue's atoms of the first conformer by name; a later atom of one name wins.
using NameTable = std::map<std::string, std::int64_t, std::less<>>;

// Names are stored with primes, so an atom written "C1*" is found by looking up "C1'".
NameTable namesOf(const Structure& s, const Residue& res) {
    NameTable names;
    for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a)
        if (ribbon::firstConformer(s.atoms.altLoc[std::size_t(a)])) names[primed(s.atomName(a))] = a;
    return names;
}

// Atoms missing from the structure are skipped, and five must remain. A purine can therefore lack
// up to four of its nine atoms and a pyrimidine one of its six, while a sugar needs all five.
template <std::size_t N>
std::optional<RingPlate> plate(const Structure& s, const NameTable& names,
                               const std::array<std::string_view, N>& list) {
    RingPlate p;
    for (std::string_view name : list)
        if (const auto it = names.find(name); it != names.end())
            p.ring.push_back(s.atoms.position(std::size_t(it->second)));
    if (p.ring.size() < 5) return std::nullopt;
    Vec3 sum;
    for (const Vec3& q : p.ring) sum = sum + q;
    p.centre = sum / float(p.ring.size());
    // The normal sums the cross products of every consecutive pair of atoms about the centre, so
    // one atom out of plane tilts it less than a normal taken from three atoms would. Its sign
    // follows the order of the list.
    Vec3 normal;
    for (std::size_t k = 0; k < p.ring.size(); ++k)
        normal = normal + cross(p.ring[k] - p.centre, p.ring[(k + 1) % p.ring.size()] - p.centre);
    const float len = norm(normal);
    // Atoms on one line or on one spot give no usable normal; the negated test rejects NaN as
    // well.
    if (!(len > 1e-6f)) return std::nullopt;
    p.planeNormal = normal / len;
    return p;
}

} // namespace

std::vector<RibbonRung> RibbonBuilder::ladder(const Structure& structure, const std::optional<ResidueSet>& residues) {
    std::vector<RibbonRung> rungs;
    // An empty set asks for no residue, whereas an absent one asks for all of them.
    if (residues && residues->empty()) return rungs;
    const Structure& s = structure;

    // Phosphorus positions are gathered for every observed residue, before the residue filter
    // applies, so the last rung of a chosen stretch still finds the phosphate of the nucleotide
    // after it.
    std::vector<std::optional<Vec3>> phosphorus(std::size_t(s.residueCount()));
    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& res = s.residues[std::size_t(r)];
        if (!res.isObserved) continue;
        for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a)
            if (ribbon::firstConformer(s.atoms.altLoc[std::size_t(a)]) && s.atomName(a) == "P")
                phosphorus[std::size_t(r)] = s.atoms.position(std::size_t(a));
    }

    const auto position = [&](const NameTable& names, std::string_view name) -> std::optional<Vec3> {
        const auto it = names.find(name);
        if (it == names.end()) return std::nullopt;
        return s.atoms.position(std::size_t(it->second));
    };

    for (std::int64_t r = 0; r < s.residueCount(); ++r) {
        const Residue& res = s.residues[std::size_t(r)];
        if (!res.isObserved || (residues && !residues->contains(r))) continue;
        const NameTable names = namesOf(s, res);
        const std::optional<Vec3> c1 = position(names, "C1'");
        // A residue with an atom named "CA" is passed over as not being a nucleotide, and without
        // "C1'" the rung would have no anchor.
        if (names.contains("CA") || !c1) continue;
        // The presence of "N9" alone decides between the two ring lists; the residue's name is not
        // consulted.
        const bool purine = names.contains("N9");
        const std::optional<RingPlate> base = purine ? plate(s, names, purineRing) : plate(s, names, pyrimidineRing);
        if (!base) continue;
        const std::optional<Vec3> glycosidic = purine ? position(names, "N9") : position(names, "N1");
        if (!glycosidic) continue;

        RibbonRung rung;
        rung.phosphate5 = phosphorus[std::size_t(r)];
        const std::size_t next = std::size_t(r + 1);
        // The next residue counts only if it is in the same chain and numbered one higher. After
        // residue 14 comes 15; if 16 follows instead, the rung ends at its own "O3'", so it does
        // not reach across the gap.
        if (next < phosphorus.size() && s.residues[next].chainIndex == res.chainIndex &&
            ribbon::sequenceNumber(s.residues[next]) == ribbon::sequenceNumber(res) + 1 && phosphorus[next])
            rung.phosphate3 = phosphorus[next];
        else
            rung.phosphate3 = position(names, "O3'");
        rung.sugarAtom = position(names, "C3'").value_or(*c1);
        rung.anchor = *c1;
        rung.glycosidic = *glycosidic;
        rung.base = *base;
        rung.sugar = plate(s, names, sugarRing);
        rung.residueIndex = std::int32_t(r);
        rungs.push_back(std::move(rung));
    }
    // Pairing has to wait until all rungs exist, since a bond counts only when both of its
    // residues have one.
    pair(rungs, structure);
    return rungs;
}

void RibbonBuilder::pair(std::vector<RibbonRung>& rungs, const Structure& structure) {
    if (rungs.size() < 2) return;
    const Structure& s = structure;

    // Only the first conformer counts, as for the rungs: one bond seen in two
    // alternate copies is still one bond.
    std::vector<std::int64_t> atoms;
    for (const RibbonRung& rung : rungs) {
        // Rungs of another structure name no residue here.
        if (rung.residueIndex < 0 || rung.residueIndex >= s.residueCount()) continue;
        const Residue& res = s.residues[std::size_t(rung.residueIndex)];
        for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a) {
            if (!ribbon::firstConformer(s.atoms.altLoc[std::size_t(a)])) continue;
            const std::string name = primed(s.atomName(a));
            if (std::find(pairingAtoms.begin(), pairingAtoms.end(), name) != pairingAtoms.end()) atoms.push_back(a);
        }
    }
    if (atoms.size() < 2) return;
    // Used to test whether a residue has a rung; bonds to any other residue are ignored below.
    std::unordered_map<std::int64_t, std::int32_t> rungOfResidue;
    for (std::size_t k = 0; k < rungs.size(); ++k) rungOfResidue.emplace(rungs[k].residueIndex, std::int32_t(k));

    // The same atoms stand on both sides of the search, so bonds within the set of rungs are what
    // is measured.
    const Selection side(s.atomCount(), atoms);
    const MeasureResult bonds = Measure::hydrogenBonds(s, side, side, Aligner::today());

    // Ordered by residue pair, so equal counts are settled the same way on every run.
    std::map<std::pair<std::int32_t, std::int32_t>, int> counts;
    for (const MeasuredPair& bond : bonds.pairs) {
        const std::int32_t ra = s.atoms.residueIndex[std::size_t(bond.a)];
        const std::int32_t rb = s.atoms.residueIndex[std::size_t(bond.b)];
        if (ra == rb || !rungOfResidue.contains(ra) || !rungOfResidue.contains(rb)) continue;
        // Adjacent bases of one strand can come close enough to register bonds without being a
        // pair. Indices 10 and 11 in one chain are skipped, but the same indices in two different
        // chains are kept.
        const bool neighbours = std::llabs(std::int64_t(ra) - std::int64_t(rb)) == 1 &&
                                s.residues[std::size_t(ra)].chainIndex == s.residues[std::size_t(rb)].chainIndex;
        if (neighbours) continue;
        // Putting the lower index first makes a bond from 12 to 5 and one from 5 to 12 add to the
        // same count.
        ++counts[{std::min(ra, rb), std::max(ra, rb)}];
    }

    // Each residue's candidates arrive in ascending order of the other
    // residue, and only a strictly larger count displaces a partner: the
    // lower residue index wins a tie.
    std::unordered_map<std::int32_t, std::pair<std::int32_t, int>> chosen;
    const auto offer = [&](std::int32_t self, std::int32_t other, int count) {
        const auto it = chosen.find(self);
        if (it == chosen.end())
            chosen.emplace(self, std::pair{other, count});
        else if (it->second.second < count)
            it->second = {other, count};
    };
    // Each pair is offered to both of its residues, and each residue chooses for itself, so the
    // result need not be mutual. With three bonds between 5 and 20 and two between 5 and 30,
    // residues 5 and 20 choose each other, while 30 still names 5 as its partner.
    for (const auto& [residuePair, count] : counts) {
        if (count < 2) continue;
        offer(residuePair.first, residuePair.second, count);
        offer(residuePair.second, residuePair.first, count);
    }
    // Every rung is written, so one without a qualifying pair has any earlier partner removed.
    for (RibbonRung& rung : rungs) {
        const auto it = chosen.find(rung.residueIndex);
        rung.partner = it == chosen.end() ? std::nullopt : std::optional<std::int32_t>(it->second.first);
    }
}

} // namespace quib
