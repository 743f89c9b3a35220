/*
 * Turns a SIFTS reply into segments pairing a chain's label range with a UniProt range, answers
 * number lookups over them, and writes and reads the stored form of frames, framed numbers and
 * mappings. Two ways of reading stay apart: parse takes the service's body leniently through
 * replyjson and drops what it cannot place, while the decoded functions use storedjson and throw
 * on a required member that is missing or of the wrong type. parse sorts the segments, decoded
 * keeps them in stored order, and both lookups let the first matching segment decide, so the order
 * of segments is part of the result.
 */
#include "QUIBData/Annotations/SiftsMapping.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Annotations/ReplyJSON.hpp"
#include "QUIBData/Annotations/StoredJSON.hpp"

namespace quib {

using storedjson::json;

// MARK: frames and numbers

std::string NumberingFrame::describing() const {
    switch (kind_) {
    case Kind::author: return "author";
    case Kind::label: return "label";
    case Kind::uniprot: return "UniProt " + payload_;
    case Kind::scheme: return payload_;
    }
    return "";
}

namespace storedjson {

namespace {

// Indexed by NumberingFrame::Kind, so the order here must follow the enumerators: frameJSON goes
// from kind to name, and frameFrom casts the index back, "uniprot" at 2 being Kind::uniprot. A new
// kind needs its name at the same place.
constexpr std::array<const char*, 4> frameNames = {"author", "label", "uniprot", "scheme"};

} // namespace

json frameJSON(const NumberingFrame& frame) {
    const char* name = frameNames[std::size_t(frame.kind())];
    json body = json::object();
    if (frame.kind() == NumberingFrame::Kind::uniprot || frame.kind() == NumberingFrame::Kind::scheme)
        body["_0"] = frame.payload();
    // A list of one pair whose first item is a string becomes an object, here {"label": {}}. The
    // body is written even when it is empty, since frameFrom demands an object under the name.
    return json{{name, body}};
}

NumberingFrame frameFrom(const json& value) {
    requireObject(value, "numbering frame");
    std::size_t present = 0;
    std::size_t which = 0;
    for (std::size_t k = 0; k < frameNames.size(); ++k)
        if (value.contains(frameNames[k])) {
            ++present;
            which = k;
        }
    // With two names found, which would hold the later one, so it means something only once the
    // count is known to be one.
    if (present != 1) throw JSONError::typeMismatch("Invalid number of keys found, expected one.");
    // Checked for author and label too, though nothing is read from their bodies: {"author": null}
    // counts as present above and is then refused here as a missing key.
    const json& body = objectMember(value, frameNames[which]);
    switch (NumberingFrame::Kind(which)) {
    case NumberingFrame::Kind::author: return NumberingFrame::author();
    case NumberingFrame::Kind::label: return NumberingFrame::label();
    case NumberingFrame::Kind::uniprot: return NumberingFrame::uniprot(textMember(body, "_0"));
    case NumberingFrame::Kind::scheme: return NumberingFrame::scheme(textMember(body, "_0"));
    }
    return {};
}

namespace {

json segmentJSON(const SiftsSegment& s) {
    json out = {{"authorChainID", s.authorChainID},
                {"labelChainID", s.labelChainID},
                {"entityID", s.entityID},
                {"uniprot", s.uniprot},
                {"uniprotName", s.uniprotName},
                {"labelStart", s.labelStart},
                {"labelEnd", s.labelEnd},
                {"uniprotStart", s.uniprotStart},
                {"uniprotEnd", s.uniprotEnd},
                {"identity", s.identity},
                {"coverage", s.coverage}};
    // Absent author numbers are left out rather than written as null or 0; optionalInteger turns
    // the missing member back into none, so a segment survives the round trip unchanged.
    if (s.authorStart) out["authorStart"] = *s.authorStart;
    if (s.authorEnd) out["authorEnd"] = *s.authorEnd;
    return out;
}

// Strict counterpart of segmentOf: a single bad member throws and so fails the whole mapping. The
// ranges are taken as stored, without the movable test, which is why length and moved check their
// own arithmetic.
SiftsSegment segmentFrom(const json& value) {
    requireObject(value, "segment");
    SiftsSegment s;
    s.authorChainID = textMember(value, "authorChainID");
    s.labelChainID = textMember(value, "labelChainID");
    s.entityID = integerMember(value, "entityID");
    s.uniprot = textMember(value, "uniprot");
    s.uniprotName = textMember(value, "uniprotName");
    s.authorStart = optionalInteger(value, "authorStart");
    s.authorEnd = optionalInteger(value, "authorEnd");
    s.labelStart = integerMember(value, "labelStart");
    s.labelEnd = integerMember(value, "labelEnd");
    s.uniprotStart = integerMember(value, "uniprotStart");
    s.uniprotEnd = integerMember(value, "uniprotEnd");
    s.identity = numberMember(value, "identity");
    s.coverage = numberMember(value, "coverage");
    return s;
}

} // namespace

json mappingJSON(const SiftsMapping& mapping) {
    json segments = json::array();
    for (const SiftsSegment& s : mapping.segments) segments.push_back(segmentJSON(s));
    return {{"pdbID", mapping.pdbID},
            {"segments", segments},
            {"sourceVersion", mapping.sourceVersion},
            {"accessed", mapping.accessed}};
}

// Segments are appended in stored order and not sorted again, so the lookups on a decoded mapping
// give the same answers as on the one that was written.
SiftsMapping mappingFrom(const json& value) {
    requireObject(value, "mapping");
    SiftsMapping m;
    m.pdbID = textMember(value, "pdbID");
    for (const json& s : arrayMember(value, "segments")) m.segments.push_back(segmentFrom(s));
    m.sourceVersion = textMember(value, "sourceVersion");
    m.accessed = textMember(value, "accessed");
    return m;
}

} // namespace storedjson

std::string NumberingFrame::encoded() const { return storedjson::pretty(storedjson::frameJSON(*this)); }

NumberingFrame NumberingFrame::decoded(std::string_view text) { return storedjson::frameFrom(storedjson::parse(text)); }

std::string FramedNumber::describing() const {
    return numbers::integer(number) + insertionCode.value_or("") + " [" + frame.describing() + "]";
}

std::string FramedNumber::encoded() const {
    json out = {{"frame", storedjson::frameJSON(frame)}, {"number", number}};
    if (insertionCode) out["insertionCode"] = *insertionCode;
    return storedjson::pretty(out);
}

FramedNumber FramedNumber::decoded(std::string_view text) {
    const json value = storedjson::parse(text);
    storedjson::requireObject(value, "framed number");
    return {storedjson::frameFrom(storedjson::member(value, "frame")), storedjson::integerMember(value, "number"),
            storedjson::optionalText(value, "insertionCode")};
}

// MARK: segments

std::int64_t SiftsSegment::length() const {
    // Both ends count: 5 to 9 gives a span of 4, then a length of 5. The builtins report overflow,
    // where plain signed arithmetic would be undefined.
    std::int64_t span = 0;
    if (__builtin_sub_overflow(labelEnd, labelStart, &span) || __builtin_add_overflow(span, 1, &span)) return 0;
    return span;
}

namespace {

// Whether every number of the segment can be moved to the other frame and
// its length taken without leaving 64 bits.
bool movable(const SiftsSegment& s) {
    // The last label residue lands on uniprotStart + label and the last UniProt position on
    // labelStart + unp; when those ends fit, so does every number between them. Labels 1 to 10
    // with a uniprotStart five below the 64-bit maximum are refused, as adding 9 overflows. The
    // first subtraction must stay first, because later terms use its result.
    std::int64_t label = 0, unp = 0, ignored = 0;
    return !__builtin_sub_overflow(s.labelEnd, s.labelStart, &label) && !__builtin_add_overflow(label, 1, &ignored) &&
           !__builtin_sub_overflow(s.uniprotEnd, s.uniprotStart, &unp) &&
           !__builtin_add_overflow(s.uniprotStart, label, &ignored) &&
           !__builtin_add_overflow(s.labelStart, unp, &ignored);
}

// to + (n - from), none when it leaves 64 bits.
std::optional<std::int64_t> moved(std::int64_t n, std::int64_t from, std::int64_t to) {
    // Label 15 in a segment starting at label 10 and UniProt 700 has offset 5 and becomes 705. The
    // lookups use this in both directions by swapping from and to.
    std::int64_t offset = 0, out = 0;
    if (__builtin_sub_overflow(n, from, &offset) || __builtin_add_overflow(to, offset, &out)) return std::nullopt;
    return out;
}

using replyjson::integerAt;
using replyjson::objectAt;

// The fallback covers a missing member and one that is not text; an empty text is present and is
// kept.
std::string textOr(const json& object, const char* key, std::string otherwise) {
    return replyjson::textAt(object, key).value_or(std::move(otherwise));
}

double numberOr(const json& object, const char* key, double otherwise) {
    return replyjson::numberAt(object, key).value_or(otherwise);
}

// Builds one segment from one element of "mappings", or none when it cannot be placed. Only the
// four range ends are required; every other member has a fallback, so an incomplete description
// does not cost the segment.
std::optional<SiftsSegment> segmentOf(const json& mapping, const std::string& accession, const std::string& name) {
    const json* start = objectAt(mapping, "start");
    const json* end = objectAt(mapping, "end");
    if (!start || !end) return std::nullopt;
    const auto labelStart = integerAt(*start, "residue_number");
    const auto labelEnd = integerAt(*end, "residue_number");
    const auto unpStart = integerAt(mapping, "unp_start");
    const auto unpEnd = integerAt(mapping, "unp_end");
    // Tests presence, not value: a residue number of 0 or below is accepted.
    if (!labelStart || !labelEnd || !unpStart || !unpEnd) return std::nullopt;
    SiftsSegment s;
    s.authorChainID = textOr(mapping, "chain_id", "");
    s.labelChainID = textOr(mapping, "struct_asym_id", "");
    s.entityID = integerAt(mapping, "entity_id").value_or(0);
    s.uniprot = accession;
    s.uniprotName = name;
    // Kept optional, so a missing author number is not mistaken for residue 0.
    s.authorStart = integerAt(*start, "author_residue_number");
    s.authorEnd = integerAt(*end, "author_residue_number");
    s.labelStart = *labelStart;
    s.labelEnd = *labelEnd;
    s.uniprotStart = *unpStart;
    s.uniprotEnd = *unpEnd;
    // A missing figure becomes 0, not the field's default of 1, so that it never reads as a full
    // match.
    s.identity = numberOr(mapping, "identity", 0);
    s.coverage = numberOr(mapping, "coverage", 0);
    // Needs the ranges filled in above. A refusal drops this mapping alone; its siblings are still
    // read.
    if (!movable(s)) return std::nullopt;
    return s;
}

} // namespace

// MARK: the mapping

SiftsMapping SiftsMapping::parse(std::string_view body, const std::string& pdbID, const std::string& sourceVersion,
                                 const std::string& accessed) {
    const json top = replyjson::parse(body, "SIFTS");
    // These checks must come before the search for the entry. That search falls back to the first
    // member, so {"detail": "…"} would be taken for an entry and end as noMapping, which says
    // something different about the archive entry.
    if (!top.is_object()) throw ResolverError::malformedSifts(pdbID);
    // No entry at all, or an error report, is the service's failure rather
    // than an entry without a mapping: it must not be kept as one.
    if (auto said = replyjson::errorReport(top)) throw ReplyError::errorReport("SIFTS", std::move(*said));
    if (top.empty()) throw ReplyError::noAnswer("SIFTS", "it names no entry");
    // json keeps object members sorted by key, so the last fallback takes the lowest key, not the
    // one written first in the body. The result still carries the pdbID that was asked for.
    const json* entry = nullptr;
    if (auto found = top.find(text::lowercased(pdbID)); found != top.end())
        entry = &*found;
    else if (auto upper = top.find(text::uppercased(pdbID)); upper != top.end())
        entry = &*upper;
    else if (!top.empty())
        entry = &*top.begin();

    std::vector<SiftsSegment> segments;
    // An entry that is no object or lacks "UniProt" leaves the segments empty and ends in
    // noMapping below.
    const json* accessions = entry && entry->is_object() ? objectAt(*entry, "UniProt") : nullptr;
    if (accessions) {
        for (const auto& [accession, value] : accessions->items()) {
            if (!value.is_object()) continue;
            // The label shown for the sequence: "identifier", else "name", else the accession
            // itself.
            std::string name = textOr(value, "identifier", textOr(value, "name", accession));
            const auto list = value.find("mappings");
            if (list == value.end() || !list->is_array()) continue;
            // One element that is no object discards this accession's whole list, unlike an
            // unusable mapping object, which is skipped by itself.
            if (!std::all_of(list->begin(), list->end(), [](const json& m) { return m.is_object(); })) continue;
            for (const json& mapping : *list)
                if (auto segment = segmentOf(mapping, accession, name)) segments.push_back(std::move(*segment));
        }
    }
    // Decides overlaps: if segments of chain A start at labels 1 and 50 and both cover 60,
    // uniprotNumber uses the one starting at 1. Full ties keep the order in which they were read.
    std::stable_sort(segments.begin(), segments.end(), [](const SiftsSegment& a, const SiftsSegment& b) {
        return std::tie(a.authorChainID, a.labelStart, a.uniprot) < std::tie(b.authorChainID, b.labelStart, b.uniprot);
    });
    // Also reached when mappings were present but each was dropped.
    if (segments.empty()) throw ResolverError::noMapping(pdbID);
    return {pdbID, std::move(segments), sourceVersion, accessed};
}

std::optional<std::pair<std::string, std::int64_t>> SiftsMapping::uniprotNumber(std::int64_t labelSeq,
                                                                                std::string_view authorChain) const {
    for (const SiftsSegment& s : segments) {
        if (s.authorChainID != authorChain || labelSeq < s.labelStart || labelSeq > s.labelEnd) continue;
        const auto position = moved(labelSeq, s.labelStart, s.uniprotStart);
        // The first covering segment settles the answer; later ones are not tried when its
        // position does not fit.
        if (!position) return std::nullopt;
        return std::pair{s.uniprot, *position};
    }
    return std::nullopt;
}

// Without a chain, a sequence found on chains A and B gives A's label number in a mapping from
// parse, and the result does not tell which chain it belongs to.
std::optional<std::int64_t> SiftsMapping::labelSeq(std::int64_t uniprotNumber, std::string_view accession,
                                                   std::optional<std::string_view> authorChain) const {
    for (const SiftsSegment& s : segments) {
        if (s.uniprot != accession || uniprotNumber < s.uniprotStart || uniprotNumber > s.uniprotEnd) continue;
        if (authorChain && s.authorChainID != *authorChain) continue;
        return moved(uniprotNumber, s.uniprotStart, s.labelStart);
    }
    return std::nullopt;
}

// Segments naming P1, P2, P1 give P1, P2; an unknown chain gives an empty list.
std::vector<std::string> SiftsMapping::accessions(std::string_view authorChain) const {
    std::vector<std::string> out;
    for (const SiftsSegment& s : segments)
        if (s.authorChainID == authorChain && std::find(out.begin(), out.end(), s.uniprot) == out.end())
            out.push_back(s.uniprot);
    return out;
}

std::string SiftsMapping::encoded() const { return storedjson::pretty(storedjson::mappingJSON(*this)); }

SiftsMapping SiftsMapping::decoded(std::string_view text) { return storedjson::mappingFrom(storedjson::parse(text)); }

} // namespace quib
