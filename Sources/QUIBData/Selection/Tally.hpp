#pragma once

// The answer to a `count` statement: atoms, residues, chains and models of a selection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// The answer to a `count` statement: how many atoms, residues, chains and
// models a selection holds, and the unit the question asked for.
struct Tally {
    struct UnitCases {
        enum Value : std::uint8_t { atoms, residues, chains };
        static constexpr auto rawValues = std::to_array<std::string_view>({"atoms", "residues", "chains"});
    };

    class Unit : public RawValueEnum<Unit, UnitCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    struct Parts {
        std::string value;
        std::string criteria;
        friend bool operator==(const Parts&, const Parts&) = default;
    };

    Unit unit = Unit::residues;
    std::int64_t atoms = 0;
    std::int64_t residues = 0;
    std::int64_t chains = 0;
    std::int64_t models = 1; // distinct models touched, at least 1

    // An ensemble is counted once, in the lowest-numbered model it touches.
    static Tally tally(const Structure& structure, const Selection& selection, Unit as);
    // Named unitFor because the field already takes the name unit.
    static Unit unitFor(Entity entity);
    // The plural noun a count of this entity is phrased with, or none.
    static std::optional<std::string> noun(Entity entity);
    // The plural noun made to agree with the count.
    static std::string name(std::string_view pluralNoun, std::int64_t count);

    std::int64_t answer() const;
    Parts parts(const std::optional<std::string>& noun = std::nullopt) const;
    // "10 residues in 2 chains (120 atoms)"
    std::string sentence(const std::optional<std::string>& noun = std::nullopt) const;

    friend bool operator==(const Tally& a, const Tally& b) {
        return a.unit == b.unit && a.atoms == b.atoms && a.residues == b.residues && a.chains == b.chains &&
               a.models == b.models;
    }
};

} // namespace quib
