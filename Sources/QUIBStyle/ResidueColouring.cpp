/*
 * Turns a residue name into a chemistry class by looking it up in sets, then turns a class into a
 * colour built from a fixed lightness and chroma and a hue named in the palette. The two steps
 * share no state, and the class is all that passes between them.
 */
#include "QUIBStyle/ResidueColouring.hpp"

#include <string>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"
#include "QUIBStyle/OKLab.hpp"
#include "QUIBStyle/Palette.hpp"

namespace quib {

ResidueColouring::Chemistry ResidueColouring::chemistry(std::string_view residueName) {
    const std::string name = text::uppercased(residueName);
    // The first match wins: a name held by both the aromatic and the hydrophobic set comes out
    // aromatic, so reordering these tests can change colours.
    if (ResidueChemistry::positive().contains(name)) return Chemistry::positive;
    if (ResidueChemistry::negative().contains(name)) return Chemistry::negative;
    if (ResidueChemistry::aromatic().contains(name)) return Chemistry::aromatic;
    if (ResidueChemistry::hydrophobic().contains(name)) return Chemistry::hydrophobic;
    if (ResidueChemistry::polar().contains(name)) return Chemistry::polar;
    return Chemistry::other;
}

Colour ResidueColouring::colour(Chemistry chemistry) {
    // The palette's answer is dereferenced unchecked, so every hue word used below must be one the
    // palette has.
    const auto at = [](std::string_view hue, float L, float C) { return OKLab::resolve(L, C, *Palette::angle(hue)); };
    switch (chemistry) {
    case Chemistry::positive: return at("blue", 0.68f, 0.17f);
    case Chemistry::negative: return at("red", 0.68f, 0.17f);
    case Chemistry::aromatic: return at("violet", 0.55f, 0.15f);
    case Chemistry::hydrophobic: return at("orange", 0.68f, 0.17f);
    case Chemistry::polar: return at("teal", 0.82f, 0.095f);
    case Chemistry::other: break;
    }
    // Zero chroma gives a neutral grey, so the hue of 0 has no effect.
    return OKLab::resolve(0.55f, 0, 0);
}

} // namespace quib
