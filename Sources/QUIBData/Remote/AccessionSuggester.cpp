/*
 * Completes a partly typed accession from two in-memory lists and from the archive's search
 * service. The constructor upper-cases and sorts the lists, which local relies on for matching and
 * order. remote builds the request with searchURL, asks the policy, fetches, reads the reply with
 * identifiers and drops what local already offers. couldBeginAccession is a separate test on shape
 * that remote does not apply itself, so a caller wanting that filter has to run it first.
 */
#include "QUIBData/Remote/AccessionSuggester.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Remote/Connectors.hpp"
#include "QUIBData/Remote/Transport.hpp"
#include "QUIBData/Remote/URL.hpp"

namespace quib {

namespace {

std::vector<std::string> upperSorted(std::vector<std::string> names) {
    // Upper-casing comes before the sort, because changing case afterwards could break the order.
    for (std::string& name : names) name = text::uppercased(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One character class a position of an accession allows.
bool fits(char shape, char c) {
    const char upper = text::asciiUpper(c);
    // N, D, A, X, O and R are taken as classes here, so a shape cannot use them as literal
    // characters.
    switch (shape) {
    case 'N': return c >= '1' && c <= '9';
    case 'D': return isDigit(c);
    case 'A': return isLetter(c);
    case 'X': return isDigit(c) || isLetter(c);
    case 'O': return upper == 'O' || upper == 'P' || upper == 'Q';
    case 'R': return isLetter(c) && upper != 'O' && upper != 'P' && upper != 'Q';
    default: return upper == shape || c == shape;
    }
}

// True when the text fills the shape from the left without overrunning it: "1UB" begins NXXX,
// while "1UBQX" is too long. Empty text begins every shape.
bool beginsShape(std::string_view text, std::string_view shape) {
    if (text.size() > shape.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (!fits(shape[k], text[k])) return false;
    return true;
}

// The shapes the archive's identifiers take: PDB ids, the two UniProt forms
// and the extended PDB id ("_" and letters in the literal part stand for themselves).
constexpr std::string_view pdbShape = "NXXX";
// The last shape extends the second by another AXXD, so "A0A024" fits the six-character form and
// also begins the ten-character one.
constexpr std::array<std::string_view, 3> uniProtShapes = {"ODXXXD", "RDAXXD", "RDAXXDAXXD"};

bool beginsUniProt(std::string_view text) {
    return std::any_of(uniProtShapes.begin(), uniProtShapes.end(),
                       [&](std::string_view shape) { return beginsShape(text, shape); });
}

bool isWholeUniProt(std::string_view text) {
    return std::any_of(uniProtShapes.begin(), uniProtShapes.end(),
                       [&](std::string_view shape) { return text.size() == shape.size() && beginsShape(text, shape); });
}

bool beginsIgnoringCase(std::string_view text, std::string_view literal) {
    // Comparing only the shorter length lets both "pd" and "PDB_0000" match "pdb_"; callers then
    // look at the size to tell the two cases apart.
    const std::size_t n = std::min(text.size(), literal.size());
    return text::equalsIgnoringASCIICase(text.substr(0, n), literal.substr(0, n));
}

constexpr std::string_view searchPath = "/rcsbsearch/v2/query";

} // namespace

AccessionSuggester::AccessionSuggester(std::vector<std::string> bundled, std::vector<std::string> cached)
    : bundled_(upperSorted(std::move(bundled))), cached_(upperSorted(std::move(cached))) {}

std::vector<AccessionSuggester::Suggestion> AccessionSuggester::local(std::string_view prefix,
                                                                      std::size_t limit) const {
    const std::string wanted = text::uppercased(text::trimmedSpacesAndTabs(prefix));
    std::vector<Suggestion> found;
    std::set<std::string> taken;
    auto take = [&](const std::vector<std::string>& names, Source source) {
        for (const std::string& name : names) {
            if (found.size() >= limit) return;
            // The names were upper-cased on construction, so this comparison with the upper-cased
            // prefix ignores case. The set is shared by both passes, which keeps a name from
            // appearing twice.
            if (!name.starts_with(wanted) || !taken.insert(name).second) continue;
            found.push_back(Suggestion{name, source});
        }
    };
    // The order decides the label: a name in both lists is reported as cached. The limit spans
    // both passes, so with a limit of 3 and two cached matches at most one bundled name follows.
    take(cached_, Source::cached);
    take(bundled_, Source::bundled);
    return found;
}

bool AccessionSuggester::couldBeginAccession(std::string_view prefix) {
    // The prefix is tested as given, without the trimming that local does, so a leading space
    // makes the answer false.
    if (prefix.empty()) return false;
    if (beginsShape(prefix, pdbShape) || beginsUniProt(prefix)) return true;
    if (beginsIgnoringCase(prefix, "pdb_")) {
        if (prefix.size() <= 4) return true;
        // Up to eight letters or digits may follow the literal; a ninth makes the text longer than
        // the shape.
        return beginsShape(prefix.substr(4), "XXXXXXXX");
    }
    if (beginsIgnoringCase(prefix, "AF-")) {
        if (prefix.size() <= 3) return true;
        const std::string_view rest = prefix.substr(3);
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos) return beginsUniProt(rest);
        // After the accession come the model's own parts ("-F1-model_v6").
        const std::string_view parts = rest.substr(dash + 1);
        // Once a dash follows, the accession must be complete: "AF-P69905-F1" passes, but
        // "AF-P699-F1" does not, because "P699" is only a beginning.
        return isWholeUniProt(rest.substr(0, dash)) && std::all_of(parts.begin(), parts.end(), [](char c) {
                   return isDigit(c) || isLetter(c) || c == '-' || c == '_';
               });
    }
    return false;
}

const std::string& AccessionSuggester::searchHost() { return Connectors::searchHost(); }

std::optional<std::string> AccessionSuggester::searchURL(std::string_view prefix, std::size_t limit) {
    const std::string wanted = text::uppercased(text::trimmedSpacesAndTabs(prefix));
    if (wanted.empty()) return std::nullopt;
    // Member order is the request's own, so the text is built rather than sorted by a JSON object.
    const std::string value =
        nlohmann::json(wanted + "*").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The dumped value already carries its quotes and escapes, so it is spliced in bare: typing
    // "1ub" gives "1UB*" in quotes. Ill-formed UTF-8 was replaced in the dump, where the default
    // handler would throw.
    const std::string search = R"({"query":{"type":"terminal","service":"full_text","parameters":{"value":)" + value +
                               R"(}},"return_type":"entry","request_options":{"paginate":{"start":0,"rows":)" +
                               std::to_string(limit) + "}}}";
    std::string url = "https://" + searchHost() + std::string(searchPath) + "?json=" + URL::encodeQueryValue(search);
    if (!URL::parse(url)) return std::nullopt;
    return url;
}

std::vector<std::string> AccessionSuggester::identifiers(std::string_view reply) {
    // The limits are consulted before the parser runs, so a reply they refuse is never parsed.
    if (replyJSONLimits.refusal(reply, "the search reply")) return {};
    // With exceptions turned off, malformed JSON yields a discarded value, which the object test
    // below turns into an empty result.
    const nlohmann::json value = nlohmann::json::parse(reply, nullptr, false);
    if (!value.is_object()) return {};
    auto hits = value.find("result_set");
    if (hits == value.end() || hits->is_null()) return {};
    if (!hits->is_array()) return {};
    std::vector<std::string> found;
    for (const auto& hit : *hits) {
        // One malformed hit discards the whole list, including identifiers already collected, so a
        // caller never gets part of a reply.
        if (!hit.is_object()) return {};
        auto identifier = hit.find("identifier");
        if (identifier == hit.end() || !identifier->is_string()) return {};
        found.push_back(identifier->get<std::string>());
    }
    return found;
}

std::vector<AccessionSuggester::Suggestion> AccessionSuggester::remote(std::string_view prefix, std::size_t limit,
                                                                       const NetworkPolicy& policy,
                                                                       EgressLedger& ledger,
                                                                       Transport& transport) const {
    const auto url = searchURL(prefix, limit);
    // A blank prefix ends here, before any decision is made, and leaves no ledger record.
    if (!url) return {};
    const EgressDecision decision = policy.decide(EgressClass::accession, searchHost(), false);
    const std::string typed(prefix);
    // Each path past this point calls this once, refusals and failures included, so the ledger
    // gets one record per decision.
    auto record = [&](std::int64_t bytes, bool reachedHost = false) {
        ledger.record(EgressRecord{std::chrono::system_clock::now(), "rcsb-search", searchHost(),
                                   std::string(searchPath), EgressClass::accession, decision,
                                   "complete the accession '" + typed + "'", "prefix: " + typed, bytes, std::nullopt,
                                   reachedHost});
    };
    if (!decision.didLeaveMachine()) {
        record(0);
        return {};
    }
    std::vector<std::uint8_t> reply;
    try {
        reply = transport.get(*url, {{"User-Agent", "QUIB/1.0"}});
    } catch (const FetchError& error) {
        // This handler stands before the general one because only a FetchError can tell the ledger
        // whether the host was reached.
        record(0, error.reachedHost());
        return {};
    } catch (const std::exception&) {
        record(0);
        return {};
    }
    // Recorded before the reply is read, so bytes that arrive are counted even when identifiers
    // rejects them.
    record(std::int64_t(reply.size()));
    std::set<std::string> listed;
    // The filter draws on the first 64 local matches, a bound independent of the caller's limit.
    for (const Suggestion& s : local(prefix, 64)) listed.insert(s.accession);
    std::vector<Suggestion> found;
    for (const std::string& identifier :
         identifiers(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()))) {
        // The local lists hold upper case, so the identifier must be upper-cased before the
        // lookup.
        std::string upper = text::uppercased(identifier);
        if (!listed.contains(upper)) found.push_back(Suggestion{std::move(upper), Source::remote});
    }
    return found;
}

} // namespace quib
