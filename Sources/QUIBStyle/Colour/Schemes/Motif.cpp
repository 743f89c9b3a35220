// Colour by motif: the named motifs an annotation service assigns (KLIFS, GPCRdb), one hue each in order.

#include <algorithm>
#include <map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

// Holds no state. The slots and the legend both start from ColourScheme::motifOrder, so the n-th
// name takes the n-th hue in the figure and in the key alike; a change to the order or the wrap
// must reach both paths.
class MotifScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "motif"; }
    // Classes, not a scale: nothing was spread over a range.
    std::optional<std::string_view> spanNote() const override { return ""; }

    // Numbers the motif names first, then looks up each residue's name. None means no annotation
    // at all; an annotation that is present but empty still gives slots, all of them 0.
    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        if (!s.motifs) return std::nullopt;
        const auto order = ColourScheme::motifOrder(s);
        std::map<std::string, std::uint8_t, std::less<>> slot;
        // The order holds each name once, so no slot is overwritten here.
        for (std::size_t i = 0; i < order.size(); ++i) slot[order[i]] = ColourScheme::motifSlot(int(i));
        return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
            const auto it = s.motifs->find(r);
            // The subscript finds an existing entry, since the order was built from this same
            // annotation. A residue without a motif takes 0, the default grey.
            return it == s.motifs->end() ? 0 : slot[it->second];
        });
    }

    std::optional<Legend> legend(const Structure& s, std::optional<Range>) const override {
        return ColourScheme::motifLegend(s);
    }

    std::optional<std::string> missingReason() const override {
        return "needs a motif assignment, which comes from KLIFS for a kinase and GPCRdb for a GPCR. Neither "
               "recognises this entry, or the lookup has not answered yet";
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& motif() {
    static const MotifScheme scheme{};
    return scheme;
}
} // namespace schemes

std::vector<std::string> ColourScheme::motifOrder(const Structure& s) { return orderOf(s.motifs); }

// Motifs 0 and 12 share a hue: 12 % 12 is 0 again.
std::uint8_t ColourScheme::motifSlot(int motif) { return baseSlot(motif % 12); }

std::map<std::string, Colour> ColourScheme::motifColours(const Structure& s) { return coloursInOrder(motifOrder(s)); }

// None both for a missing annotation and for an empty one, so no key appears without entries.
std::optional<Legend> ColourScheme::motifLegend(const Structure& s) {
    const auto order = motifOrder(s);
    if (order.empty()) return std::nullopt;
    Legend legend{.title = s.motifSource ? *s.motifSource + " motifs" : "motifs",
                  .entries = {},
                  .note = "residues outside these keep the default colour",
                  .isSelfEvident = false};
    // The colour comes from orderColour while the atoms use motifSlot; both wrap at twelve and
    // must keep doing so, or the key stops matching the figure.
    for (std::size_t i = 0; i < order.size(); ++i) legend.entries.push_back({order[i], orderColour(i)});
    return legend;
}

// Appends motifs coloured by name to the key of the scheme beneath them and rewrites its note to
// tell the two apart. Without named motifs the legend passes through untouched, even when there is
// none; without a legend the motifs form one of their own.
std::optional<Legend> ColourScheme::withNamedMotifs(std::optional<Legend> legend,
                                                    const std::vector<Legend::Entry>& named) {
    if (named.empty()) return legend;
    if (!legend)
        return Legend{.title = "coloured by name",
                      .entries = named,
                      .note = "the rest of the figure keeps its colours",
                      .isSelfEvident = false};
    // A copy of the scheme's own entries: the clash pointers below refer to it and to the named
    // list, so growing legend->entries cannot leave them dangling.
    const std::vector<Legend::Entry> own = legend->entries;
    std::vector<std::string> pieces;
    if (legend->note && !legend->note->empty()) pieces.push_back(*legend->note);
    if (named.size() == 1)
        pieces.push_back(named.front().label + " is a motif, not a " + legend->title);
    else
        pieces.push_back("the last " + numbers::integer(std::int64_t(named.size())) + " are motifs, not " +
                         legend->title);
    std::vector<std::pair<const Legend::Entry*, const Legend::Entry*>> clashes;
    for (const Legend::Entry& motif : named) {
        // Stops at the first entry of equal colour, so a motif counts for one clash at most,
        // though two motifs may clash with the same entry.
        const auto it =
            std::find_if(own.begin(), own.end(), [&](const Legend::Entry& e) { return e.colour == motif.colour; });
        if (it != own.end()) clashes.push_back({&motif, &*it});
    }
    if (clashes.size() == 1) {
        const auto [motif, entry] = clashes.front();
        // With a single motif the previous piece has already named it, so this one only continues
        // that sentence.
        pieces.push_back(named.size() == 1 ? "and the same colour as " + entry->label
                                           : motif->label + " and " + entry->label + " are the same colour");
    } else if (clashes.size() > 1) {
        pieces.push_back(numbers::integer(std::int64_t(clashes.size())) + " pairs here are the same colour");
    }
    // The motifs must go at the end, because the note speaks of "the last 3" when three are named.
    legend->entries.insert(legend->entries.end(), named.begin(), named.end());
    legend->isSelfEvident = false;
    legend->note = text::join(pieces, " \u2014 ");
    return legend;
}

} // namespace quib
