/*
 * Measures what two selections do to each other: van der Waals contacts, clashes, profiled
 * interactions and buried surface. Contacts and clashes share vdwPairs, which searches a neighbour
 * grid built over the second selection; clashes then filters its pairs by sequence, hydrogen bonds
 * and disulphides. The interaction measure reshapes an Interactions::profile into pairs, and
 * buriedArea combines three surface computations. Each result is assembled by counted, which
 * carries the caller's frozen text through unchanged.
 */
#include "QUIBData/Analysis/Contacts.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/HydrogenBonds.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib::Measure {

namespace {

// Also the grid's search distance in vdwPairs, so a pair farther apart than this is never
// examined, whatever slack the caller gives.
constexpr float pairSearch = 6; // Å: the widest two radii with the tolerance

// Leaves the result's value at its default; buriedArea is the one caller that fills it in
// afterwards.
MeasureResult counted(MeasureKind kind, std::vector<MeasuredPair> pairs, std::string criteria,
                      const std::string& frozen) {
    MeasureResult r;
    r.kind = kind;
    r.pairs = std::move(pairs);
    r.criteria = std::move(criteria);
    r.frozen = frozen;
    return r;
}

// Atom pairs of different residues, one from each selection, within the two
// radii plus the slack: inclusive, or strictly closer with `requireOverlap`.
// Coincident copies (0.1 Å or closer) are never a pair.
std::vector<MeasuredPair> vdwPairs(const Structure& s, const Selection& a, const Selection& b, float slack,
                                   bool requireOverlap) {
    std::vector<MeasuredPair> pairs;
    const std::vector<std::int64_t> bAtoms = b.atomIndices();
    if (bAtoms.empty()) return pairs;
    const AtomTable& t = s.atoms;
    const std::size_t n = std::size_t(s.atomCount());
    const NeighbourGrid grid(t.x.values(), t.y.values(), t.z.values(), bAtoms, pairSearch);
    for (std::int64_t i : a.atomIndices()) {
        // Leaving the loop, rather than skipping one atom, relies on atomIndices being in
        // ascending order: after the first index past the structure, the rest are past it too.
        if (std::uint64_t(i) >= n) break;
        const Vec3 at = t.position(std::size_t(i));
        const float ri = Element::radius(t.elementZ[std::size_t(i)]);
        const std::int32_t residue = t.residueIndex[std::size_t(i)];
        grid.forEachNeighbour(at.x, at.y, at.z, pairSearch, [&](std::int32_t j) {
            if (j == i || t.residueIndex[std::size_t(j)] == residue) return;
            const float d = norm(t.position(std::size_t(j)) - at);
            // The slack is positive for contacts and negative for clashes. Two radii of 1.7 Å with
            // a slack of -0.4 give a reach of 3.0 Å, so atoms 2.8 Å apart overlap enough and atoms
            // 3.1 Å apart do not.
            const float reach = slack + (ri + Element::radius(t.elementZ[std::size_t(j)]));
            // Both tests are written as negations so that a NaN distance is refused as well.
            if (!(d > 0.1f) || !(requireOverlap ? d < reach : d <= reach)) return;
            // The lower index goes first whichever selection it came from, so both sightings of a
            // pair become equal entries that can be merged below.
            pairs.push_back({std::min<std::int64_t>(i, j), std::max<std::int64_t>(i, j), d, false});
        });
    }
    // The same pair is met from both sides when both atoms lie in both selections.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const MeasuredPair& p, const MeasuredPair& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
    // std::unique removes only adjacent duplicates, so it depends on the sort just above. The sort
    // also makes the output independent of the order in which the grid visits neighbours.
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const MeasuredPair& p, const MeasuredPair& q) { return p.a == q.a && p.b == q.b; }),
                pairs.end());
    return pairs;
}

// The label number wins over the author number. Either may be absent, and clashes then skips its
// sequence test.
std::optional<std::int64_t> sequenceNumber(const Residue& r) { return r.labelSeqID ? r.labelSeqID : r.authSeqID; }

// Residue rows joined by a disulphide: SG sulphurs closer than 2.5 Å, anywhere in the structure.
std::set<std::pair<std::int32_t, std::int32_t>> disulphides(const Structure& s) {
    const AtomTable& t = s.atoms;
    std::vector<std::int64_t> sulphurs;
    for (std::int64_t i = 0; i < s.atomCount(); ++i)
        if (t.elementZ[std::size_t(i)] == 16 && s.atomName(i) == "SG") sulphurs.push_back(i);
    std::set<std::pair<std::int32_t, std::int32_t>> bridged;
    if (sulphurs.size() < 2) return bridged;
    const float bond = 2.5f;
    const NeighbourGrid grid(t.x.values(), t.y.values(), t.z.values(), sulphurs, bond);
    for (std::int64_t i : sulphurs) {
        const Vec3 at = t.position(std::size_t(i));
        grid.forEachNeighbour(at.x, at.y, at.z, bond, [&](std::int32_t j) {
            if (j == i) return;
            if (!(norm(t.position(std::size_t(j)) - at) < bond)) return;
            const std::int32_t ri = t.residueIndex[std::size_t(i)], rj = t.residueIndex[std::size_t(j)];
            // Each bridge is met from both of its sulphurs, and the ordered pair lets the set keep
            // it once. Two SG copies in one residue would enter as (r, r), which matches nothing
            // in clashes because vdwPairs never pairs atoms of the same residue.
            bridged.insert({std::min(ri, rj), std::max(ri, rj)});
        });
    }
    return bridged;
}

