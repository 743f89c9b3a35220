/*
 * Records statements about residues as versioned annotations, finds those residues again in a
 * structure, and stores the annotations as JSON. Freezing turns a selection of atoms into residues
 * named by chain, number, component and insertion code, so the record does not depend on row
 * positions. Looking up goes the other way: a map from such names to rows is built for the
 * structure at hand, and both lookup methods search it with keys made by the same rule. Revising
 * adds to the history and leaves earlier versions in place, and encoding writes the whole history.
 * Decoding reads the full document into plain holders first and builds annotations only after the
 * format is accepted.
 */
#include "QUIBData/Annotations/AssertedAnnotation.hpp"

#include <map>
#include <tuple>

#include "QUIBCore/Dates.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Annotations/StoredJSON.hpp"

namespace quib {

namespace {

// Rounds toward the past, also for times before 1970: 10:15:07.9 becomes 10:15:07. The version
// constructor applies it to new and decoded versions alike.
AssertionVersion::Time wholeSecond(AssertionVersion::Time t) { return std::chrono::floor<std::chrono::seconds>(t); }

} // namespace

AssertionVersion::AssertionVersion(std::int64_t version, std::string text, std::vector<AssertedResidue> residues,
                                   Time created, std::optional<std::string> author)
    : version(version), text(std::move(text)), residues(std::move(residues)), created(wholeSecond(created)),
      author(std::move(author)) {}

AnnotationError AnnotationError::unsupportedFormat(std::int64_t format) {
    return AnnotationError(Kind::unsupportedFormat,
                           "Annotation file format " + numbers::integer(format) +
                               " is newer than this build understands. Refusing rather than guessing at its meaning.",
                           format);
}

AnnotationError AnnotationError::emptyHistory(const UUID& id) {
    return AnnotationError(Kind::emptyHistory, "the annotation " + id.text() + " has no versions", 0);
}

// MARK: versions

AssertedAnnotation::AssertedAnnotation(UUID id, std::string structureID, NumberingFrame frame, std::string text,
                                       std::vector<AssertedResidue> residues, std::optional<std::string> author,
                                       AssertionVersion::Time created)
    : AssertedAnnotation(id, std::move(structureID), std::move(frame),
                         {AssertionVersion(1, std::move(text), std::move(residues), created, std::move(author))}) {}

AssertedAnnotation AssertedAnnotation::restored(UUID id, std::string structureID, NumberingFrame frame,
                                                std::vector<AssertionVersion> history) {
    // An annotation needs at least one version to have a text and residues. The numbers and order
    // of the versions given are not checked here.
    if (history.empty()) throw AnnotationError::emptyHistory(id);
    return AssertedAnnotation(id, std::move(structureID), std::move(frame), std::move(history));
}

void AssertedAnnotation::revise(std::string text, std::vector<AssertedResidue> residues,
                                std::optional<std::string> author, AssertionVersion::Time created) {
    // Appends and never edits: revising version 3 adds a version 4. Residues are replaced as a
    // whole, so the caller passes the full new list, not the changes.
    history_.emplace_back(version() + 1, std::move(text), std::move(residues), created, std::move(author));
}

std::string AssertedAnnotation::stampToday() { return dates::today(); }

// MARK: freezing

AssertedAnnotation::Frozen AssertedAnnotation::freeze(const Selection& selection, const std::string& text,
                                                      const Structure& in, const std::string& structureID) {
    const std::int64_t rows = in.residueCount();
    // One flag per row, so a residue is recorded once however many of its atoms are selected, in
    // the order its first atom comes up.
    std::vector<bool> seen(std::size_t(rows), false);
    std::vector<AssertedResidue> recorded;
    std::int64_t unnumbered = 0;
    for (std::int64_t atom : selection.atomIndices()) {
        // Leaving the loop instead of skipping the atom relies on the selection giving its indices
        // in ascending order.
        if (atom >= std::int64_t(in.atoms.residueIndex.size())) break;
        const std::int64_t row = in.atoms.residueIndex[std::size_t(atom)];
        if (row < 0 || row >= rows || seen[std::size_t(row)]) continue;
        // Marked before the tests below, so a residue without an author number adds 1 to
        // unnumbered and not 1 for each selected atom.
        seen[std::size_t(row)] = true;
        const Residue& residue = in.residues[std::size_t(row)];
        // A residue without a valid chain cannot be named, so it is dropped, and it is not part of
        // the unnumbered count.
        if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(in.chains.size())) continue;
        if (!residue.authSeqID) {
            ++unnumbered;
            continue;
        }
        std::optional<std::string> code = residue.insCode;
        // An empty insertion code is stored as none, so that the two spellings of "no code" give
        // the same record.
        if (code && code->empty()) code.reset();
        recorded.push_back(
            {in.chains[std::size_t(residue.chainIndex)].authAsymID, *residue.authSeqID, residue.compID, code});
    }
    // The frame must be the author one because the chain ids and numbers recorded above are the
    // author's.
    AssertedAnnotation annotation(UUID::random(), structureID, NumberingFrame::author(), text, std::move(recorded),
                                  std::nullopt, std::chrono::system_clock::now());
    return {std::move(annotation), unnumbered};
}

