/*
 * Gives an annotation kind its glyph, noun and counted noun, and turns an annotation into a phrase
 * that selects its residues. The phrase is built around the subject's component id when there is
 * one, otherwise from the residue rows by chain and author number. Either way a name enters the
 * text only after isPlainWord accepts it, and one unusable row gives no phrase at all rather than
 * a partial selection.
 */
#include "QUIBData/Annotations/DerivedAnnotation.hpp"

#include <algorithm>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

namespace {
// Entries stand in the order of the enumerators, because value() indexes both tables.
constexpr auto glyphs = perCase<DerivedAnnotationKind, char>({'S', 'M', 'L', '*', '+', '/'});
constexpr auto nouns = perCase<DerivedAnnotationKind, std::string_view>(
    {"disulphide", "metal site", "ligand site", "sequence pattern", "modified residue", "gap"});
// Only a short word of ASCII letters and digits goes into a statement.
bool isPlainWord(std::string_view id) {
    if (id.empty() || id.size() > 5) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

} // namespace

char DerivedAnnotationKind::glyph() const { return glyphs[value()]; }
std::string_view DerivedAnnotationKind::noun() const { return nouns[value()]; }

std::string DerivedAnnotationKind::counted(std::int64_t count) const {
    std::string text = numbers::integer(count) + " " + std::string(noun());
    if (count != 1) text += "s";
    return text;
}

std::optional<std::string> DerivedAnnotation::phrase(const Structure& in) const {
    if (subject) {
        if (!isPlainWord(*subject)) return std::nullopt;
        // The 3 and 4 repeat metalReach and ligandReach of DerivedAnnotations.cpp and must change
        // with them.
        return "residues within " + std::string(kind == Kind::metalSite ? "3" : "4") + " angstroms of " + *subject;
    }
    std::set<std::string> chains;
    std::set<std::int64_t> numbers;
    for (const std::int64_t r : residues) {
        if (r < 0 || r >= in.residueCount()) return std::nullopt;
        const Residue& residue = in.residues[std::size_t(r)];
        if (!residue.authSeqID || residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(in.chains.size()))
            return std::nullopt;
        chains.insert(in.chains[std::size_t(residue.chainIndex)].authAsymID);
        numbers.insert(*residue.authSeqID);
    }
    // An empty residue list also ends here, with no chain.
    if (chains.size() != 1 || !isPlainWord(*chains.begin())) return std::nullopt;
    const std::string ofChain = " of chain " + *chains.begin();
    std::vector<std::string> written;
    for (const std::int64_t n : numbers) written.push_back(numbers::integer(n));
    if (written.size() == 1) return "residue " + written.front() + ofChain;
    // 57, 58, 59 span 59 - 57 + 1 = 3 numbers, so they read "residues 57 to 59"; 57, 102, 195 are
    // listed singly.
    const std::int64_t first = *numbers.begin(), last = *numbers.rbegin();
    // Distinct and sorted, so the run is unbroken when it spans exactly its count.
    if (written.size() > 2 && std::uint64_t(last) - std::uint64_t(first) + 1 == numbers.size())
        return "residues " + written.front() + " to " + written.back() + ofChain;
    const std::string lastOne = written.back();
    written.pop_back();
    return "residues " + text::join(written, ", ") + " and " + lastOne + ofChain;
}

} // namespace quib
