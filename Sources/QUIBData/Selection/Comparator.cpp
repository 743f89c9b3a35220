/*
 * Selects residues by how they compare with another member of the set. Each filter first builds a
 * correspondence, which holds the peer, the transform into its frame and a map from self rows to
 * peer rows, then walks the self residues once and inserts whole residues into a selection. Rows
 * the map leaves out may still be matched by position, but only where a filter goes through
 * partner.
 */
#include "QUIBData/Selection/Comparator.hpp"

#include <cmath>

namespace quib {

namespace {

// Ligands, waters and other non-polymer components are matched by position within this distance.
constexpr float spatialCutoff = 1.2f;

// The first atom named CA, else the first atom; none for a residue without atoms.
std::optional<std::int64_t> anchorAtom(const Structure& s, const Residue& r) {
    if (r.atoms.isEmpty()) return std::nullopt;
    for (std::int64_t a = r.atoms.lower; a < r.atoms.upper; ++a)
        if (s.atomName(a) == "CA") return a;
    return r.atoms.lower;
}

void insertAtoms(Selection& out, const Residue& r) {
    for (std::int64_t a = r.atoms.lower; a < r.atoms.upper; ++a) out.insert(a);
}

} // namespace

// The unknown name is tested before the missing alignment, so each case throws its own error. The
// result points into the set and must not outlive it.
Comparator::Correspondence Comparator::correspondence(const std::string& name) const {
    const PlacedStructure* peer = set.structure(name);
    if (!peer) throw CompareError::noSuchStructure(name);
    const auto relation = set.relation(selfName, name);
    if (!relation) {
        const auto shown = [&](const std::string& n) { return set.displayName(set.canonicalName(n).value_or(n)); };
        throw CompareError::notAligned(shown(selfName), shown(name));
    }

    Correspondence c;
    c.peer = &peer->structure;
    // An alignment is recorded once, from mobile to reference. When the self structure is the
    // reference, the transform is inverted and each pair is read the other way round, so both must
    // follow the same flag.
    c.toPeerFrame = relation->inverted ? relation->alignment.transform.inverted() : relation->alignment.transform;
    c.residueMap.assign(std::size_t(selfStructure.residueCount()), std::nullopt);
    for (const ResiduePair& pair : relation->alignment.residuePairs) {
        const std::int64_t self = relation->inverted ? pair.reference : pair.mobile;
        const std::int64_t other = relation->inverted ? pair.mobile : pair.reference;
        // Self rows outside this structure are never asked about.
        if (self >= 0 && self < selfStructure.residueCount()) c.residueMap[std::size_t(self)] = other;
    }
    return c;
}

// Compares the first atom of each residue, not its CA, and accepts only the same component. The
// nearest candidate wins, the lower row on a tie. Nothing marks a peer residue as taken, so two
// self residues can get the same partner.
std::optional<std::int64_t> Comparator::spatialPartner(const Correspondence& c, std::int64_t residue,
                                                       float cutoff) const {
    const Residue& r = selfStructure.residues[std::size_t(residue)];
    if (r.atoms.isEmpty()) return std::nullopt;
    const auto a = std::size_t(r.atoms.lower);
    const auto p = c.toPeerFrame.apply(selfStructure.atoms.x[a], selfStructure.atoms.y[a], selfStructure.atoms.z[a]);
    const Structure& peer = *c.peer;
    // Squared distances are compared to spare a root per candidate: a cutoff of 1.2 gives a limit
    // of 1.44, itself included.
    const float limit = cutoff * cutoff;
    std::optional<std::int64_t> best;
    float bestD2 = 0;
    for (std::int64_t k = 0; k < peer.residueCount(); ++k) {
        const Residue& q = peer.residues[std::size_t(k)];
        if (q.atoms.isEmpty() || q.compID != r.compID) continue;
        const auto b = std::size_t(q.atoms.lower);
        const float dx = p[0] - peer.atoms.x[b], dy = p[1] - peer.atoms.y[b], dz = p[2] - peer.atoms.z[b];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= limit && (!best || d2 < bestD2)) {
            best = k;
            bestD2 = d2;
        }
    }
    return best;
}

// The entity's type decides when the entity is known; the component's name is only the fallback.
bool Comparator::seeksByPosition(const Residue& residue) const {
    if (const auto it = selfStructure.entities.find(residue.entityID); it != selfStructure.entities.end())
        return it->second.type != EntityType::polymer;
    return !ComponentRef::isStandard(residue.compID);
}

