/*
 * Prepares what the command bar displays and offers accession completions. `EchoPanel::of` turns a
 * command's echo into panel lines, with its chip worded by `chipText`. `AccessionSuggester`
 * normalises its two name lists once at construction, and `local` then searches them by prefix.
 * `couldBeginAccession` uses no list: it tests the typed text against identifier shapes, through
 * the small matchers at the top.
 */
#include "QUIBApp/Core/CommandBarModel.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Uppercasing comes before sorting, and sorting before `unique`, which removes only neighbouring
// repeats: "1abc" and "1ABC" end as one entry.
std::vector<std::string> upperSorted(std::vector<std::string> names) {
    for (std::string& name : names) name = text::uppercased(name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One character class a position of an accession allows.
bool fits(char shape, char c) {
    // Literals and the O/R classes compare in upper case, so lower-case typing fits as well.
    const char upper = text::asciiUpper(c);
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

// A shorter text passes when each character so far fits, so "1AB" begins NXXX, and so does an
// empty text. The length test also keeps `shape[k]` in range.
bool beginsShape(std::string_view text, std::string_view shape) {
    if (text.size() > shape.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (!fits(shape[k], text[k])) return false;
    return true;
}

// The shapes the archive's identifiers take: PDB ids, the two UniProt forms
// and the extended PDB id ("_" and letters in the literal part stand for themselves).
constexpr std::string_view pdbShape = "NXXX";
// "P12345" fits the first shape: P as O, 1 as D, 2, 3 and 4 as X, 5 as D. R is any letter but O, P
// and Q, so the first letter decides between the first shape and the other two.
constexpr std::array<std::string_view, 3> uniProtShapes = {"ODXXXD", "RDAXXD", "RDAXXDAXXD"};

bool beginsUniProt(std::string_view text) {
    return std::any_of(uniProtShapes.begin(), uniProtShapes.end(),
                       [&](std::string_view shape) { return beginsShape(text, shape); });
}

// Demands the full length of a shape, 6 or 10 characters, where `beginsUniProt` accepts a
// beginning.
bool isWholeUniProt(std::string_view text) {
    return std::any_of(uniProtShapes.begin(), uniProtShapes.end(),
                       [&](std::string_view shape) { return text.size() == shape.size() && beginsShape(text, shape); });
}

// Compares only the shorter length, so a half-typed "pd" matches "pdb_" just as "PDB_0000" does.
bool beginsIgnoringCase(std::string_view text, std::string_view literal) {
    const std::size_t n = std::min(text.size(), literal.size());
    return text::equalsIgnoringASCIICase(text.substr(0, n), literal.substr(0, n));
}

} // namespace

std::string CommandBarModel::chipText(const CommandLayer::Chip& chip) {
    return std::string(chip.source.rawValue()) + " · " + chip.detail;
}

std::string CommandBarModel::sourceLabel(const AccessionSuggestion& suggestion) {
    if (suggestion.source == "bundled") return "in the app";
    if (suggestion.source == "cached") return "downloaded";
    // Any source other than the two named above reads as RCSB.
    return "RCSB";
}

EchoPanel EchoPanel::of(const CommandLayer::Echo& echo) {
    EchoPanel panel;
    panel.lines = echo.lines;
    if (echo.problem) {
        panel.problemLine = echo.problem->worded();
    }
    if (echo.authoredWith)
        panel.authoredChip =
            CommandBarModel::chipText(CommandLayer::Chip(CommandLayer::Chip::Source::authored, *echo.authoredWith));
    panel.showsRun = echo.isRunnable();
    return panel;
}

AccessionSuggester::AccessionSuggester(std::vector<std::string> bundled, std::vector<std::string> cached)
    : bundled_(upperSorted(std::move(bundled))), cached_(upperSorted(std::move(cached))) {}

// Cached names go first, so a name in both lists appears once, as cached. An empty prefix matches
// each name, and the limit covers both lists together.
std::vector<AccessionSuggestion> AccessionSuggester::local(std::string_view prefix, std::size_t limit) const {
    const std::string wanted = text::uppercased(text::trimmed(prefix));
    std::vector<AccessionSuggestion> found;
    auto take = [&](const std::vector<std::string>& names, const char* source) {
        for (const std::string& name : names) {
            if (found.size() >= limit) return;
            if (!name.starts_with(wanted)) continue;
            if (std::any_of(found.begin(), found.end(), [&](const auto& s) { return s.accession == name; })) continue;
            found.push_back(AccessionSuggestion{name, source});
        }
    };
    take(cached_, "cached");
    take(bundled_, "bundled");
    return found;
}

// The text is not trimmed or uppercased here, unlike in `local`; the matchers ignore case, but a
// leading space fails them.
bool AccessionSuggester::couldBeginAccession(std::string_view prefix) {
    if (prefix.empty()) return false;
    if (beginsShape(prefix, pdbShape) || beginsUniProt(prefix)) return true;
    if (beginsIgnoringCase(prefix, "pdb_")) {
        // Up to four characters is still the literal itself. "pd" is accepted here, since it fits
        // none of the shapes above.
        if (prefix.size() <= 4) return true;
        return beginsShape(prefix.substr(4), "XXXXXXXX");
    }
    if (beginsIgnoringCase(prefix, "AF-")) {
        if (prefix.size() <= 3) return true;
        const std::string_view rest = prefix.substr(3);
        const std::size_t dash = rest.find('-');
        // Without a second dash the accession is still being typed, so a beginning is enough.
        if (dash == std::string_view::npos) return beginsUniProt(rest);
        // After the accession come the model's own parts ("-F1-model_v6").
        const std::string_view parts = rest.substr(dash + 1);
        // Once a dash follows, the accession must be complete: "AF-P12345-F1" passes and
        // "AF-P123-F1" does not. Empty parts pass, so "AF-P12345-" still counts.
        return isWholeUniProt(rest.substr(0, dash)) && std::all_of(parts.begin(), parts.end(), [](char c) {
                   return isDigit(c) || isLetter(c) || c == '-' || c == '_';
               });
    }
    return false;
}

} // namespace quib
