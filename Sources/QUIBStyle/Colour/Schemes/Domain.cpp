// Colour by domain: Pfam domains in order, each split into its subdomains' hues when an annotation names them.

#include <algorithm>
#include <map>

#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/Schemes/SchemeRules.hpp"

namespace quib {

namespace {

using namespace schemes;

// A residue takes its domain's slot for its subdomain, else the domain's own.
class DomainScheme final : public ColourSchemeProvider {
public:
    std::string_view name() const override { return "domain"; }
    // Classes, not a scale: nothing was spread over a range.
    std::optional<std::string_view> spanNote() const override { return ""; }

    // Gives none only when the structure has no domain map at all. With a map, a residue outside
    // every domain gets slot 0, the default colour.
    std::optional<Slots> indices(const Structure& s, std::optional<Range>) const override {
        if (!s.domains) return std::nullopt;
        const auto slots = ColourScheme::domainSlots(s);
        return perResidue(s, [&](std::int64_t r) -> std::uint8_t {
            const auto d = s.domains->find(r);
            if (d == s.domains->end()) return 0;
            const auto own = slots.find(d->second);
            if (own == slots.end()) return 0;
            // Stays empty for a residue without a subdomain, and the empty key is where
            // domainSlots files the domain's own slot.
            std::string sub;
            if (s.subdomains)
                if (const auto it = s.subdomains->find(r); it != s.subdomains->end()) sub = it->second;
            if (const auto it = own->second.find(sub); it != own->second.end()) return it->second;
            // Reached when the residue's subdomain is not named in subdomainOrder and so has no
            // slot of its own; the domain's slot stands in.
            if (const auto it = own->second.find(""); it != own->second.end()) return it->second;
            return 0;
        });
    }

    std::optional<Legend> legend(const Structure& s, std::optional<Range>) const override {
        return ColourScheme::domainLegend(s);
    }

    std::optional<std::string> missingReason() const override {
        return "domains come from Pfam through InterPro, keyed by the UniProt accession SIFTS maps this chain to, and "
               "no domain annotation is loaded for this structure. That is not the same as this structure having "
               "none: QUIB has not asked. Open it in the app, where the annotation fetch runs on load";
    }
};

} // namespace

namespace schemes {
const ColourSchemeProvider& domain() {
    static const DomainScheme scheme{};
    return scheme;
}
} // namespace schemes

// The slots, the colours and the legend all take a domain's position from this one order, which
// keeps them in step.
std::vector<std::string> ColourScheme::domainOrder(const Structure& s) { return orderOf(s.domains); }

// Maps each domain to its slots by subdomain name, with the empty name for the domain itself. Each
// domain reserves as many neighbouring hues as there are subdomains. With three subdomains, the
// first domain has wheel positions 0, 1, 2 and the second 3, 4, 5; the fifth starts at 12 % 12 = 0
// and shares hues with the first.
std::map<std::string, std::map<std::string, std::uint8_t>> ColourScheme::domainSlots(const Structure& s) {
    const auto order = domainOrder(s);
    const std::vector<std::string> subOrder = s.subdomainOrder.value_or(std::vector<std::string>{});
    // With no subdomains or a single one the step is 1, so successive domains simply take
    // successive hues.
    const int span = subOrder.size() > 1 ? int(subOrder.size()) : 1;
    std::map<std::string, std::map<std::string, std::uint8_t>> out;
    for (std::size_t b = 0; b < order.size(); ++b) {
        auto& slots = out[order[b]];
        const int first = int(b) * span;
        // The domain's own slot equals that of its first subdomain, so those two look alike.
        slots[""] = baseSlot(first % 12);
        for (std::size_t j = 0; j < subOrder.size(); ++j) slots[subOrder[j]] = baseSlot((first + int(j)) % 12);
    }
    return out;
}

// Works from the domain order alone, without the subdomain spacing that domainSlots applies.
std::map<std::string, Colour> ColourScheme::domainColours(const Structure& s) { return coloursInOrder(domainOrder(s)); }

// Gives one colour per subdomain name, although domainSlots gives the same name a different
// position in each domain. The domain of the first residue found with that name decides. Names
// that no residue carries, or whose residue lies in no domain, are left out.
std::map<std::string, Colour> ColourScheme::subdomainColours(const Structure& s) {
    std::map<std::string, Colour> out;
    if (!s.subdomains || !s.subdomainOrder || !s.domains) return out;
    const auto slots = domainSlots(s);
    for (const std::string& name : *s.subdomainOrder) {
        const auto first = std::find_if(s.subdomains->begin(), s.subdomains->end(),
                                        [&](const auto& entry) { return entry.second == name; });
        if (first == s.subdomains->end()) continue;
        const auto domain = s.domains->find(first->first);
        if (domain == s.domains->end()) continue;
        const auto own = slots.find(domain->second);
        if (own == slots.end()) continue;
        const auto slot = own->second.find(name);
        // Slot 0 is the default colour and has no palette entry; slot n is entry n - 1, so this
        // test also keeps the index below from going under zero.
        if (slot == own->second.end() || slot->second == 0) continue;
        out.emplace(name, Palette::all()[slot->second - 1].second);
    }
    return out;
}

std::optional<Legend> ColourScheme::domainLegend(const Structure& s) {
    const auto order = domainOrder(s);
    if (order.empty()) return std::nullopt;
    const std::string baseTitle = s.domainSource ? *s.domainSource + " domains" : "domains";
    Legend legend{.title = baseTitle,
                  .entries = {},
                  .note = "residues between domains keep the default colour",
                  .isSelfEvident = false};
    // Lists every domain with every subdomain name, whether or not a residue has that pair: two
    // domains and three names make six entries.
    if (s.subdomainOrder && !s.subdomainOrder->empty()) {
        const auto slots = domainSlots(s);
        for (const std::string& domain : order) {
            const auto own = slots.find(domain);
            if (own == slots.end()) continue;
            for (const std::string& name : *s.subdomainOrder) {
                const auto slot = own->second.find(name);
                if (slot == own->second.end()) continue;
                // The domain is put before the name only when there are several; a single domain
                // goes into the title instead.
                legend.entries.push_back(
                    {order.size() > 1 ? domain + " \u00B7 " + name : name, slotColour(slot->second)});
            }
        }
        if (!legend.entries.empty()) {
            legend.title = order.size() == 1 ? order.front() : baseTitle;
            if (s.subdomainSource) legend.title += ", by " + *s.subdomainSource;
            return legend;
        }
    }
    // Without subdomains the key has one entry per domain, coloured by its position in the order.
    for (std::size_t i = 0; i < order.size(); ++i) legend.entries.push_back({order[i], orderColour(i)});
    return legend;
}

} // namespace quib
