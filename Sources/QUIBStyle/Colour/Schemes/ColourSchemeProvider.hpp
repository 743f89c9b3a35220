#pragma once

// The interface one colour-by scheme answers through: its words, slots, ramp, legend, report note and missing input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

// Everything that differs between colour-by schemes, asked of one scheme.
// ColourScheme normalises the word, finds the provider in the registry and
// handles what every scheme shares (an empty structure, an asked range), so a
// provider only says what is its own. Providers hold no state and are never
// copied; the registry hands out references that live for the program.
class ColourSchemeProvider {
public:
    using Range = Ramp::Domain;
    using Slots = std::vector<std::uint8_t>;

    ColourSchemeProvider() = default;
    ColourSchemeProvider(const ColourSchemeProvider&) = delete;
    ColourSchemeProvider& operator=(const ColourSchemeProvider&) = delete;
    virtual ~ColourSchemeProvider() = default;

    // The property's name as the statement language spells it ("B-factor");
    // lower-cased, it is the scheme word.
    virtual std::string_view name() const = 0;
    // Further lower-cased words read as this scheme.
    virtual std::vector<std::string_view> aliases() const { return {}; }
    // Further lower-cased words that name only this scheme's ramp: words a
    // `by` clause outside colour-by passes on as written.
    virtual std::vector<std::string_view> rampAliases() const { return {}; }
    // False for a property the language names but nothing draws yet.
    virtual bool drawable() const { return true; }
    // The ramp a `by` clause naming the scheme starts from, before any range;
    // none for schemes whose slots are no ramp's.
    virtual std::optional<Ramp> ramp() const { return std::nullopt; }
    // One slot per atom of a structure with atoms, or none when the structure
    // lacks what the scheme needs.
    virtual std::optional<Slots> indices(const Structure&, std::optional<Range>) const { return std::nullopt; }
    // The per-atom column the scheme ramps over, when it reads one directly.
    virtual const Column<float>* column(const Structure&) const { return nullptr; }
    // The ramp the slots are spread over; none for categorical schemes.
    virtual std::optional<Ramp> scaleRamp(const Structure&, std::optional<Range>) const { return std::nullopt; }
    // The key a figure shows; by default the scale ramp's own with five ticks.
    virtual std::optional<Legend> legend(const Structure& structure, std::optional<Range> range) const {
        if (const auto ramp = scaleRamp(structure, range)) return ramp->legend(5);
        return std::nullopt;
    }
    // The key for the atoms one statement painted (a mask in atom order); by
    // default the scheme's whole key.
    virtual std::optional<Legend> paintedLegend(const Structure& structure, std::optional<Range> range,
                                                const std::vector<bool>&) const {
        return legend(structure, range);
    }
    // What a figure's report says of the span the slots cover: a phrase of the
    // scheme's own, or "" for categories that need no word. None, the default,
    // leaves the report to state the range the ramp was spread over.
    virtual std::optional<std::string_view> spanNote() const { return std::nullopt; }
    // True when a stick style still paints the non-carbon atoms by element,
    // the scheme's colour being meant for the carbons only.
    virtual bool leavesHeteroatomsToElement() const { return false; }
    // Why the scheme cannot be drawn, when there is more to say than that
    // the word is unknown.
    virtual std::optional<std::string> missingReason() const { return std::nullopt; }
};

} // namespace quib
