/*
 * Answers questions about a drawing style from one constant table, and turns typed words into
 * styles. Each property getter reads one column of the style's row, so a drawing constant is
 * changed in the table and nowhere else. Word lookup is separate: it tries the style words first,
 * then a synonym map built on first use and shared from then on.
 */
#include "QUIBStyle/Look/Style.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// The table fills these fields by position. The bools sit side by side, so swapping two of them
// still compiles but changes what the rows mean.
struct StyleRow {
    StyleGroup::Value group;
    bool renderable;
    std::optional<float> sphereRadiusScale;
    std::optional<float> bondRadius;
    bool needsBackboneSpline;
    bool usesSecondaryStructure;
    bool widthFollowsProperty;
    bool needsVolume;
};

constexpr std::nullopt_t none = std::nullopt;
using G = StyleGroup;

constexpr auto styleRows = perCase<Style, StyleRow>({
    {G::atomic, true, none, 0.02f, false, false, false, false},  // lines
    {G::atomic, true, none, 0.18f, false, false, false, false},  // sticks
    {G::atomic, true, 0.28f, 0.12f, false, false, false, false}, // ball and stick
    {G::atomic, true, 1.0f, none, false, false, false, false},   // spheres
    {G::atomic, true, 0.06f, none, false, false, false, false},  // dots
    {G::polymer, true, none, none, true, true, false, false},    // cartoon
    {G::polymer, true, none, none, true, false, false, false},   // ribbon
    {G::polymer, true, none, none, true, false, false, false},   // tube
    {G::polymer, true, none, none, true, false, true, false},    // worm
    {G::polymer, true, none, none, true, false, false, false},   // trace
    {G::surface, true, none, none, false, false, false, false},  // surface
    {G::surface, true, none, none, false, false, false, false},  // mesh
    {G::volume, false, none, none, false, false, false, true},   // volume
    {G::volume, false, none, none, false, false, false, true},   // slice
});

// The case's numeric value is the index, so the rows must stay in the order of the StyleCases
// values.
const StyleRow& row(Style s) { return styleRows[std::size_t(StyleCases::Value(s))]; }

} // namespace

StyleGroup Style::group() const { return row(*this).group; }
bool Style::isRenderable() const { return row(*this).renderable; }
std::optional<float> Style::sphereRadiusScale() const { return row(*this).sphereRadiusScale; }
std::optional<float> Style::bondRadius() const { return row(*this).bondRadius; }
bool Style::needsBackboneSpline() const { return row(*this).needsBackboneSpline; }
bool Style::usesSecondaryStructure() const { return row(*this).usesSecondaryStructure; }
bool Style::widthFollowsProperty() const { return row(*this).widthFollowsProperty; }
bool Style::needsVolume() const { return row(*this).needsVolume; }

// Derived from the radius so the two cannot disagree: ball and stick has 0.12 and draws bonds,
// spheres has none and does not.
bool Style::drawsBonds() const { return bondRadius().has_value(); }

const std::map<std::string, Style, std::less<>>& Style::synonyms() {
    static const std::map<std::string, Style, std::less<>> table = [] {
        std::map<std::string, Style, std::less<>> map;
        // emplace keeps the first row when a word occurs twice.
        for (const StyleSynonym& row : styleSynonymTable) map.emplace(row.word, row.style);
        return map;
    }();
    return table;
}

std::optional<Style> Style::named(std::string_view word) {
    const std::string lower = text::lowercased(text::trimmedHorizontalSpace(word));
    if (auto style = fromRawValue(lower)) return style;
    const auto& table = synonyms();
    // The key is already lower case, so a synonym is found only if its table row is written in
    // lower case.
    if (auto found = table.find(lower); found != table.end()) return found->second;
    return std::nullopt;
}

} // namespace quib
