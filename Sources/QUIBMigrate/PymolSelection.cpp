/*
 * Rewrites one PyMOL selection as a noun phrase by peeling it from the outside in. The entry point
 * starts translateAt at depth 0, which strips modifiers into flags, then tries stored names, the
 * "within" forms, the single-term forms and the keywords, and throws when none fits. Compound
 * forms recurse on their parts, and a part of a "within" phrase has its side-chain flag folded
 * into words before it is placed in the larger phrase. No state outlives a call; the caller
 * supplies the stored names.
 */
#include "QUIBMigrate/PymolSelection.hpp"

#include <charconv>
#include <optional>

#include "QUIBCore/Text.hpp"
#include "QUIBMigrate/MigrateError.hpp"
#include "QUIBMigrate/PatternMatch.hpp"

namespace quib {

namespace {

std::string trimmedSelection(std::string_view text) { return std::string(text::trimmedSpacesAndTabs(text)); }

// Removes the first match of the pattern from s; true when there was one.
bool removeFirst(std::string& s, std::string_view pattern, bool ignoringCase) {
    const auto match = PatternMatch::first(pattern, s, ignoringCase);
    if (!match) return false;
    s.erase(match->begin, match->end - match->begin);
    return true;
}

// A noun that already says atoms or residues: it keeps its words before "within".
bool namesAtomsOrResidues(std::string_view noun) {
    // A longer noun must have a space right after the head, so "residues from 1 to 9" counts and
    // "atomsite" does not.
    for (std::string_view head : {"atoms", "residues", "residue", "sidechains"})
        if (noun == head || (noun.starts_with(head) && noun.size() > head.size() && noun[head.size()] == ' '))
            return true;
    return false;
}

// Compared with the whole selection after lowercasing, so a key added here must be in lower case
// to match.
const char* const kSelectionKeywords[][2] = {
    {"polymer", "the protein"}, {"polymer.protein", "the protein"},
    {"organic", "the ligand"},  {"solvent", "water"},
    {"hydro", "hydrogens"},     {"elem h", "hydrogens"},
    {"metals", "metals"},       {"sidechain", "sidechains"},
    {"backbone", "backbone"},   {"all", "atoms"},
    {"everything", "atoms"},
};

// Each recursion passes depth + 1. The given text is left untouched while s is cut down, so a
// refusal quotes the selection as it stood at that level.
PymolSelection::Translated translateAt(std::string_view given, const PymolSelection::Names& names, int depth) {
    using Translated = PymolSelection::Translated;
    if (depth > PymolSelection::deepestNesting || given.size() > PymolSelection::longestSelection)
        throw MigrateError::untranslatableSelection(std::string(given));
    std::string s = trimmedSelection(given);
    // Modifiers go before the prefix and parenthesis steps: in "byres (polymer within 5 of
    // organic) and not name C+N+O" the closing parenthesis is last only once the modifier is gone.
    const bool carbons = removeFirst(s, R"(\s+and\s+elem\s+[Cc]\b)", false);
    const bool sidechains = removeFirst(s, R"(\s+and\s+not\s+name\s+C\+N\+O\b)", true);
    s = trimmedSelection(s);
    bool byres = false;
    // The space after the prefix is optional, so "byres(polymer within 5 of organic)" is read too.
    if (auto match = PatternMatch::first(R"(^(byres|br\.)\s*)", s, false)) {
        s = trimmedSelection(std::string_view(s).substr(match->end));
        byres = true;
    }
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')')
        s = trimmedSelection(std::string_view(s).substr(1, s.size() - 2));

    // Stored names are tried before the built-in forms, so a selection stored as "organic" wins
    // over the keyword. The only reference recorded is the name found here.
    if (auto named = names.find(s); named != names.end())
        return Translated{named->second.noun, sidechains || named->second.sidechainsOnly, carbons, {s}};

    const auto plain = [&](std::string noun) { return Translated{std::move(noun), sidechains, carbons, {}}; };
    // Declared to return a Translated, though it only throws, so that branches can write "return
    // refuse()".
    const auto refuse = [&]() -> Translated { throw MigrateError::untranslatableSelection(std::string(given)); };

