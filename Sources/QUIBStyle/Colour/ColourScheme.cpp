/*
 * Looks up the provider for a colour-by word and passes the question on to it. Drawing calls go
 * through drawableSchemeFor, so a scheme that cannot be drawn behaves there like an unknown word,
 * while the column queries accept any registered scheme. MissingInput turns a failed lookup or a
 * constant column into a sentence for the user.
 */
#include "QUIBStyle/Colour/ColourScheme.hpp"

#include <algorithm>
#include <limits>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"
#include "QUIBStyle/Colour/Schemes/Registry.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

// Each scheme's rule, ramp, legend and tables live in its own file under
// Schemes/; this file finds the scheme for a word and does what they share.

namespace quib {

namespace {

using Range = ColourScheme::Range;

// The squared distance over the three channels. No square root is needed because results are only
// compared with each other, and L, C and H play no part.
float distance(const Colour& a, const Colour& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The scheme a word names once lower-cased and trimmed, or null.
const ColourSchemeProvider* schemeFor(std::string_view word) {
    return ColourSchemeRegistry::find(text::lowercased(text::trimmedSpacesAndTabs(word)));
}

// Null both for an unknown word and for a scheme that reports itself as not drawable, so callers
// need a single test.
const ColourSchemeProvider* drawableSchemeFor(std::string_view word) {
    const ColourSchemeProvider* scheme = schemeFor(word);
    return scheme && scheme->drawable() ? scheme : nullptr;
}

} // namespace

const std::vector<std::string>& ColourScheme::supported() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const ColourSchemeProvider* scheme : ColourSchemeRegistry::providers())
            if (scheme->drawable()) out.push_back(text::lowercased(scheme->name()));
        return out;
    }();
    return words;
}

std::optional<Ramp> ColourScheme::scaleRamp(std::string_view word, const Structure& structure,
                                            std::optional<Range> range) {
    const ColourSchemeProvider* scheme = drawableSchemeFor(word);
    return scheme ? scheme->scaleRamp(structure, range) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ColourScheme::indices(std::string_view word, const Structure& s,
                                                               std::optional<Range> range) {
    const ColourSchemeProvider* scheme = drawableSchemeFor(word);
    if (!scheme) return std::nullopt;
    // An empty structure gives an empty list, because none would mean that the scheme cannot be
    // drawn.
    if (s.atomCount() == 0) return std::vector<std::uint8_t>{};
    return scheme->indices(s, range);
}

std::optional<Range> ColourScheme::effectiveRange(std::string_view word, const Structure& s,
                                                  std::optional<Range> range) {
    // An asked range is returned before the word is looked up, so it comes back even for a word
    // that names no scheme.
    if (range) return range;
    const ColourSchemeProvider* scheme = schemeFor(word);
    return scheme ? schemes::columnRange(scheme->column(s), s) : std::nullopt;
}

std::optional<float> ColourScheme::constantColumn(std::string_view word, const Structure& s) {
    const ColourSchemeProvider* scheme = schemeFor(word);
    const Column<float>* column = scheme ? scheme->column(s) : nullptr;
    // A column shorter than the atom count is refused because the loop below reads one entry per
    // atom; a longer one is accepted and its surplus ignored.
    if (!column || s.atomCount() == 0 || std::int64_t(column->size()) < s.atomCount()) return std::nullopt;
    const float first = (*column)[0];
    // The comparison is exact, with no tolerance. NaN differs from itself, so two atoms that both
    // hold NaN do not count as constant, while a single atom always does.
    for (std::int64_t a = 1; a < s.atomCount(); ++a)
        if ((*column)[a] != first) return std::nullopt;
    return first;
}

bool ColourScheme::canDraw(std::string_view word) { return drawableSchemeFor(word) != nullptr; }

const ColourSchemeProvider* ColourScheme::drawable(std::string_view word) { return drawableSchemeFor(word); }

// Searches the named colours, then the greys, with one running best. Slots for named colours start
// at 1 in the order of Palette::all(), and those for greys start at PaletteSlots::greyBase.
std::uint8_t ColourScheme::nearestPaletteIndex(const Colour& colour) {
    // Slot 1 is also the answer for a colour with a NaN channel, since no distance then compares
    // as smaller.
    int best = 1;
    float bestDistance = std::numeric_limits<float>::infinity();
    const auto& all = Palette::all();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const float d = distance(colour, all[k].second);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(k) + 1;
        }
    }
    for (std::size_t k = 0; k < PaletteSlots::greys.size(); ++k) {
        const float d = distance(colour, Palette::grey(PaletteSlots::greys[k]));
        if (d < bestDistance) {
            bestDistance = d;
            best = PaletteSlots::greyBase + int(k);
        }
    }
    // Without the cap, a slot of 256 would wrap round to 0 in the cast.
    return std::uint8_t(std::min(best, 255));
}

std::optional<Legend> ColourScheme::legend(std::string_view word, const Structure& s, std::optional<Range> range) {
    const ColourSchemeProvider* scheme = drawableSchemeFor(word);
    return scheme ? scheme->legend(s, range) : std::nullopt;
}

// MARK: Missing inputs

const std::vector<std::string>& MissingInput::known() {
    static const std::vector<std::string> names = ColourProperty::names();
    return names;
}

std::string MissingInput::reason(std::string_view word) {
    // A scheme that offers no reason of its own falls through to the general sentence.
    if (const ColourSchemeProvider* scheme = ColourSchemeRegistry::find(text::lowercased(word)))
        if (auto reason = scheme->missingReason()) return *reason;
    return "is not a colouring QUIB knows. Try: " + text::join(known(), ", ");
}

namespace {

// Gives none without a structure, or when constantColumn finds no shared value; both callers then
// fall back on the reason by word alone.
std::optional<std::string> constantReason(std::string_view word, const Structure* structure) {
    if (!structure) return std::nullopt;
    const auto value = ColourScheme::constantColumn(word, *structure);
    if (!value) return std::nullopt;
    return "every atom in this entry has " + std::string(word) + " " + numbers::fixed(*value, 2) +
           ", so there is no range to ramp \u2014 the figure would be one colour";
}

} // namespace

std::string MissingInput::reason(std::string_view word, const Structure* structure) {
    if (auto text = constantReason(word, structure)) return *text;
    return reason(word);
}

MissingInput::Note MissingInput::note(std::string_view word, const Structure* structure) {
    // The prefix tells the two cases apart: a constant column depends on this structure's data and
    // is plain "NOT DRAWN", while a reason taken from the word alone adds "in v1".
    if (auto text = constantReason(word, structure)) return {"NOT DRAWN", *text};
    return {"NOT DRAWN in v1", reason(word)};
}

} // namespace quib
