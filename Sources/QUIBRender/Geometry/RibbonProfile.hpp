#pragma once

// The cartoon's cross-sections: their dimensions, superellipse exponents and rules.

#include "QUIBData/Model/SecondaryStructureKind.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

// Half-width along the binormal and half-thickness along the normal, in ångström.
struct RibbonDimensions {
    float halfWidth = 0;
    float halfThickness = 0;
    friend bool operator==(const RibbonDimensions&, const RibbonDimensions&) = default;
};

// The cross-section of one sample: its dimensions and superellipse exponent
// (2 an ellipse, 5 a rounded rectangle).
struct RibbonCrossSection {
    float halfWidth = 0;
    float halfThickness = 0;
    float exponent = 2;
    friend bool operator==(const RibbonCrossSection&, const RibbonCrossSection&) = default;
};

// The cross-section rules of the cartoon.
struct RibbonProfile {
    RibbonProfile() = delete;

    static RibbonDimensions dimensions(Style style, SecondaryStructureKind kind, bool nucleic);
    static float profileExponent(Style style, SecondaryStructureKind kind, bool nucleic);
    // 1.5 x max(tail, 0) over a strand's last residue when arrows are on, else 1.
    static float widthScale(SecondaryStructureKind kind, float tail, bool arrows);
    // The profile of a sample. `base` replaces the unblended dimensions. A
    // strand running into a loop narrows from 1.5 times its width to the
    // loop's own cross-section; one ending its segment narrows to a point.
    static RibbonCrossSection arrowProfile(Style style, SecondaryStructureKind kind, bool nucleic, float tail,
                                           bool intoLoop, bool arrows, const RibbonDimensions* base = nullptr);
};

} // namespace quib