namespace {

// What a saved script may carry of a file's identifiers: anything else could
// end the frozen line or start a statement of its own.
bool writable(std::string_view id) {
    if (id.empty() || id.size() > 5) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string named(const AssertedResidue& r) {
    const std::string number = numbers::integer(r.number);
    // One unwritable part drops both names and leaves the bare number: residue 48 of chain A reads
    // "LYS48/A", or "48" if its chain id were "A;". Without an expected component it reads "48/A".
    if ((r.expectedCompID && !writable(*r.expectedCompID)) || !writable(r.chain)) return number;
    return r.expectedCompID.value_or("") + number + "/" + r.chain;
}

} // namespace

std::string AssertedAnnotation::frozenRecord(const AssertedAnnotation& of, std::int64_t unnumbered) {
    const std::vector<AssertedResidue>& residues = of.residues();
    // Returns before the unnumbered note is added, so a selection of nothing but unnumbered
    // residues gives this sentence alone.
    if (residues.empty()) return "resolved to NO residues \u2014 nothing was recorded";
    std::string out = "v" + numbers::integer(of.version()) + " \u00B7 " +
                      numbers::integer(std::int64_t(residues.size())) + " residue(s): ";
    // At most five residues are named, which keeps the line short: of 7, five are listed and the
    // rest becomes "2 more".
    const std::size_t listed = std::min<std::size_t>(residues.size(), 5);
    for (std::size_t k = 0; k < listed; ++k) out += (k ? ", " : "") + named(residues[k]);
    if (residues.size() > 5) out += " \u2026 " + numbers::integer(std::int64_t(residues.size() - 5)) + " more";
    if (unnumbered >= 1)
        out += "; " + numbers::integer(unnumbered) + " residue(s) have no author number and were not recorded";
    return out;
}

// MARK: finding the residues again

namespace {

using RowKey = std::tuple<std::string, std::int64_t, std::string>;

// Whether each chain holds rows of the first model, the model of the first
// atom slot; a chain with no atoms counts as the first model's.
std::vector<bool> chainsOfFirstModel(const Structure& in) {
    std::vector<bool> first(in.chains.size(), true);
    // Without model numbers every chain counts as the first model's.
    if (in.atoms.modelNumber.empty()) return first;
    const std::int32_t model = in.atoms.modelNumber[0];
    for (std::size_t c = 0; c < in.chains.size(); ++c) {
        const IndexRange& rows = in.chains[c].residues;
        for (std::int64_t r = std::max<std::int64_t>(rows.lower, 0); r < std::min(rows.upper, in.residueCount()); ++r) {
            const IndexRange& atoms = in.residues[std::size_t(r)].atoms;
            // Rows without atoms, or with a range that starts outside the table, say nothing about
            // the model, so the next row is tried.
            if (atoms.lower >= atoms.upper || atoms.lower < 0 ||
                std::size_t(atoms.lower) >= in.atoms.modelNumber.size())
                continue;
            // The first usable row decides for the whole chain, which supposes that a chain does
            // not span models.
            first[c] = in.atoms.modelNumber[std::size_t(atoms.lower)] == model;
            break;
        }
    }
    return first;
}

// The first row of the first model for each chain, number and insertion code
// of the frame; label numbering has no insertion codes.
std::map<RowKey, std::int64_t> firstRows(const Structure& in, bool label) {
    const std::vector<bool> firstModel = chainsOfFirstModel(in);
    std::map<RowKey, std::int64_t> rows;
    for (std::int64_t r = 0; r < in.residueCount(); ++r) {
        const Residue& residue = in.residues[std::size_t(r)];
        if (residue.chainIndex < 0 || residue.chainIndex >= std::int64_t(in.chains.size())) continue;
        if (!firstModel[std::size_t(residue.chainIndex)]) continue;
        const Chain& chain = in.chains[std::size_t(residue.chainIndex)];
        const auto number = label ? residue.labelSeqID : residue.authSeqID;
        if (!number) continue;
        // emplace leaves an existing key alone, so when several rows share chain, number and
        // insertion code the lowest row wins. A missing insertion code is keyed as the empty
        // string.
        rows.emplace(
            RowKey{label ? chain.labelAsymID : chain.authAsymID, *number, label ? "" : residue.insCode.value_or("")},
            r);
    }
    return rows;
}

// Must build keys exactly as firstRows does, or lookups miss. Chain A, number 52, code "A" gives
// (A, 52, A) in author numbering and (A, 52, empty) in label numbering.
RowKey keyOf(const AssertedResidue& r, bool label) {
    return {r.chain, r.number, label ? "" : r.insertionCode.value_or("")};
}

} // namespace

std::set<std::int64_t> AssertedAnnotation::residueIndices(const Structure& in) const {
    const bool label = frame_.kind() == NumberingFrame::Kind::label;
    const auto rows = firstRows(in, label);
    std::set<std::int64_t> out;
    // A residue with no row is left out without a signal, and two records with the same key give
    // one index, so the result can be smaller than the recorded list.
    for (const AssertedResidue& r : residues())
        if (auto found = rows.find(keyOf(r, label)); found != rows.end()) out.insert(found->second);
    return out;
}

std::vector<AssertedResidue> AssertedAnnotation::residuesThatNoLongerMatch(const Structure& in) const {
    const NumberingFrame::Kind kind = frame_.kind();
    // No comparison is made in these frames, so an empty result there does not mean that the
    // residues still match.
    if (kind == NumberingFrame::Kind::uniprot || kind == NumberingFrame::Kind::scheme) return {};
    const bool label = kind == NumberingFrame::Kind::label;
    const auto rows = firstRows(in, label);
    std::vector<AssertedResidue> out;
    for (const AssertedResidue& r : residues()) {
        // Without a recorded component there is nothing to compare, so such a residue is not
        // reported even when its row is gone.
        if (!r.expectedCompID) continue;
        const auto found = rows.find(keyOf(r, label));
        // A vanished row and a changed component both count as a mismatch. The component codes are
        // compared exactly, letter case included.
        if (found == rows.end() || in.residues[std::size_t(found->second)].compID != *r.expectedCompID)
            out.push_back(r);
    }
    return out;
}

// MARK: the document

namespace {

using storedjson::json;

json residueJSON(const AssertedResidue& r) {
    json out = {{"chain", r.chain}, {"number", r.number}};
    // Absent optional values are left out of the object and not written as null.
    if (r.expectedCompID) out["expectedCompID"] = *r.expectedCompID;
    if (r.insertionCode) out["insertionCode"] = *r.insertionCode;
    return out;
}

json versionJSON(const AssertionVersion& v) {
    json residues = json::array();
    for (const AssertedResidue& r : v.residues) residues.push_back(residueJSON(r));
    json out = {
        {"version", v.version}, {"text", v.text}, {"residues", residues}, {"created", dates::iso8601(v.created)}};
    if (v.author) out["author"] = *v.author;
    return out;
}

AssertedResidue residueFrom(const json& value) {
    storedjson::requireObject(value, "residue");
    return {storedjson::textMember(value, "chain"), storedjson::integerMember(value, "number"),
            storedjson::optionalText(value, "expectedCompID"), storedjson::optionalText(value, "insertionCode")};
}

AssertionVersion versionFrom(const json& value) {
    storedjson::requireObject(value, "version");
    const std::int64_t version = storedjson::integerMember(value, "version");
    std::string text = storedjson::textMember(value, "text");
    std::vector<AssertedResidue> residues;
    for (const json& r : storedjson::arrayMember(value, "residues")) residues.push_back(residueFrom(r));
    const std::string created = storedjson::textMember(value, "created");
    // A date that cannot be read rejects the document; no default time is put in its place.
    const auto when = dates::parseISO8601(created);
    if (!when) throw JSONError::dataCorrupted("the date \"" + created + "\" is not an ISO 8601 date-time");
    return {version, std::move(text), std::move(residues), *when, storedjson::optionalText(value, "author")};
}

// Holds what was read before it becomes an annotation. Unlike AssertedAnnotation::restored it
// accepts an empty history, so that error can wait until the format has been checked.
struct ReadAnnotation {
    UUID id;
    std::string structureID;
    NumberingFrame frame;
    std::vector<AssertionVersion> history;
};

ReadAnnotation annotationFrom(const json& value) {
    storedjson::requireObject(value, "annotation");
    const std::string idText = storedjson::textMember(value, "id");
    const auto id = UUID::parse(idText);
    if (!id) throw JSONError::dataCorrupted("the id \"" + idText + "\" is not a UUID");
    ReadAnnotation out{*id,
                       storedjson::textMember(value, "structureID"),
                       storedjson::frameFrom(storedjson::member(value, "frame")),
                       {}};
    for (const json& v : storedjson::arrayMember(value, "history")) out.history.push_back(versionFrom(v));
    return out;
}

} // namespace

std::string AnnotationSet::encoded() const {
    json list = json::array();
    for (const AssertedAnnotation& a : annotations) {
        json history = json::array();
        // All versions are written, in history order, since decoding takes that order as it finds
        // it.
        for (const AssertionVersion& v : a.history()) history.push_back(versionJSON(v));
        list.push_back({{"id", a.id().text()},
                        {"structureID", a.structureID()},
                        {"frame", storedjson::frameJSON(a.frame())},
                        {"history", history}});
    }
    return storedjson::pretty({{"formatVersion", formatVersion}, {"annotations", list}});
}

AnnotationSet AnnotationSet::decoded(std::string_view text) {
    const json value = storedjson::parse(text);
    storedjson::requireObject(value, "annotation set");
    const std::int64_t format = storedjson::integerMember(value, "formatVersion");
    std::vector<ReadAnnotation> read;
    for (const json& a : storedjson::arrayMember(value, "annotations")) read.push_back(annotationFrom(a));
    // Comes after the whole list is read, so a malformed member is reported before an unsupported
    // format, and ahead of restored, so a newer format is reported before an empty history.
    if (format >= 2) throw AnnotationError::unsupportedFormat(format);
    AnnotationSet set;
    // The number read is kept, and encoded writes it back unchanged.
    set.formatVersion = format;
    // restored throws for an empty history, so one such annotation fails the whole set and no
    // partial set is returned. The holders are moved from and not used again.
    for (ReadAnnotation& a : read)
        set.annotations.push_back(
            AssertedAnnotation::restored(a.id, std::move(a.structureID), std::move(a.frame), std::move(a.history)));
    return set;
}

} // namespace quib
