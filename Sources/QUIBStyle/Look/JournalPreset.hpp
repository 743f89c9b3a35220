#pragma once

// The print sizes of exported figures, and type legibility judged at that size.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

struct JournalPresetCases {
    enum Value : std::uint8_t {
        natureSingle,
        natureDouble,
        scienceSingle,
        cellSingle,
        cellDouble,
        pnasSingle,
        eLifeSingle,
        acsSingle,
        iucrSingle,
        slide,
        poster,
        thesis
    };
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"Nature single column", "Nature double column", "Science single column", "Cell single column",
         "Cell double column", "PNAS single column", "eLife single column", "ACS single column", "IUCr single column",
         "slide", "poster", "thesis"});
};

// The size an exported figure is printed at. The raw value is the display
// name used in messages and in `export` statements, matched case-sensitively.
class JournalPreset : public RawValueEnum<JournalPreset, JournalPresetCases> {
public:
    using RawValueEnum::RawValueEnum;

    double widthMillimetres() const;
    int minimumDPI() const;
    int lineArtDPI() const;
    // Width over height; only a slide has one.
    std::optional<double> aspectRatio() const;

    // Width in pixels at `dpi`, or at the preset's minimum when none is given;
    // halves round away from zero.
    int pixelWidth(std::optional<int> dpi = std::nullopt) const;
};

// One type size judged at the size the figure is finally printed.
struct TypeLegibility {
    static constexpr double minimumPoints = 5.0;

    double labelPoints = 0;
    JournalPreset preset = JournalPreset::natureSingle;
    double composedWidthMillimetres = 0;

    TypeLegibility(double labelPoints, JournalPreset preset, double composedWidthMillimetres)
        : labelPoints(labelPoints), preset(preset), composedWidthMillimetres(composedWidthMillimetres) {}

    // Printed width over composed width; 1 when no composed width is known.
    double scale() const;
    double finalPoints() const;
    // A size that is not a number is never legible.
    bool isLegible() const;
    // The smallest composed size that prints at the minimum.
    double requiredComposedPoints() const;
    std::string message() const;

    friend bool operator==(const TypeLegibility&, const TypeLegibility&) = default;
};

} // namespace quib

template <>
struct std::hash<quib::JournalPreset> {
    size_t operator()(quib::JournalPreset p) const noexcept { return std::hash<std::string_view>()(p.rawValue()); }
};
