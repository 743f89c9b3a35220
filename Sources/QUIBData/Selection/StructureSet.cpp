/*
 * Holds a session's structures, the spelling each name was typed in, and the alignments between
 * pairs, all filed under normalised keys. Lookups by name go through resolvedKey(), which
 * tolerates a leading "the ", while add() and record() use the plain key(). An alignment is kept
 * both on the mobile member and in the pair table: align() and unalign() change both, and
 * relation() reads only the table. CompareError carries the refusals, of which align() throws
 * noSuchStructure.
 */
#include "QUIBData/Selection/StructureSet.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"
#include "QUIBCore/TextEquality.hpp"

namespace quib {

CompareError::CompareError(Kind kind, std::string text, std::string second)
    : Error(message(kind, text, second)), kind_(kind), text_(std::move(text)), second_(std::move(second)) {}

std::string CompareError::message(Kind kind, const std::string& t, const std::string& b) {
    switch (kind) {
    case Kind::noSuchStructure: return "nothing in this session is called '" + t + "'";
    // The order of the names matters: the first becomes the mobile structure in the suggested
    // command, the second the reference.
    case Kind::notAligned:
        return t + " and " + b + " have not been aligned, so QUIB will not compare them. Run `align " + t + " to " + b +
               " by their CA atoms` first.";
    case Kind::noContext: return "the filter '" + t + "' compares structures, but only one structure is loaded";
    }
    return t;
}

CompareError CompareError::noSuchStructure(std::string name) { return {Kind::noSuchStructure, std::move(name), {}}; }
CompareError CompareError::notAligned(std::string a, std::string b) {
    return {Kind::notAligned, std::move(a), std::move(b)};
}
CompareError CompareError::noContext(std::string filter) { return {Kind::noContext, std::move(filter), {}}; }

bool operator==(const CompareError& a, const CompareError& b) {
    return a.kind_ == b.kind_ && sameText(a.text_, b.text_) && sameText(a.second_, b.second_);
}

// Composition comes last because lower-casing can leave a letter and its accent apart: E plus a
// combining acute becomes e plus the acute, then the single character é, the key the precomposed
// spelling gets.
std::string StructureSet::key(std::string_view name) { return text::nfc(text::lowercased(name)); }

std::vector<std::string> StructureSet::names() const {
    std::vector<std::string> out;
    out.reserve(displayNames.size());
    for (const auto& entry : displayNames) out.push_back(entry.second);
    // The map is ordered by key, not by typed spelling. By bytes capitals come first, so "alpha"
    // and "Beta" come out as "Beta", "alpha".
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> StructureSet::resolvedKey(std::string_view name) const {
    const std::string lower = key(name);
    // The exact key is tried first, so "kinase" and "the kinase" can both be loaded and each stay
    // reachable. If only one is, the other spelling finds it by dropping or adding "the ".
    if (members.count(lower)) return lower;
    if (lower.starts_with("the ")) {
        std::string bare = lower.substr(4);
        if (members.count(bare)) return bare;
    }
    std::string prefixed = "the " + lower;
    if (members.count(prefixed)) return prefixed;
    return std::nullopt;
}

const PlacedStructure* StructureSet::structure(std::string_view name) const {
    const auto k = resolvedKey(name);
    // at() cannot throw here, since resolvedKey() returns only keys present in members.
    return k ? &members.at(*k) : nullptr;
}

std::optional<std::string> StructureSet::canonicalName(std::string_view name) const { return resolvedKey(name); }

std::string StructureSet::displayName(std::string_view k) const {
    const auto it = displayNames.find(key(k));
    return it != displayNames.end() ? it->second : std::string(k);
}

void StructureSet::add(Structure structure, std::string_view name) {
    const std::string k = key(name);
    members.insert_or_assign(k, PlacedStructure(std::move(structure)));
    // Written under the same key as the member, so the two maps stay in step: adding "1abc" after
    // "1ABC" leaves one member, shown as "1abc".
    displayNames[k] = std::string(name);
}

void StructureSet::record(Alignment alignment, std::string_view mobile, std::string_view reference) {
    const std::string mk = key(mobile);
    // The member takes its copy before the next line moves the alignment into the table; the other
    // order would copy a moved-from value. The table entry is made even when neither name is a
    // member.
    if (const auto it = members.find(mk); it != members.end()) it->second.alignment = alignment;
    alignments.insert_or_assign(std::pair{mk, key(reference)}, std::move(alignment));
}

Alignment StructureSet::align(std::string_view mobile, std::string_view reference, AtomSelector by,
                              const std::string& frozen) {
    const auto mk = resolvedKey(mobile);
    if (!mk) throw CompareError::noSuchStructure(std::string(mobile));
    const auto rk = resolvedKey(reference);
    if (!rk) throw CompareError::noSuchStructure(std::string(reference));
    PlacedStructure& m = members.at(*mk);
    const PlacedStructure& r = members.at(*rk);
    // The result is computed into a local before either store, so a throw here changes nothing.
    Alignment result = ChainAligner::align(m.structure, displayName(*mk), r.structure, displayName(*rk), by, frozen);
    alignments.insert_or_assign(std::pair{*mk, *rk}, result);
    m.alignment = result;
    return result;
}

void StructureSet::unalign(std::string_view name) {
    // Falling back to the plain key lets entries that record() stored for a name with no member be
    // dropped as well.
    const std::string k = resolvedKey(name).value_or(key(name));
    if (const auto it = members.find(k); it != members.end()) it->second.alignment.reset();
    std::erase_if(alignments, [&](const auto& entry) { return entry.first.first == k; });
}

std::optional<StructureSet::Relation> StructureSet::relation(std::string_view a, std::string_view b) const {
    const std::string ka = resolvedKey(a).value_or(key(a));
    const std::string kb = resolvedKey(b).value_or(key(b));
    // The direction asked for wins when both are recorded. The second lookup returns the alignment
    // just as stored, from b onto a; inverted only flags that, and the caller has to allow for it.
    if (const auto it = alignments.find({ka, kb}); it != alignments.end()) return Relation{it->second, false};
    if (const auto it = alignments.find({kb, ka}); it != alignments.end()) return Relation{it->second, true};
    return std::nullopt;
}

} // namespace quib
