#pragma once

// The representation styles and the kinds of geometry they draw.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"
#include "QUIBGrammar/StyleWords.hpp"

namespace quib {

struct StyleGroupCases {
    enum Value : std::uint8_t { atomic, polymer, surface, volume };
    static constexpr auto rawValues = std::to_array<std::string_view>({"atomic", "polymer", "surface", "volume"});
};

// The kind of geometry a style draws.
class StyleGroup : public RawValueEnum<StyleGroup, StyleGroupCases> {
public:
    using RawValueEnum::RawValueEnum;
};

// A representation style: the cases and words of QUIBGrammar/StyleWords.hpp,
// with the few drawing constants the scene builder reads. The scene keeps the
// word; stored words come back through fromRawValue, typed or informal ones
// through named.
class Style : public RawValueEnum<Style, StyleCases> {
public:
    using RawValueEnum::RawValueEnum;
    using Group = StyleGroup;

    Group group() const;
    // Volumes and slices are kept in the scene but the live renderer draws neither.
    bool isRenderable() const;
    // Factor on each atom's van der Waals radius; none when no spheres are drawn.
    std::optional<float> sphereRadiusScale() const;
    // Bond cylinder radius in ångström; none when no bonds are drawn.
    std::optional<float> bondRadius() const;
    bool needsBackboneSpline() const;
    bool usesSecondaryStructure() const;
    bool widthFollowsProperty() const;
    bool needsVolume() const;

    // Whether the style draws bonds as cylinders: lines, sticks, ball and stick.
    bool drawsBonds() const;

    // Every row of the shared synonym table, QUIBGrammar/StyleWords.hpp.
    static const std::map<std::string, Style, std::less<>>& synonyms();

    // Trims spaces and tabs (never line ends), lower-cases, then takes a
    // style word or a synonym. Inner spaces are kept as written.
    static std::optional<Style> named(std::string_view word);
};

} // namespace quib

template <>
struct std::hash<quib::Style> {
    size_t operator()(quib::Style s) const noexcept { return std::hash<std::string_view>()(s.rawValue()); }
};

template <>
struct std::hash<quib::StyleGroup> {
    size_t operator()(quib::StyleGroup g) const noexcept { return std::hash<std::string_view>()(g.rawValue()); }
};
