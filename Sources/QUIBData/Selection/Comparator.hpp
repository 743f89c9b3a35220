#pragma once

// The filters that relate one structure's residues to another aligned member of the set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Selection/StructureSet.hpp"

namespace quib {

// Answers the filters that relate the residues of one structure (the self
// structure) to another member of the set. Residues correspond only through a
// recorded alignment, so two members must be aligned before they compare.
// Made for one filter evaluation; every operation throws CompareError.
class Comparator {
public:
    struct Equivalent {
        Selection selection; // over the peer's atoms
        std::string peer;    // the peer's display name
        std::int64_t paired = 0;
    };

    Comparator(StructureSet set, std::string selfName, Structure selfStructure)
        : set(std::move(set)), selfName(std::move(selfName)), selfStructure(std::move(selfStructure)) {}

    // Residues whose CA (else first atom) lies more than threshold Å from its partner's.
    Selection moved(float threshold, const std::string& from) const;
    // Aligned residues whose partner is a different component.
    Selection mutated(const std::string& from) const;
    // Residues present (or, with present false, missing) in the other member.
    Selection shared(const std::string& with, bool present) const;
    // The other member's residues aligned with the selected ones.
    Equivalent equivalent(const Selection& of, const std::string& in) const;

    StructureSet set;
    std::string selfName;
    Structure selfStructure;

private:
    struct Correspondence {
        const Structure* peer = nullptr; // into set
        Transform toPeerFrame;
        // Per self residue: absent when unmapped, else the peer row as recorded,
        // which may address no residue if the peer was replaced since.
        std::vector<std::optional<std::int64_t>> residueMap;

        bool isPeerResidue(std::int64_t row) const { return row >= 0 && row < peer->residueCount(); }
    };

    Correspondence correspondence(const std::string& name) const;
    std::optional<std::int64_t> spatialPartner(const Correspondence& c, std::int64_t residue, float cutoff) const;
    std::optional<std::int64_t> partner(const Correspondence& c, std::int64_t residue) const;
    // A residue outside the residue map has no counterpart by sequence: a
    // polymer (or standard) residue then has none, anything else is found by position.
    bool seeksByPosition(const Residue& residue) const;
};

} // namespace quib
