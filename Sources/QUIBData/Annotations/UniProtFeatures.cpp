/*
 * Turns a UniProt entry reply into plain values and places its features on the rows of a
 * structure. parse reads the JSON field by field through small helpers that return an empty
 * optional for what is missing, so a gap in one field does not lose the rest of the entry. The
 * function text passes through stripEvidence on its way into the entry. The residues overloads
 * then take a feature's positions through SIFTS segments to label numbers and on to rows, using a
 * ChainRows table that can be built once and shared between features.
 */
#include "QUIBData/Annotations/UniProtFeatures.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Annotations/ReplyJSON.hpp"

namespace quib {

using replyjson::integerAt;
using replyjson::json;
using replyjson::objectAt;
using replyjson::objectListAt;
using replyjson::textAt;

std::string UniProtFeature::id() const {
    // A disulfide bond from 22 to 95 with no description gives "Disulfide bond|22-95|"; the
    // closing bar stays even when nothing follows it.
    return type + "|" + numbers::integer(start) + "-" + numbers::integer(end) + "|" + description;
}

std::string UniProtFeature::label() const {
    // The ligand's name takes precedence over the description, and the bare range is the last
    // resort.
    if (ligand && !ligand->empty()) return type + " · " + *ligand;
    if (!description.empty()) {
        // Only the part before the first ";" is shown, so "Ubiquitin-like; atypical" reads
        // "Ubiquitin-like". If the split yields no piece, the whole description stands in, which
        // keeps front() off an empty list.
        const auto pieces = text::splitWords(description, ";");
        return type + " · " + text::trimmed(pieces.empty() ? std::string_view(description) : pieces.front());
    }
    if (start == end) return type + " " + numbers::integer(start);
    return type + " " + numbers::integer(start) + "–" + numbers::integer(end);
}

namespace {

// Both ends present as objects with the modifier "EXACT" and integer values;
// anything vaguer ("BEFORE", "UNSURE", no modifier) leaves the feature out.
std::optional<UniProtFeature> featureOf(const json& element) {
    auto type = textAt(element, "type");
    const json* location = objectAt(element, "location");
    if (!type || !location) return std::nullopt;
    const json* start = objectAt(*location, "start");
    const json* end = objectAt(*location, "end");
    // A missing modifier compares unequal to "EXACT" as well, so it is rejected along with the
    // vague ones.
    if (!start || !end || textAt(*start, "modifier") != "EXACT" || textAt(*end, "modifier") != "EXACT")
        return std::nullopt;
    const auto from = integerAt(*start, "value");
    const auto to = integerAt(*end, "value");
    if (!from || !to) return std::nullopt;
    // The order of the two ends is not checked here. Code that uses a feature has to cope with an
    // end before its start, as residues does.
    UniProtFeature feature{std::move(*type), *from, *to, textAt(element, "description").value_or(""), std::nullopt};
    if (const json* ligand = objectAt(element, "ligand")) feature.ligand = textAt(*ligand, "name");
    return feature;
}

std::optional<std::string> functionOf(const json& top) {
    const json* comments = objectListAt(top, "comments");
    if (!comments) return std::nullopt;
    // Only the first FUNCTION comment is consulted. If it carries no text the result is none, even
    // when a later one does.
    const auto first = std::find_if(comments->begin(), comments->end(),
                                    [](const json& c) { return textAt(c, "commentType") == "FUNCTION"; });
    if (first == comments->end()) return std::nullopt;
    std::vector<std::string> values;
    if (const json* texts = objectListAt(*first, "texts"))
        for (const json& t : *texts)
            if (auto value = textAt(t, "value")) values.push_back(std::move(*value));
    const std::string joined = text::join(values, " ");
    if (joined.empty()) return std::nullopt;
    return UniProtFeatures::stripEvidence(joined);
}

std::optional<std::string> geneOf(const json& top) {
    const json* genes = objectListAt(top, "genes");
    if (!genes || genes->empty()) return std::nullopt;
    const json* name = objectAt(genes->front(), "geneName");
    return name ? textAt(*name, "value") : std::nullopt;
}

std::optional<std::string> proteinNameOf(const json& top) {
    const json* description = objectAt(top, "proteinDescription");
    const json* recommended = description ? objectAt(*description, "recommendedName") : nullptr;
    const json* full = recommended ? objectAt(*recommended, "fullName") : nullptr;
    return full ? textAt(*full, "value") : std::nullopt;
}

// Cuts Unicode white space, line ends included, from both ends.
std::string trimmedWhiteSpaceAndLineEnds(std::string_view utf8) {
    // Decoding to code points first lets white space that takes several bytes in UTF-8 be
    // recognised and cut whole.
    const std::u32string points = text::decode(utf8);
    std::size_t b = 0, e = points.size();
    while (b < e && text::isWhiteSpace(points[b])) ++b;
    while (e > b && text::isWhiteSpace(points[e - 1])) --e;
    return text::encode(std::u32string_view(points).substr(b, e - b));
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t k = 0;
    // A single pass that resumes after each match and does not look again at what it has written.
    // Four spaces therefore become two, not one, and a caller wanting full collapse must repeat
    // it. An empty from would never advance.
    for (std::size_t at; (at = text.find(from, k)) != std::string::npos; k = at + from.size())
        out.append(text, k, at - k).append(to);
    out.append(text, k);
    text = std::move(out);
}

// Citations match anywhere in the group and are case-sensitive. The two phrases must be the whole
// group in any case, so "(Probable)" goes but "(probable cause)" stays.
bool isEvidence(const std::string& group) {
    if (group.find("PubMed:") != std::string::npos || group.find("ECO:") != std::string::npos) return true;
    const std::string lower = text::lowercased(group);
    return lower == "by similarity" || lower == "probable";
}

} // namespace

// Copies text outside parentheses straight to out and gathers each outermost group, nested
// parentheses included, until its closing ")" decides whether it is kept. For example, "Binds ATP
// (PubMed:1) ." loses the group, then the doubled space, and ends as "Binds ATP.".
std::string UniProtFeatures::stripEvidence(std::string_view text) {
    std::string out;
    std::string group;
    int depth = 0;
    for (const char c : text) {
        if (c == '(') {
            if (depth == 0)
                group.clear();
            else
                group += c;
            ++depth;
        } else if (c == ')' && depth > 0) {
            // Only the bracket that returns depth to 0 ends the group; inner ones are kept as part
            // of its text. A ")" with nothing open does not reach this branch and is copied as
            // ordinary text.
            if (--depth > 0) {
                group += c;
            } else if (!isEvidence(group)) {
                out += '(';
                out += group;
                out += ')';
            }
        } else if (depth > 0) {
            group += c;
        } else {
            out += c;
        }
    }
    // An unclosed group is dropped with everything after its "(".
    while (out.find("  ") != std::string::npos) replaceAll(out, "  ", " ");
    // Runs after the spaces are collapsed, because each replacement removes just one space before
    // the mark.
    replaceAll(out, " .", ".");
    replaceAll(out, " ,", ",");
    return trimmedWhiteSpaceAndLineEnds(out);
}

UniProtEntry UniProtFeatures::parse(std::string_view body) {
    const json top = replyjson::parse(body, "UniProt");
    if (!top.is_object()) throw UniProtError::malformed();
    auto accession = textAt(top, "primaryAccession");
    if (!accession) {
        // An error report is looked for only once the accession is known to be absent, so a reply
        // that has one is always read as an entry.
        if (auto said = replyjson::errorReport(top)) throw ReplyError::errorReport("UniProt", std::move(*said));
        throw UniProtError::malformed();
    }

    UniProtEntry entry;
    // The accession doubles as the name when the reply has none, so it must be read here before
    // the next line moves it out.
    entry.name = textAt(top, "uniProtkbId").value_or(*accession);
    entry.accession = std::move(*accession);
    entry.proteinName = proteinNameOf(top);
    if (const json* sequence = objectAt(top, "sequence")) entry.length = integerAt(*sequence, "length");
    if (const json* features = objectListAt(top, "features"))
        for (const json& element : *features)
            if (auto feature = featureOf(element)) entry.features.push_back(std::move(*feature));
    entry.function = functionOf(top);
    if (const json* organism = objectAt(top, "organism")) entry.organism = textAt(*organism, "scientificName");
    entry.gene = geneOf(top);
    if (const json* keywords = objectListAt(top, "keywords"))
        for (const json& keyword : *keywords)
            if (auto name = textAt(keyword, "name")) entry.keywords.push_back(std::move(*name));
    return entry;
}

// Compares types by exact spelling, so a type that differs only in case counts as withheld.
std::size_t UniProtFeatures::withheld(const std::vector<UniProtFeature>& features) {
    return std::size_t(std::count_if(features.begin(), features.end(),
                                     [](const UniProtFeature& f) { return !shownTypes().contains(f.type); }));
}

const std::set<std::string, std::less<>>& UniProtFeatures::shownTypes() {
    static const std::set<std::string, std::less<>> types{"Active site",   "Binding site",    "Site",
                                                          "Metal binding", "Disulfide bond",  "Cross-link",
                                                          "Glycosylation", "Lipidation",      "Modified residue",
                                                          "Domain",        "Region",          "Motif",
                                                          "Repeat",        "Zinc finger",     "Coiled coil",
                                                          "Transmembrane", "Intramembrane",   "Topological domain",
                                                          "Signal",        "Propeptide",      "Transit peptide",
                                                          "Peptide",       "Natural variant", "Mutagenesis"};
    return types;
}

const std::set<std::string, std::less<>>& UniProtFeatures::pairedTypes() {
    static const std::set<std::string, std::less<>> types{"Disulfide bond", "Cross-link"};
    return types;
}

UniProtFeatures::ChainRows UniProtFeatures::ChainRows::of(const Structure& in, std::string_view authorChain) {
    // The chain name is copied, so the table does not depend on the caller's view staying alive.
    ChainRows rows{std::string(authorChain), {}};
    for (std::int64_t r = 0; r < in.residueCount(); ++r) {
        const Residue& residue = in.residues[std::size_t(r)];
        // Residues without a label number get no entry. When rows of the same author chain repeat
        // a number, try_emplace keeps the first.
        if (residue.labelSeqID && in.chains[std::size_t(residue.chainIndex)].authAsymID == authorChain)
            rows.rowOfLabel.try_emplace(*residue.labelSeqID, r);
    }
    return rows;
}

std::vector<std::int64_t> UniProtFeatures::residues(const UniProtFeature& of, std::string_view accession,
                                                    const SiftsMapping& mapping, const Structure& in,
                                                    std::string_view authorChain) {
    return residues(of, accession, mapping, ChainRows::of(in, authorChain));
}

std::vector<std::int64_t> UniProtFeatures::residues(const UniProtFeature& of, std::string_view accession,
                                                    const SiftsMapping& mapping, const ChainRows& rows) {
    const std::string_view authorChain = rows.authorChain;
    const std::map<std::int64_t, std::int64_t>& rowOfLabel = rows.rowOfLabel;
    std::vector<std::int64_t> positions;
    // A bond between 22 and 95 touches those two residues and none of the 72 between them.
    if (pairedTypes().contains(of.type)) {
        positions = {of.start, of.end};
    } else {
        // A range from a reply may be vast: walk only the chain's rows whose
        // labels some segment takes into the range, in ascending order.
        // Every other position is unmapped, so the result is the same.
        const std::int64_t last = std::max(of.start, of.end);
        for (const SiftsSegment& s : mapping.segments) {
            if (s.uniprot != accession || s.authorChainID != authorChain) continue;
            // Clips the range to the segment. A feature over 90 to 110 and a segment from 101 to
            // 200 leave 101 to 110.
            const std::int64_t low = std::max(of.start, s.uniprotStart), high = std::min(last, s.uniprotEnd);
            std::int64_t labelLow = 0, labelHigh = 0, shift = 0;
            // The shift turns a UniProt position into a label number: labelStart 5 and
            // uniprotStart 101 give -96, so 101 becomes 5. The numbers come from outside data, so
            // a segment whose arithmetic would overflow is skipped.
            if (low > high || __builtin_sub_overflow(s.labelStart, s.uniprotStart, &shift) ||
                __builtin_add_overflow(low, shift, &labelLow) || __builtin_add_overflow(high, shift, &labelHigh))
                continue;
            // lower_bound jumps to the first label in reach, so the cost follows the rows found
            // rather than the length of the range.
            for (auto row = rowOfLabel.lower_bound(labelLow); row != rowOfLabel.end() && row->first <= labelHigh;
                 ++row)
                positions.push_back(row->first - shift);
        }
        // Segments can overlap or come in any order, so positions are sorted and repeats removed
        // to give ascending order.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }

    std::vector<std::int64_t> result;
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t position : positions) {
        // Each position is mapped afresh instead of reusing the row it was found through, because
        // the mapping decides which segment answers where several hold the position.
        const auto label = mapping.labelSeq(position, accession, authorChain);
        if (!label) continue;
        const auto row = rowOfLabel.find(*label);
        // Two positions may lead to the same row; the set keeps its first appearance without
        // disturbing the order.
        if (row != rowOfLabel.end() && seen.insert(row->second).second) result.push_back(row->second);
    }
    return result;
}

} // namespace quib
