#pragma once

// Superposing one structure onto another: the fitted atoms, chain and residue pairs, and the aligner.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

struct AtomSelectorCases {
    enum Value : std::uint8_t { caAtoms, backboneAtoms, allAtoms };
    static constexpr auto rawValues = std::to_array<std::string_view>({"CA atoms", "backbone atoms", "all atoms"});
};

// Which atoms a superposition fits.
class AtomSelector : public RawValueEnum<AtomSelector, AtomSelectorCases> {
public:
    using RawValueEnum::RawValueEnum;
};

struct ChainPair {
    std::string mobile;    // author chain id of the mobile chain
    std::string reference; // author chain id of the reference chain
    float identity = 0;    // fraction of aligned pairs with equal one-letter codes
    std::int64_t alignedResidues = 0;
    friend bool operator==(const ChainPair&, const ChainPair&) = default;
};

// Residue rows of the two structures.
struct ResiduePair {
    std::int32_t mobile = 0;
    std::int32_t reference = 0;
    friend bool operator==(const ResiduePair&, const ResiduePair&) = default;
};

// A superposition of one structure onto another.
struct Alignment {
    std::string mobileID;
    std::string referenceID;
    Transform transform;                   // carries mobile coordinates into the reference frame
    std::vector<ChainPair> chainPairs;     // best first
    std::vector<ResiduePair> residuePairs; // chain pair by chain pair, each in sequence order
    std::int64_t atomPairCount = 0;
    float rmsd = 0;
    AtomSelector selector = AtomSelector::caAtoms;
    std::string frozen; // the record that replays it
    // Mobile chains left unpaired because even their closest match fell below
    // the pairing threshold: that match, its identity with the gaps inside the
    // aligned stretch counted, and its aligned residues.
    std::vector<ChainPair> notPaired;

    // The RMSD line, the chains paired, any chains not paired and why, and the
    // frozen stamp, one per line.
    std::string report() const;
    // The partner of the first residue pair holding this row; none when unpaired.
    std::optional<std::int32_t> equivalentOfMobileResidue(std::int32_t residue) const;
    std::optional<std::int32_t> equivalentOfReferenceResidue(std::int32_t residue) const;

    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// A member of the structure set and the superposition that currently places it.
struct PlacedStructure {
    Structure structure;
    std::optional<Alignment> alignment;

    explicit PlacedStructure(Structure s, std::optional<Alignment> a = std::nullopt)
        : structure(std::move(s)), alignment(std::move(a)) {}

    // The alignment's transform, or the identity when not aligned.
    const Transform& transform() const { return alignment ? alignment->transform : Transform::identity; }
    bool isAligned() const { return alignment.has_value(); }
    void align(Alignment to) { alignment = std::move(to); }
    void unalign() { alignment.reset(); }
    // The atom's coordinates in the reference frame; the index must be in the atom table.
    std::array<float, 3> position(std::int64_t ofAtom) const;
    // The structure's render attributes with every position moved by the alignment.
    RenderAttributes renderAttributes(const std::optional<Selection>& visible, float radiusScale) const;
};

// Why two structures could not be superposed; description() is the sentence shown.
class AlignError : public Error {
public:
    enum class Kind : std::uint8_t { noPolymerChains, noCorrespondence, tooFewPairs, notRelated };

    static AlignError noPolymerChains(std::string structure);
    static AlignError noCorrespondence(std::string mobile, std::string reference);
    static AlignError tooFewPairs(std::int64_t found);
    // Every chain pairing fell below the threshold; `closest` is the best of them.
    static AlignError notRelated(std::string mobile, std::string reference, ChainPair closest);

    Kind kind() const noexcept { return kind_; }
    // The structure name (noPolymerChains) or the mobile name; empty for tooFewPairs.
    const std::string& mobile() const noexcept { return mobile_; }
    const std::string& reference() const noexcept { return reference_; }
    std::int64_t found() const noexcept { return found_; }
    const ChainPair& closest() const noexcept { return closest_; }

    friend bool operator==(const AlignError& a, const AlignError& b) {
        return a.kind_ == b.kind_ && a.mobile_ == b.mobile_ && a.reference_ == b.reference_ && a.found_ == b.found_ &&
               a.closest_ == b.closest_;
    }

private:
    AlignError(Kind kind, std::string mobile, std::string reference, std::int64_t found, ChainPair closest);
    static std::string message(Kind kind, const std::string& mobile, const std::string& reference, std::int64_t found,
                               const ChainPair& closest);

    Kind kind_;
    std::string mobile_, reference_;
    std::int64_t found_ = 0;
    ChainPair closest_;
};

// Aligner (OneLetterCodes.hpp) is already a complete struct, which C++ cannot
// reopen; the chain alignment lives here until Aligner declares it.
struct ChainAligner {
    ChainAligner() = delete;

    // A chain pairing below either bound is refused. Chains of unrelated
    // sequence still share a fifth or more of their letters once gaps are
    // placed to line them up, and sequence alignments only begin to mean
    // homology at about 30% identity (the "twilight zone" below it is where
    // unrelated pairs crowd in). Identity here counts the gaps inside the
    // aligned stretch, so a short chain threaded through a long one, which
    // matches most of its letters by chance, does not pass. Ten residues keep
    // a chance match of a few letters from standing for a chain, while
    // peptides and dodecamer duplexes still pair.
    static constexpr float minimumIdentity = 0.3f;
    static constexpr std::int64_t minimumAlignedResidues = 10;

    // Pairs the polymer chains of the two by sequence and superposes the chosen
    // atoms; `frozen` is passed through into the result. Names default to the
    // structures' ids. Throws AlignError and returns nothing partial.
    static Alignment align(const Structure& mobile, const std::optional<std::string>& mobileName,
                           const Structure& reference, const std::optional<std::string>& referenceName, AtomSelector by,
                           const std::string& frozen);

    // Needleman-Wunsch global alignment (match +2, mismatch -1, gap -2; ties
    // go to the diagonal, then up): the aligned positions (mobile, reference),
    // in increasing order. Empty when either text is.
    static std::vector<std::pair<std::int32_t, std::int32_t>> needlemanWunsch(std::string_view mobile,
                                                                              std::string_view reference);
};

} // namespace quib
