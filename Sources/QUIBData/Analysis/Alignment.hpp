#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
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
    Transform transform; // carries mobile coordinates into the reference frame
    std::vector<ChainPair> chainPairs;
    std::vector<ResiduePair> residuePairs;
    std::int64_t atomPairCount = 0;
    float rmsd = 0;
    AtomSelector selector = AtomSelector::caAtoms;
    std::string frozen; // the record that replays it
    friend bool operator==(const Alignment&, const Alignment&) = default;
};

// A member of the structure set and the superposition that currently places it.
struct PlacedStructure {
    Structure structure;
    std::optional<Alignment> alignment;

    explicit PlacedStructure(Structure s, std::optional<Alignment> a = std::nullopt)
        : structure(std::move(s)), alignment(std::move(a)) {}
};

// Aligner (OneLetterCodes.hpp) is already a complete struct, which C++ cannot
// reopen; the chain alignment lives here until Aligner declares it.
struct ChainAligner {
    ChainAligner() = delete;
    // Pairs the polymer chains of the two by sequence and superposes the chosen
    // atoms; `frozen` is passed through into the result.
    static Alignment align(const Structure& mobile, const std::optional<std::string>& mobileName,
                           const Structure& reference, const std::optional<std::string>& referenceName,
                           AtomSelector by, const std::string& frozen);
};

} // namespace quib
