#pragma once

// The residues a figure drawn from a model could overstate, and the textures that mark them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct Structure;

// What a figure drawn from a model could overstate about one residue. The
// declaration order is the precedence order: a residue is drawn with the
// texture of its first flag.
struct HonestyFlagCases {
    enum Value : std::uint8_t {
        unobserved,
        zeroOccupancy,
        alternateConformation,
        sidechainNotModelled,
        crystallisationAdditive,
        expressionTag,
        engineeredMutation,
        fusionPartner,
    };
    static constexpr auto rawValues = std::to_array<std::string_view>({
        "unobserved",
        "zeroOccupancy",
        "alternateConformation",
        "sidechainNotModelled",
        "crystallisationAdditive",
        "expressionTag",
        "engineeredMutation",
        "fusionPartner",
    });
};

class HonestyFlag : public RawValueEnum<HonestyFlag, HonestyFlagCases> {
public:
    using RawValueEnum::RawValueEnum;
    std::string_view label() const;
};

// How a flagged residue is drawn: always by texture, never by a colour change.
struct HonestyTextureCases {
    enum Value : std::uint8_t { ghosted, hatched, outlined, dotted, none };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"ghosted", "hatched", "outlined", "dotted", "none"});
};

class HonestyTexture : public RawValueEnum<HonestyTexture, HonestyTextureCases> {
public:
    using RawValueEnum::RawValueEnum;
    static constexpr bool neverUsesColour = true;
};

struct FlaggedResidue {
    std::int64_t residueIndex = 0;
    std::set<HonestyFlag> flags;
    friend bool operator==(const FlaggedResidue&, const FlaggedResidue&) = default;
};

// Finds the residues of a structure that a figure could overstate. Pure
// functions of the structure: one pass over the residues and the atoms of
// each observed residue, plus one over the residues for histidine tags.
struct ModelHonesty {
    ModelHonesty() = delete;

    struct Summary {
        std::map<HonestyFlag, std::int64_t> counts;
        std::set<HonestyFlag> undetermined;
        // One "flag: count (texture)" line per counted flag in declaration
        // order, then the flags this file cannot decide.
        std::string text() const;
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    static const std::set<std::string, std::less<>>& backboneAtomNames();
    // Crystallisation additives, ions and unknown ligands, by component id.
    static const std::set<std::string, std::less<>>& additives();
    // Flags that need a reference sequence from outside the file.
    static const std::set<HonestyFlag>& requiresExternalReference();

    // Flagged residues in ascending residue order; never an empty flag set.
    static std::vector<FlaggedResidue> analyse(const Structure& structure);
    static Summary summarise(const std::vector<FlaggedResidue>& flagged);
    static HonestyTexture texture(HonestyFlag flag);
    static std::string_view explain(HonestyFlag flag);
    static bool isDeterminableFromFile(HonestyFlag flag);
};

} // namespace quib
