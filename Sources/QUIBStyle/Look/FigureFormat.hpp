#pragma once

// The file formats a figure can be written in.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct FigureFormatCases {
    enum Value : std::uint8_t { png, pdf, svg, tiff };
    static constexpr auto rawValues = std::to_array<std::string_view>({"png", "pdf", "svg", "tiff"});
};

// A file format a figure can be written in. The raw value is the lowercase
// word an `export` statement names it by.
class FigureFormat : public RawValueEnum<FigureFormat, FigureFormatCases> {
public:
    using RawValueEnum::RawValueEnum;

    // The figure formats a script may request, in case order.
    static constexpr const auto& requestable = FigureFormatCases::rawValues;
    // Coordinate formats an `export` statement may name instead of a figure format.
    static constexpr auto coordinates = std::to_array<std::string_view>({"pdb", "cif", "mmcif"});

    constexpr bool vector() const { return perCase<FigureFormat, bool>({false, true, true, false})[value()]; }

    // The case the word names in any letter case.
    static std::optional<FigureFormat> named(std::string_view word);
    // A word naming no format is not vector.
    static bool isVector(std::string_view word);
    static bool isCoordinates(std::string_view word);
    // The sentence for a word the script language accepts (one of `accepted`,
    // compared exactly) that names no figure format; none for a writable
    // format or a word the language does not accept.
    static std::optional<std::string> refusal(std::string_view word, const std::vector<std::string>& accepted);
};

} // namespace quib

template <>
struct std::hash<quib::FigureFormat> {
    size_t operator()(quib::FigureFormat f) const noexcept { return std::hash<std::string_view>()(f.rawValue()); }
};
