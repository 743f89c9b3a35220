#pragma once

// One backbone or side-chain torsion of one residue, or why it cannot be measured.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// One backbone or side-chain torsion of one residue, or the sentence that
// says why it cannot be measured.
struct Torsion {
    Torsion() = delete;

    struct KindCases {
        enum Value : std::uint8_t { phi, psi, omega, chi1, chi2, chi3, chi4 };
        static constexpr auto rawValues =
            std::to_array<std::string_view>({"phi", "psi", "omega", "chi1", "chi2", "chi3", "chi4"});
    };

    class Kind : public RawValueEnum<Kind, KindCases> {
    public:
        using RawValueEnum::RawValueEnum;

        std::string_view canonical() const; // "chi 1", as statements and criteria spell it
        std::optional<int> chi() const;     // 1 to 4 for the side-chain kinds
    };

    struct Measured {
        Kind kind = Kind::phi;
        float degrees = 0;
        // Dihedral order; atoms of the neighbours carry "(i−1)" (U+2212) or "(i+1)".
        std::array<std::string, 4> atoms;
        std::string residue; // "LYS48/A"
        friend bool operator==(const Measured&, const Measured&) = default;
    };

    class Absent : public Error {
    public:
        explicit Absent(std::string reason) : Error(std::move(reason)) {}
        const std::string& reason() const noexcept { return description(); }
        friend bool operator==(const Absent& a, const Absent& b) { return a.reason() == b.reason(); }
    };

    // The residue is a row index into structure.residues. A backbone
    // neighbour counts only when a peptide bond joins it to the residue, so
    // no angle is measured across a chain break. Throws Absent, nothing else.
    static Measured measure(const Structure& structure, std::int64_t residue, Kind kind);
};

} // namespace quib