// A contact between groups of atoms is reduced to the first atom of each side, but keeps the
// contact's own distance, which need not be the distance between those two atoms.
std::vector<MeasuredPair> rows(const Interactions::Kind& kind) {
    std::vector<MeasuredPair> out;
    for (const Interactions::Contact& c : kind.contacts)
        if (!c.subjectAtoms.empty() && !c.environmentAtoms.empty())
            out.push_back({c.subjectAtoms.front(), c.environmentAtoms.front(), c.distance, false});
    return out;
}

// Fixes the probe radius for the three areas that buriedArea adds and subtracts; they are
// comparable only when probe and point count agree.
float surfaceOf(const Structure& s, const Selection& atoms, std::int64_t points) {
    return ShrakeRupley::compute(s, points, ShrakeRupley::probeRadius, false, atoms).total();
}

} // namespace

MeasureResult contacts(const Structure& structure, const Selection& a, const Selection& b, float tolerance,
                       const std::string& frozen) {
    return counted(MeasureKind::contacts, vdwPairs(structure, a, b, tolerance, false),
                   "van der Waals contact within " + numbers::fixed(tolerance, 1) + " \u00C5", frozen);
}

MeasureResult clashes(const Structure& structure, const Selection& a, const Selection& b, float overlap,
                      const std::string& frozen) {
    // Built once for the whole call, since it walks every residue; the hydrogen-bond tests in the
    // loop only look things up in it.
    const BackboneGeometry geometry(structure);
    const auto bridged = disulphides(structure);
    std::vector<MeasuredPair> kept;
    for (const MeasuredPair& p : vdwPairs(structure, a, b, -overlap, true)) {
        const std::int32_t ra = structure.atoms.residueIndex[std::size_t(p.a)],
                           rb = structure.atoms.residueIndex[std::size_t(p.b)];
        const Residue &resA = structure.residues[std::size_t(ra)], &resB = structure.residues[std::size_t(rb)];
        if (resA.chainIndex == resB.chainIndex) {
            const auto na = sequenceNumber(resA), nb = sequenceNumber(resB);
            // Residues 10 and 11 of one chain are skipped, while 10 and 12 go on to the next
            // tests. When either residue has no number, the pair stays in.
            if (na && nb && numbers::separation(*na, *nb) < 2) continue;
        }
        // A pair carries no direction, so each atom is tried as the donor in turn.
        if (test(structure, p.a, p.b, geometry) || test(structure, p.b, p.a, geometry)) continue;
        // The key must be ordered, lower row first, exactly as disulphides inserts it.
        if (bridged.count({std::min(ra, rb), std::max(ra, rb)})) continue;
        kept.push_back(p);
    }
    return counted(MeasureKind::clashes, std::move(kept),
                   "van der Waals overlap > " + numbers::fixed(overlap, 1) +
                       " \u00C5, excluding bonded, 1-3 and hydrogen-bonded pairs",
                   frozen);
}

std::optional<MeasureResult> interaction(const Structure& structure, MeasureKind kind, const Selection& subject,
                                         const Selection& environment, const std::string& frozen) {
    const std::vector<Interactions::Kind> profile = Interactions::profile(structure, subject, environment);
    if (kind != MeasureKind::interactions) {
        const auto record = std::find_if(profile.begin(), profile.end(),
                                         [&](const Interactions::Kind& k) { return k.name == kind.rawValue(); });
        // An absent count means the kind was not computed and gives no result; a count of zero
        // gives a result with no pairs.
        if (record == profile.end() || !record->count) return std::nullopt;
        return counted(kind, rows(*record), record->criteria, frozen);
    }

    std::vector<MeasuredPair> pairs;
    std::string summary;
    std::int64_t computed = 0;
    for (const Interactions::Kind& k : profile) {
        if (!k.count) continue;
        // Counts the kinds that were computed, including those that found nothing, so that "none
        // found" can be told from "nothing computed" below.
        ++computed;
        const std::vector<MeasuredPair> found = rows(k);
        pairs.insert(pairs.end(), found.begin(), found.end());
        if (*k.count > 0) summary += (summary.empty() ? "" : ", ") + numbers::integer(*k.count) + " " + k.name;
    }
    if (computed == 0) return std::nullopt;
    if (summary.empty()) summary = "none of " + numbers::integer(computed) + " PLIP kinds";
    return counted(MeasureKind::interactions, std::move(pairs), "PLIP criteria, per kind \u2014 " + summary, frozen);
}

MeasureResult buriedArea(const Structure& structure, const Selection& a, const Selection& b, std::int64_t points,
                         const std::string& frozen) {
    // The union keeps its receiver's universe, so the wider one receives.
    const Selection both = a.universe() >= b.universe() ? a.unionWith(b) : b.unionWith(a);
    // If A alone exposes 500 Å², B alone 400 and the two together 700, the result is 200 Å², the
    // loss on both sides added up.
    const float buried =
        surfaceOf(structure, a, points) + surfaceOf(structure, b, points) - surfaceOf(structure, both, points);
    MeasureResult r = counted(MeasureKind::buriedArea, {},
                              "total area buried on both sides, probe 1.4 \u00C5, " + numbers::integer(points) +
                                  " points, solvent excluded",
                              frozen);
    r.value = buried > 0 ? buried : 0.f; // NaN falls to 0 too
    return r;
}

} // namespace quib::Measure