    // PyMOL's `within` keeps the atoms of its left side one by one, and
    // `byres` widens them to whole residues; the statement language's
    // "X within d Å of Y" reads X residue by residue, so the left side is
    // said as atoms or residues of X. Side chains of single atoms have no phrase.
    if (auto m = PatternMatch::first(R"(^(polymer(?:\.protein)?|polymer)\s+within\s+([0-9.]+)\s+of\s+(.+)$)", s)) {
        // "byres polymer within 5.0 of organic" becomes "residues of the protein within 5 Å of the
        // ligand"; without the prefix it begins "atoms of the protein".
        const Translated inner = translateAt(m->groups[3], names, depth + 1);
        std::string head;
        if (sidechains) {
            if (!byres) return refuse();
            head = "sidechains of the protein";
        } else {
            head = byres ? "residues of the protein" : "atoms of the protein";
        }
        // The side-chain flag stays set on the result; resolvedNoun leaves a noun that starts with
        // "sidechains " as it is, so the restriction is not said twice.
        Translated made =
            plain(head + " within " + PymolSelection::trimZero(m->groups[2]) + " \u00c5 of " + inner.resolvedNoun());
        made.references = inner.references;
        return made;
    }
    if (auto m = PatternMatch::first(R"(^(.+?)\s+within\s+([0-9.]+)\s+of\s+(.+)$)", s)) {
        if (sidechains) return refuse();
        // The left group is lazy, so a chain splits at its first "within": "chain A within 4 of
        // chain B within 6 of organic" leaves "chain B within 6 of organic" for the right side.
        const Translated left = translateAt(m->groups[1], names, depth + 1);
        const Translated right = translateAt(m->groups[3], names, depth + 1);
        std::string subject = left.resolvedNoun();
        if (!namesAtomsOrResidues(subject)) subject = (byres ? "residues of " : "atoms of ") + subject;
        Translated made =
            plain(subject + " within " + PymolSelection::trimZero(m->groups[2]) + " \u00c5 of " + right.resolvedNoun());
        // plain() starts with no references, so both sides' are copied in, left first; a name used
        // on both sides appears twice.
        made.references = left.references;
        made.references.insert(made.references.end(), right.references.begin(), right.references.end());
        return made;
    }
    // Must come before the general resn form, which would turn "resn hoh" into the noun "hoh".
    if (PatternMatch::first(R"(^resn\s+(hoh|wat|h2o|dod)$)", s)) return plain("water");
    if (auto m = PatternMatch::first(R"(^resn\s+(\S+)$)", s)) return plain(m->groups[1]);
    if (auto m = PatternMatch::first(R"(^resi\s+([0-9]+)-([0-9]+)$)", s))
        return plain("residues from " + m->groups[1] + " to " + m->groups[2]);
    if (auto m = PatternMatch::first(R"(^resi\s+([0-9]+)$)", s)) return plain("residue " + m->groups[1]);
    if (auto m = PatternMatch::first(R"(^chain\s+(\S+)$)", s)) return plain("chain " + m->groups[1]);
    if (auto m = PatternMatch::first(R"(^(.+?)\s+and\s+not\s+(hydro|elem\s+h|hydrogens?)$)", s)) {
        // Extends the inner result instead of calling plain(), which keeps its references:
        // "polymer and not hydro" becomes "the protein without hydrogens".
        Translated inner = translateAt(m->groups[1], names, depth + 1);
        if (inner.noun.empty()) return refuse();
        inner.noun += " without hydrogens";
        return inner;
    }
    const std::string lower = text::lowercased(s);
    // Runs before the element pattern, so "elem H" gives "hydrogens" and not "atoms of element H".
    for (const auto& [keyword, noun] : kSelectionKeywords)
        if (lower == keyword) return plain(noun);
    if (auto m = PatternMatch::first(R"(^elem\s+([A-Za-z]{1,2})$)", s))
        return plain("atoms of element " + text::uppercased(m->groups[1]));
    return refuse();
}

} // namespace

std::string PymolSelection::Translated::resolvedNoun() const {
    if (!sidechainsOnly || noun == "sidechains" || noun.starts_with("sidechains ")) return noun;
    // Nine is the length of "residues ": "residues from 10 to 20" becomes "sidechains from 10 to
    // 20". A single "residue 45" falls through to "sidechains in residue 45".
    if (noun.starts_with("residues ")) return "sidechains " + noun.substr(9);
    if (noun == "residues" || noun == "atoms" || noun == "the protein") return "sidechains";
    return "sidechains in " + noun;
}

PymolSelection::Translated PymolSelection::translate(std::string_view text, const Names& names) {
    return translateAt(text, names, 0);
}

std::string PymolSelection::trimZero(std::string_view distance) {
    const std::size_t point = distance.find('.');
    if (point == std::string_view::npos) return std::string(distance);
    const std::string_view whole = distance.substr(0, point), fraction = distance.substr(point + 1);
    const auto allDigits = [](std::string_view part) {
        for (char c : part)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // A number with no fractional part: digits, a point, zeros (at least one digit somewhere).
    if (!allDigits(whole) || !allDigits(fraction) || (whole.empty() && fraction.empty())) return std::string(distance);
    // A fraction with any other digit is kept as written, so "4.50" stays "4.50".
    if (fraction.find_first_not_of('0') != std::string_view::npos) return std::string(distance);
    // Written as the whole number, leading zeros dropped, so no integer type bounds it.
    const std::size_t first = whole.find_first_not_of('0');
    // "007.0" gives "7"; "0.0" and ".0" have no nonzero whole digit and give "0".
    return first == std::string_view::npos ? std::string("0") : std::string(whole.substr(first));
}

} // namespace quib