std::optional<std::int64_t> Comparator::partner(const Correspondence& c, std::int64_t residue) const {
    // A recorded pair is final: if its row addresses no peer residue, the answer is none and no
    // search by position follows.
    if (const auto& mapped = c.residueMap[std::size_t(residue)]) {
        if (c.isPeerResidue(*mapped)) return *mapped;
        return std::nullopt;
    }
    if (!seeksByPosition(selfStructure.residues[std::size_t(residue)])) return std::nullopt;
    return spatialPartner(c, residue, spatialCutoff);
}

Selection Comparator::moved(float threshold, const std::string& from) const {
    const Correspondence c = correspondence(from);
    const Structure& peer = *c.peer;
    const auto& self = selfStructure;
    Selection out(self.atomCount());
    for (std::int64_t k = 0; k < self.residueCount(); ++k) {
        const Residue& r = self.residues[std::size_t(k)];
        if (!r.isObserved) continue;
        const auto p = partner(c, k);
        if (!p) continue;
        const auto selfAtom = anchorAtom(self, r);
        const auto peerAtom = anchorAtom(peer, peer.residues[std::size_t(*p)]);
        if (!selfAtom || !peerAtom) continue;
        const auto s = std::size_t(*selfAtom), t = std::size_t(*peerAtom);
        const auto q = c.toPeerFrame.apply(self.atoms.x[s], self.atoms.y[s], self.atoms.z[s]);
        const float dx = q[0] - peer.atoms.x[t], dy = q[1] - peer.atoms.y[t], dz = q[2] - peer.atoms.z[t];
        // A distance equal to the threshold does not count as moved. For a pair found by position
        // with no CA on either side, this is the distance already held to 1.2, so a threshold of 2
        // never selects it.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > threshold) insertAtoms(out, r);
    }
    return out;
}

// Reads the map alone, since a match by position requires equal components and could never show a
// difference.
Selection Comparator::mutated(const std::string& from) const {
    const Correspondence c = correspondence(from);
    Selection out(selfStructure.atomCount());
    for (std::int64_t k = 0; k < selfStructure.residueCount(); ++k) {
        const auto& mapped = c.residueMap[std::size_t(k)];
        if (!mapped || !c.isPeerResidue(*mapped)) continue;
        const Residue& r = selfStructure.residues[std::size_t(k)];
        if (c.peer->residues[std::size_t(*mapped)].compID != r.compID) insertAtoms(out, r);
    }
    return out;
}

Selection Comparator::shared(const std::string& with, bool present) const {
    const Correspondence c = correspondence(with);
    Selection out(selfStructure.atomCount());
    for (std::int64_t k = 0; k < selfStructure.residueCount(); ++k) {
        bool found;
        // A mapped row counts as present only if the peer observed it, so a residue left
        // unmodelled there is reported as missing. An unmapped polymer residue finds no partner
        // and is missing too.
        if (const auto& mapped = c.residueMap[std::size_t(k)])
            found = c.isPeerResidue(*mapped) && c.peer->residues[std::size_t(*mapped)].isObserved;
        else
            found = partner(c, k).has_value();
        if (found == present) insertAtoms(out, selfStructure.residues[std::size_t(k)]);
    }
    return out;
}

Comparator::Equivalent Comparator::equivalent(const Selection& of, const std::string& in) const {
    const Correspondence c = correspondence(in);
    Equivalent out{Selection(c.peer->atomCount()), set.displayName(set.canonicalName(in).value_or(in)), 0};
    for (std::int64_t k = 0; k < selfStructure.residueCount(); ++k) {
        const auto& mapped = c.residueMap[std::size_t(k)];
        if (!mapped || !c.isPeerResidue(*mapped)) continue;
        const Residue& r = selfStructure.residues[std::size_t(k)];
        bool touched = false;
        // One selected atom is enough to bring in the whole peer residue, so the scan stops at the
        // first hit.
        for (std::int64_t a = r.atoms.lower; a < r.atoms.upper && !touched; ++a) touched = of.contains(a);
        if (!touched) continue;
        insertAtoms(out.selection, c.peer->residues[std::size_t(*mapped)]);
        // Counts self residues, not atoms: three selected atoms in one residue add 1.
        ++out.paired;
    }
    return out;
}

} // namespace quib
