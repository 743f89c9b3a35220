/*
 * Sorts residues into chemistry classes and gives each class a colour, and supplies the label and
 * statement of each sequence colouring. A one-letter code is first translated to its three-letter
 * name, so both lookups share one classification. The class then selects a shade, whose hue word
 * becomes an angle for OKLab::resolve.
 */
#include "QUIBStyle/Colour/ResidueColouring.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/ResidueChemistry.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

namespace {

// Indexed by value(), so the entries must stay in the order of the enum's cases.
constexpr auto colouringLabels = perCase<SequenceColouring, std::string_view>(
    {"B-factor", "Domains", "Motifs", "Chemistry", "Secondary Structure", "Figure Colours"});
// The empty last entry marks a colouring without a statement; structureStatement() turns it into
// nullopt.
constexpr auto colouringStatements = perCase<SequenceColouring, std::string_view>(
    {"colour the protein by B-factor", "colour the protein by domain", "colour the protein by motif",
     "colour the protein by chemistry", "colour the protein by secondary structure", ""});

struct Shade {
    std::string_view hue; // empty: neutral grey
    float lightness;
    float chroma;
};
// The lightness and chroma pairs equal Palette steps: 0.68 and 0.17 are base, 0.55 and 0.15 deep,
// 0.82 and 0.095 light. They are written out here, so a change to the Palette rows does not reach
// them.
constexpr auto shades = perCase<ResidueColouring::Chemistry, Shade>({
    {"blue", 0.68f, 0.17f},
    {"red", 0.68f, 0.17f},
    {"violet", 0.55f, 0.15f},
    {"orange", 0.68f, 0.17f},
    {"teal", 0.82f, 0.095f},
    {"", 0.55f, 0.f},
});

} // namespace

std::string_view SequenceColouring::label() const { return colouringLabels[value()]; }

std::optional<std::string_view> SequenceColouring::structureStatement() const {
    if (colouringStatements[value()].empty()) return std::nullopt;
    return colouringStatements[value()];
}

// Keys are upper case and cover the twenty standard amino acids; a letter outside them, such as X,
// is classed as other.
const std::map<char, std::string>& ResidueColouring::threeLetter() {
    static const std::map<char, std::string> table{
        {'A', "ALA"}, {'R', "ARG"}, {'N', "ASN"}, {'D', "ASP"}, {'C', "CYS"}, {'Q', "GLN"}, {'E', "GLU"},
        {'G', "GLY"}, {'H', "HIS"}, {'I', "ILE"}, {'L', "LEU"}, {'K', "LYS"}, {'M', "MET"}, {'F', "PHE"},
        {'P', "PRO"}, {'S', "SER"}, {'T', "THR"}, {'W', "TRP"}, {'Y', "TYR"}, {'V', "VAL"}};
    return table;
}

ResidueColouring::Chemistry ResidueColouring::chemistry(std::string_view ofResidueName) {
    std::string name(ofResidueName);
    // Upper-cases a copy so that "lys" and "LYS" are classed alike. Spaces are not trimmed.
    for (char& c : name) c = text::asciiUpper(c);
    // The order of the tests decides: a name held by more than one set gets the class tested
    // first.
    if (ResidueChemistry::positive().contains(name)) return Chemistry::positive;
    if (ResidueChemistry::negative().contains(name)) return Chemistry::negative;
    if (ResidueChemistry::aromatic().contains(name)) return Chemistry::aromatic;
    if (ResidueChemistry::hydrophobic().contains(name)) return Chemistry::hydrophobic;
    if (ResidueChemistry::polar().contains(name)) return Chemistry::polar;
    return Chemistry::other;
}

ResidueColouring::Chemistry ResidueColouring::chemistry(char ofOneLetter) {
    const auto it = threeLetter().find(text::asciiUpper(ofOneLetter));
    if (it == threeLetter().end()) return Chemistry::other;
    return chemistry(std::string_view(it->second));
}

Colour ResidueColouring::colour(Chemistry chemistry) {
    const Shade& shade = shades[chemistry];
    // The neutral shade has zero chroma, so its hue of 0 has no effect on the colour. A hue word
    // missing from Palette would also fall back to angle 0, with its chroma kept.
    const float hue = shade.hue.empty() ? 0.f : Palette::angle(shade.hue).value_or(0.f);
    return OKLab::resolve(shade.lightness, shade.chroma, hue);
}

} // namespace quib
