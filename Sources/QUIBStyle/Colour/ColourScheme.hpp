#pragma once

// Colour-by schemes: a palette slot per atom, the range a ramp spans, and their legends.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Colour/ResidueColouring.hpp"

namespace quib {

class ColourSchemeProvider;

// Colour-by schemes: one palette slot per atom for a scheme word, the range a
// ramp scheme spans, and the legends that explain the slots. Everything is a
// pure function of the structure; nothing is cached between calls. Each
// scheme is a provider in its own file under Schemes/, listed once in
// Schemes/SchemeList.hpp; the calls taking a word find it in the registry.
struct ColourScheme {
    ColourScheme() = delete;

    // A closed value range, min <= max.
    using Range = Ramp::Domain;

    // The words indices knows, in the registry's order.
    static const std::vector<std::string>& supported();
    // Atomic number to hue code: 0 for none, else the hue number plus one.
    // Elements not listed are drawn in base magenta.
    static const std::map<int, int>& cpk();
    static const std::map<std::string, float, std::less<>>& kyteDoolittle();
    static float residueCharge(std::string_view residueName);

    static constexpr std::string_view helixHue = "red";
    static constexpr std::string_view strandHue = "yellow";
    static constexpr std::string_view loopHue = "teal";

    // One slot per atom in atom order, or none when the scheme cannot be
    // drawn for this structure (MissingInput says why).
    static std::optional<std::vector<std::uint8_t>> indices(std::string_view word, const Structure& structure,
                                                            std::optional<Range> range = std::nullopt);
    // The asked range, else the data's range of the B-factor or occupancy
    // column; none for other words and for constant or empty columns.
    static std::optional<Range> effectiveRange(std::string_view word, const Structure& structure,
                                               std::optional<Range> range = std::nullopt);
    // The ramp a ramp scheme's slots are spread over, narrowed to the domain
    // indices uses, so that the scale block, the legend and the atoms agree.
    // None for words without a ramp.
    static std::optional<Ramp> scaleRamp(std::string_view word, const Structure& structure,
                                         std::optional<Range> range = std::nullopt);
    // The value every atom shares in the scheme's column; none when they differ.
    static std::optional<float> constantColumn(std::string_view word, const Structure& structure);
    static bool canDraw(std::string_view word);
    // The drawable scheme a word names once lower-cased and trimmed, or null.
    static const ColourSchemeProvider* drawable(std::string_view word);

    static std::vector<std::string> motifOrder(const Structure& structure);
    static std::vector<std::string> domainOrder(const Structure& structure);
    // Domain name to subdomain name ("" for outside any subdomain) to slot.
    static std::map<std::string, std::map<std::string, std::uint8_t>> domainSlots(const Structure& structure);
    static std::uint8_t motifSlot(int motif);
    static std::uint8_t chainHue(std::uint8_t ordinal);

    static std::map<std::string, Colour> motifColours(const Structure& structure);
    static std::map<std::string, Colour> domainColours(const Structure& structure);
    static std::map<std::string, Colour> subdomainColours(const Structure& structure);
    // None for hydrogen, carbon, unlisted elements and numbers outside 0...255.
    static std::optional<Colour> elementColour(int atomicNumber);

    // The slot of the named colour or grey nearest in gamma-encoded sRGB;
    // a tie between named colours goes to the earlier, and a grey must be
    // strictly nearer than the best named colour to win.
    static std::uint8_t nearestPaletteIndex(const Colour& colour);
    // The scale slot of the value clamped to 0...1; NaN counts as 0.
    static std::uint8_t sequentialIndex(float value);

    // Legends of the categorical schemes, in the colours of their slots.
    static Legend chemistryLegend();
    static Legend secondaryStructureLegend();
    static Legend hydrophobicityLegend();
    static Legend rainbowLegend();
    static Legend chainLegend(const Structure& structure);
    // Only the chains holding an atom marked in `painted` (one flag per atom),
    // each keeping the colour it has in the whole structure's legend.
    static Legend chainLegend(const Structure& structure, const std::vector<bool>& painted);
    static std::optional<Legend> motifLegend(const Structure& structure);
    static std::optional<Legend> domainLegend(const Structure& structure);
    // Motifs coloured by name, added to a figure's legend.
    static std::optional<Legend> withNamedMotifs(std::optional<Legend> legend, const std::vector<Legend::Entry>& named);
    // The legend a figure coloured by the word shows: a categorical legend
    // by word, else the scale ramp's own with five ticks.
    static std::optional<Legend> legend(std::string_view word, const Structure& structure,
                                        std::optional<Range> range = std::nullopt);
};

// Why a scheme cannot be drawn, in one sentence aimed at the user.
struct MissingInput {
    MissingInput() = delete;

    struct Note {
        std::string prefix;
        std::string reason;
        friend bool operator==(const Note&, const Note&) = default;
    };

    // The colour-by property names of the statement language.
    static const std::vector<std::string>& known();
    // From the word alone, lower-cased but not trimmed.
    static std::string reason(std::string_view word);
    // A constant column is explained first.
    static std::string reason(std::string_view word, const Structure* structure);
    static Note note(std::string_view word, const Structure* structure);
};

} // namespace quib
