#pragma once

// A component's octanol/water logP by Wildman and Crippen's atom typing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"

namespace quib {

struct CrippenAtomTypeCases {
    // clang-format off
    enum Value : std::uint8_t {
        C1, C2, C3, C4, C5, C6, C7, C8, C9, C10, C11, C12, C18, C19, C20, C21, C22, C23, C24, C25, C26,
        N1, N2, N3, N4, N5, N6, N7, N9, N10, N11,
        O1, O3, O4, O5, O6, O7, O8, O9, O10, O11,
        F, Cl, Br, I, P, S1, S2, S3, H1, H2, H3, H4
    };
    // clang-format on
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"C1",  "C2",  "C3",  "C4",  "C5",  "C6",  "C7",  "C8", "C9", "C10", "C11", "C12", "C18", "C19",
         "C20", "C21", "C22", "C23", "C24", "C25", "C26", "N1", "N2", "N3",  "N4",  "N5",  "N6",  "N7",
         "N9",  "N10", "N11", "O1",  "O3",  "O4",  "O5",  "O6", "O7", "O8",  "O9",  "O10", "O11", "F",
         "Cl",  "Br",  "I",   "P",   "S1",  "S2",  "S3",  "H1", "H2", "H3",  "H4"});
};

// The logP of a component with explicit hydrogens, bond orders and aromatic
// flags: each atom takes one of 53 types by an ordered rule set, and the logP
// is the sum of the types' contributions. An atom no rule types leaves the
// value absent and is named, never guessed.
struct CrippenLogP {
    CrippenLogP() = delete;

    class AtomType : public RawValueEnum<AtomType, CrippenAtomTypeCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    // The contribution table holds the method's reference values.
    static constexpr bool isPinnedToReferenceValues = true;

    static double contribution(AtomType type);

    struct Result {
        std::optional<double> value;          // absent when an atom is untyped or there are no atoms
        std::optional<double> unvalidatedSum; // set exactly like value
        std::vector<std::string> untyped;     // ids of the untyped non-hydrogen atoms, in atom order

        static constexpr std::string_view method = "Wildman–Crippen 1999";

        // Why there is no value; none when there is one.
        std::optional<std::string> absence() const;

        friend bool operator==(const Result&, const Result&) = default;
    };

    // A hydrogen without bonds is skipped: it neither adds nor leaves the value absent.
    static Result of(const ChemComponent& component);

    // The type of one atom; none when no rule applies. neighbours and
    // hydrogens are the component's own neighbours() and hydrogenCounts(),
    // and atom lies inside its atom list.
    static std::optional<AtomType> type(int atom, const ChemComponent& component,
                                        const std::vector<std::vector<ChemComponent::Bond>>& neighbours,
                                        const std::vector<int>& hydrogens);
};

} // namespace quib
