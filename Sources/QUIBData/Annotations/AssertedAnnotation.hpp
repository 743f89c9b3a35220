#pragma once

// A user's own claims about residues, held with their versions, their frozen record and the JSON document of a set of them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Remote/UUID.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// One residue a claim names, by chain and number in the annotation's frame.
struct AssertedResidue {
    std::string chain;
    std::int64_t number = 0;
    std::optional<std::string> expectedCompID; // what the residue was when recorded
    std::optional<std::string> insertionCode;  // author insertion code; none for the plain number
    friend bool operator==(const AssertedResidue&, const AssertedResidue&) = default;
};

// One version of a claim. created is always a whole second: the constructor
// rounds the given time down.
struct AssertionVersion {
    using Time = std::chrono::system_clock::time_point;

    std::int64_t version = 1;
    std::string text;
    std::vector<AssertedResidue> residues;
    Time created;
    std::optional<std::string> author;

    AssertionVersion(std::int64_t version, std::string text, std::vector<AssertedResidue> residues, Time created,
                     std::optional<std::string> author);
    friend bool operator==(const AssertionVersion&, const AssertionVersion&) = default;
};

// A user's claim about residues with its history, never empty and only ever
// appended to; the last version is the current one.
class AssertedAnnotation {
public:
    struct Frozen;

    AssertedAnnotation(UUID id, std::string structureID, NumberingFrame frame, std::string text,
                       std::vector<AssertedResidue> residues, std::optional<std::string> author,
                       AssertionVersion::Time created);
    // A stored history; throws AnnotationError::emptyHistory when it has no version.
    static AssertedAnnotation restored(UUID id, std::string structureID, NumberingFrame frame,
                                       std::vector<AssertionVersion> history);

    const UUID& id() const noexcept { return id_; }
    const std::string& structureID() const noexcept { return structureID_; }
    const NumberingFrame& frame() const noexcept { return frame_; }
    const std::vector<AssertionVersion>& history() const noexcept { return history_; }
    const AssertionVersion& current() const noexcept { return history_.back(); }
    const std::string& text() const noexcept { return current().text; }
    const std::vector<AssertedResidue>& residues() const noexcept { return current().residues; }
    std::int64_t version() const noexcept { return current().version; }

    // Appends the next version; earlier ones never change.
    void revise(std::string text, std::vector<AssertedResidue> residues, std::optional<std::string> author,
                AssertionVersion::Time created);

    // Records each selected residue once, at its first atom, by author chain,
    // author number, insertion code and component, in the author frame, as
    // version 1 made now with no author. Residues without an author number are
    // counted, not recorded; the list may be empty.
    static Frozen freeze(const Selection& selection, const std::string& text, const Structure& in,
                         const std::string& structureID);
    // "v1 · 3 residue(s): HIS57/A, ASP102/A, SER195/A", at most five listed.
    // A component or chain id that is not 1 to 5 letters and digits is never
    // written: such a residue is named by its number alone.
    static std::string frozenRecord(const AssertedAnnotation& of, std::int64_t unnumbered);
    // Today's UTC calendar day, "yyyy-MM-dd".
    static std::string stampToday();

    // The rows the current version names: for each residue, the first row of
    // the first model with its chain, number and insertion code, by author
    // numbering (label numbering for an annotation in the label frame).
    // Residues not found are left out.
    std::set<std::int64_t> residueIndices(const Structure& in) const;
    // The current version's residues with an expected component whose row (as
    // found by residueIndices) is missing or now holds another component; empty
    // for the UniProt and scheme frames.
    std::vector<AssertedResidue> residuesThatNoLongerMatch(const Structure& in) const;

    friend bool operator==(const AssertedAnnotation&, const AssertedAnnotation&) = default;

private:
    AssertedAnnotation(UUID id, std::string structureID, NumberingFrame frame, std::vector<AssertionVersion> history)
        : id_(id), structureID_(std::move(structureID)), frame_(std::move(frame)), history_(std::move(history)) {}

    UUID id_;
    std::string structureID_;
    NumberingFrame frame_;
    std::vector<AssertionVersion> history_;
};

struct AssertedAnnotation::Frozen {
    AssertedAnnotation annotation;
    std::int64_t unnumbered = 0;
};

// A document of a newer format than this build reads, or an annotation with no version.
class AnnotationError : public Error {
public:
    enum class Kind : std::uint8_t { unsupportedFormat, emptyHistory };

    static AnnotationError unsupportedFormat(std::int64_t format);
    static AnnotationError emptyHistory(const UUID& id);

    Kind kind() const noexcept { return kind_; }
    std::int64_t format() const noexcept { return format_; }
    friend bool operator==(const AnnotationError& a, const AnnotationError& b) {
        return a.kind_ == b.kind_ && a.format_ == b.format_ && a.description() == b.description();
    }

private:
    AnnotationError(Kind kind, std::string text, std::int64_t format)
        : Error(std::move(text)), kind_(kind), format_(format) {}
    Kind kind_;
    std::int64_t format_;
};

// A list of annotations as one JSON document with a format number.
struct AnnotationSet {
    std::int64_t formatVersion = 1;
    std::vector<AssertedAnnotation> annotations;

    AnnotationSet() = default;
    explicit AnnotationSet(std::vector<AssertedAnnotation> annotations) : annotations(std::move(annotations)) {}

    // Pretty-printed UTF-8 JSON with sorted keys and ISO 8601 UTC dates.
    // Throws JSONError for text that is not UTF-8.
    std::string encoded() const;
    // Throws JSONError for text that is not the stored form, then
    // AnnotationError: unsupportedFormat for a format of 2 or more (once the
    // whole document has been read), emptyHistory for an annotation with no
    // version.
    static AnnotationSet decoded(std::string_view json);

    friend bool operator==(const AnnotationSet&, const AnnotationSet&) = default;
};

} // namespace quib
