/*
 * Chooses a ribbon sample's half-extents and superellipse exponent from its style, secondary
 * structure and nucleic flag, and reshapes them along a strand's arrowhead. `arrowProfile`
 * combines the other three functions. Nothing is stored, so a result depends on the arguments
 * alone.
 */
#include "QUIBRender/Geometry/RibbonProfile.hpp"

#include <algorithm>

namespace quib {

namespace {

using Kind = SecondaryStructureKind;

} // namespace

RibbonDimensions RibbonProfile::dimensions(Style style, SecondaryStructureKind kind, bool nucleic) {
    switch (style) {
    case Style::cartoon:
        if (nucleic) return {0.5f, 0.5f};
        if (kind.isHelix()) return {1.35f, 0.25f};
        if (kind.isSheet()) return {1.4f, 0.4f};
        return {0.2f, 0.2f};
    case Style::ribbon: return nucleic ? RibbonDimensions{0.5f, 0.5f} : RibbonDimensions{0.9f, 0.08f};
    case Style::tube: return {0.4f, 0.4f};
    case Style::worm: return {0.5f, 0.5f};
    case Style::trace: return {0.15f, 0.15f};
    default: return {0.4f, 0.4f};
    }
}

float RibbonProfile::profileExponent(Style style, SecondaryStructureKind kind, bool nucleic) {
    // Tested before the style, so nucleic backbones stay elliptical even in ribbon style, where
    // protein gets 5.
    if (nucleic) return 2;
    if (style == Style::ribbon) return 5;
    if (style == Style::cartoon && (kind.isHelix() || kind.isSheet())) return 5;
    return 2;
}

float RibbonProfile::widthScale(SecondaryStructureKind kind, float tail, bool arrows) {
    if (arrows && kind.isSheet() && tail < 1) return 1.5f * std::max(tail, 0.0f);
    return 1;
}

RibbonCrossSection RibbonProfile::arrowProfile(Style style, SecondaryStructureKind kind, bool nucleic, float tail,
                                               bool intoLoop, bool arrows, const RibbonDimensions* base) {
    const RibbonDimensions d = base ? *base : dimensions(style, kind, nucleic);
    const float e = profileExponent(style, kind, nucleic);
    if (arrows && intoLoop && kind.isSheet() && tail < 1) {
        // Taken from the table even when `base` is given, so at a tail of 0 or less the strand
        // ends on exactly the unblended loop section.
        const RibbonDimensions loop = dimensions(style, Kind::coil, nucleic);
        const float e0 = profileExponent(style, Kind::coil, nucleic);
        const float x = std::max(tail, 0.0f);
        // Cartoon strand without `base`, tail 0.5: width 0.2 + 0.5 × (2.1 - 0.2) = 1.15, thickness
        // 0.3, exponent 3.5.
        return {loop.halfWidth + x * (1.5f * d.halfWidth - loop.halfWidth),
                loop.halfThickness + x * (d.halfThickness - loop.halfThickness), e0 + x * (e - e0)};
    }
    return {d.halfWidth * widthScale(kind, tail, arrows), d.halfThickness, e};
}

} // namespace quib
