/*
 * Splits a binding's text into an optional subject, a resolution and an optional stamp, prints it
 * again, and recognises vague phrases. fromRaw keeps the source text in raw, and render prefers
 * it, so a parsed binding prints as it was read.
 */
#include "QUIBGrammar/FreezeBinding.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBCore/TextEquality.hpp"

namespace quib {

FreezeBinding::FreezeBinding(std::optional<std::string> subject, std::string resolution,
                             std::optional<std::string> stamp)
    : subject(std::move(subject)), resolution(std::move(resolution)), stamp(std::move(stamp)) {}

FreezeBinding FreezeBinding::fromRaw(std::string raw) {
    FreezeBinding b;
    std::string body = raw;
    if (!raw.empty() && raw.back() == ']') {
        // Searches from the end, so earlier brackets stay in the body. In "a = b [v2]" open is 6
        // and the size 10, so 10 - 6 - 2 = 2 characters, "v2", become the stamp.
        size_t open = raw.rfind('[');
        if (open != std::string::npos) {
            b.stamp = raw.substr(open + 1, raw.size() - open - 2);
            body = text::trimmed(std::string_view(raw).substr(0, open));
        }
    }
    size_t eq = body.find('=');
    // "12 atoms · cutoff=4.5": an "=" after a middle dot belongs to the resolution.
    if (eq != std::string::npos && body.substr(0, eq).find("\u00B7") == std::string::npos) {
        // Only the first "=" splits; later ones stay in the resolution.
        b.subject = text::trimmed(std::string_view(body).substr(0, eq));
        b.resolution = text::trimmed(std::string_view(body).substr(eq + 1));
    } else {
        b.resolution = body;
    }
    b.raw = std::move(raw);
    return b;
}

std::string FreezeBinding::render() const {
    // The other fields are not consulted when raw is set, so changing one of them on a parsed
    // binding does not change the output.
    if (raw) return "   -> " + *raw;
    std::string body;
    if (subject) body += *subject + " = ";
    body += resolution;
    if (stamp) body += " [" + *stamp + "]";
    return "   -> " + body;
}

bool operator==(const FreezeBinding& a, const FreezeBinding& b) {
    return sameText(a.subject, b.subject) && sameText(a.resolution, b.resolution) && sameText(a.stamp, b.stamp) &&
           sameText(a.raw, b.raw);
}

const StringSet& VagueTerm::terms() {
    static const StringSet set{"the binding site",       "the pocket",          "the interface",
                               "the catalytic triad",    "the hinge",           "the oxyanion hole",
                               "the hrd motif",          "the dfg motif",       "the active site",
                               "the nucleophile elbow",  "the activation loop", "the gatekeeper",
                               "the selectivity filter", "the membrane"};
    return set;
}

bool VagueTerm::isVague(std::string_view phrase) {
    // The terms are lower-case without outer spaces, so the phrase is brought to that form first.
    std::string p = text::trimmed(text::lowercased(phrase));
    if (contains(terms(), p)) return true;
    for (std::string_view prefix : {"the best", "the worst", "the top", "the first", "the last"})
        if (p.starts_with(prefix)) return true;
    return false;
}

} // namespace quib
