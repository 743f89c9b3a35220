#pragma once

// Selected atoms of a structure written as PDB or mmCIF coordinate text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

struct CoordinateFormatCases {
    enum Value : std::uint8_t { pdb, cif };
    static constexpr auto rawValues = std::to_array<std::string_view>({"pdb", "cif"});
};

// Selected atoms of a structure as the text of a PDB file (the fixed columns
// the PDB reader reads) or of an mmCIF file (one atom_site loop). Atoms are
// written in ascending index with serials renumbered from 1.
struct CoordinateWriter {
    CoordinateWriter() = delete;

    class Format : public RawValueEnum<Format, CoordinateFormatCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    // Why the selection cannot be written as PDB; the reason says what to do instead.
    class Refusal : public Error {
    public:
        explicit Refusal(std::string reason) : Error(std::move(reason)) {}
        const std::string& reason() const noexcept { return description(); }
        friend bool operator==(const Refusal& a, const Refusal& b) { return a.reason() == b.reason(); }
    };

    // The whole file text. The title (or the structure's id when it is absent
    // or blank) heads the PDB file and names the mmCIF block. The selection is
    // over this structure's atoms; indices beyond its table are passed over.
    // Throws Refusal for PDB output the fixed columns cannot hold; mmCIF
    // output is never refused.
    static std::string text(const Structure& structure, const Selection& selection, Format as,
                            const std::optional<std::string>& title = std::nullopt);

    // The first value of the selection that a PDB column cannot hold, as a
    // refusal; none when the selection can be written as PDB.
    static std::optional<Refusal> pdbRefusal(const Structure& structure, const Selection& selection);
};

} // namespace quib
