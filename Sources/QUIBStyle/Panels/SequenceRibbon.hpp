/*
 * Holds the plain values that carry one chain from its residues to what is drawn and pointed at. A
 * ChainSequence is built into an AnnotationRibbon of columns, and the ribbon's const with...
 * members return a new ribbon with asserted text, motifs or domains added, so a caller must keep
 * the result. SequenceWindow describes the stretch of columns on show, SequenceRowGeometry
 * converts between that stretch and x positions, and RibbonGesture reports the pointer in column
 * terms. Column numbers, residue indices and author numbers share one integer type, so the
 * compiler does not catch one passed for another.
 */
#pragma once

// The sequence ribbon under the canvas: one chain as residue columns with its tracks.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

// The strip under the canvas: one chain as a row of residue columns with its
// tracks. Plain values; the views only read them and report gestures.

struct ConfidenceKindCases {
    // Same order as the names in rawValues; a case added or moved here needs the same change
    // there.
    enum Value : std::uint8_t { bFactor, pLDDT };
    static constexpr auto rawValues = std::to_array<std::string_view>({"bFactor", "pLDDT"});
};

class ConfidenceKind : public RawValueEnum<ConfidenceKind, ConfidenceKindCases> {
public:
    using RawValueEnum::RawValueEnum;
    std::string_view label() const;
    // Which end of the scale is good.
    std::string_view goodEnd() const;
    const Ramp& ramp() const;
};

struct RibbonTrackCases {
    // The order here is also the order on screen, and the names in rawValues follow it one for
    // one, so inserting a case means inserting its name at the same place.
    enum Value : std::uint8_t {
        ruler,
        sites,
        sequence,
        secondary,
        domains,
        motifs,
        conservation,
        confidence,
        variants,
        asserted
    };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"ruler", "sites", "sequence", "secondary", "domains", "motifs", "conservation",
                                         "confidence", "variants", "asserted"});
};

// Top to bottom in case order.
class RibbonTrack : public RawValueEnum<RibbonTrack, RibbonTrackCases> {
public:
    using RawValueEnum::RawValueEnum;
    // Computed from the structure and the script alone.
    bool isIntrinsic() const;
    // The outside source a non-intrinsic track needs ("requires" is a keyword).
    std::optional<std::string_view> requiredSource() const;
    std::string_view tooltip(ConfidenceKind confidence) const;
};

// The hover text of a residue.
struct PointedText {
    std::string label;
    std::optional<std::string> evidence;
    friend bool operator==(const PointedText&, const PointedText&) = default;
};

struct RibbonColumn {
    // The search reports this number for a match, not the position in the vector.
    std::int64_t column = 0;
    std::optional<std::int64_t> residueIndex; // none for a residue named but not placed
    // A column left at 'X' is matched by a search pattern only where the pattern itself has an X.
    char oneLetter = 'X';
    std::optional<char> secondary;
    bool isObserved = false;
    // Typed residue numbers are compared with this, not with residueIndex. A column without one is
    // never found by number, and columns that share a number are all found.
    std::optional<std::int64_t> authorNumber;
    std::optional<float> confidence;
    std::optional<char> site;
    std::optional<std::string> siteLabel;
    std::optional<std::string> motif;
    std::optional<Colour> motifColour;
    std::optional<std::string> domain;
    std::optional<Colour> domainColour;
    std::optional<std::string> subdomain;
    std::optional<std::string> siteSelection;
    std::optional<std::string> assertedAs;

    RibbonColumn() = default;
    // Has no parameters for the motif, domain and subdomain fields, which have to be set on the
    // column separately.
    RibbonColumn(std::int64_t column, std::optional<std::int64_t> residueIndex, char oneLetter,
                 std::optional<char> secondary, bool isObserved, std::optional<std::int64_t> authorNumber,
                 std::optional<float> confidence, std::optional<char> site, std::optional<std::string> siteLabel,
                 std::optional<std::string> siteSelection, std::optional<std::string> assertedAs);

    PointedText pointed(std::string_view inChain) const;
    friend bool operator==(const RibbonColumn&, const RibbonColumn&) = default;
};

// A stretch of columns with both ends included, so one built by the constructor covers at least
// one column.
struct RibbonSpan {
    std::int64_t from = 0;
    std::int64_t to = 0;
    // Sorts the ends, so a drag to the left works like one to the right: (9, 4) becomes 4 to 9,
    // with a count of 6.
    RibbonSpan(std::int64_t a, std::int64_t b) : from(std::min(a, b)), to(std::max(a, b)) {}
    std::int64_t count() const { return to - from + 1; }
    friend bool operator==(const RibbonSpan&, const RibbonSpan&) = default;
};

struct ChainSequence {
    // What is known of a residue before it has a column: the fields of RibbonColumn without the
    // column number, motif, domain and asserted text.
    struct Entry {
        std::optional<std::int64_t> residueIndex;
        char oneLetter = 'X';
        std::optional<char> secondary;
        bool isObserved = false;
        std::optional<std::int64_t> authorNumber;
        std::optional<float> confidence;
        std::optional<char> site;
        std::optional<std::string> siteLabel;
        std::optional<std::string> siteSelection;

        PointedText pointed(std::string_view inChain) const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::string chain;
    std::vector<Entry> residues;
    friend bool operator==(const ChainSequence&, const ChainSequence&) = default;
};

struct AnnotationRibbon {
    std::vector<RibbonColumn> columns;
    // Being an ordered set of case values, it iterates in case order, which is top to bottom on
    // screen.
    std::set<RibbonTrack::Value> availableTracks;
    // The columns hold confidence as a bare float, so this is needed to tell which scale those
    // numbers are on.
    ConfidenceKind confidenceKind = ConfidenceKind::bFactor;

    std::int64_t columnCount() const { return std::int64_t(columns.size()); }

    static AnnotationRibbon build(const ChainSequence& sequence, const std::map<std::int64_t, std::string>& asserted,
                                  ConfidenceKind confidenceKind);
    // The same ribbon with each column's asserted text taken from `asserted`
    // (by residue index); the asserted track is offered while any column has one.
    AnnotationRibbon withAsserted(const std::map<std::int64_t, std::string>& asserted) const;
    AnnotationRibbon withMotifs(const std::map<std::int64_t, std::string>& motifs,
                                const std::map<std::string, Colour>& colours) const;
    // A subdomain's colour wins over its domain's.
    AnnotationRibbon withDomains(const std::map<std::int64_t, std::string>& domains,
                                 const std::map<std::string, Colour>& colours,
                                 const std::map<std::int64_t, std::string>& subdomains,
                                 const std::map<std::string, Colour>& subColours) const;

    std::optional<std::string> siteStatement(std::int64_t atColumn) const;
    std::optional<std::string> statement(const RibbonSpan& span, std::string_view chain) const;
    std::vector<std::int64_t> columnsForResidues(const std::set<std::int64_t>& residues) const;

    struct SpanResidues {
        std::vector<std::int64_t> indices;
        std::int64_t unobserved = 0;
        friend bool operator==(const SpanResidues&, const SpanResidues&) = default;
    };
    SpanResidues residues(const RibbonSpan& in) const;
    friend bool operator==(const AnnotationRibbon&, const AnnotationRibbon&) = default;
};

// One struct for three gestures; kind decides which of the other fields mean anything.
struct RibbonGesture {
    enum class Kind : std::uint8_t { hover, click, drag };
    Kind kind = Kind::hover;
    RibbonSpan spanValue{0, 0}; // hover and drag
    std::int64_t column = 0;    // click
    RibbonTrack track = RibbonTrack::ruler;

    // The column and track given here are fillers, which comparison ignores for a hover.
    static RibbonGesture hover(RibbonSpan span) { return {Kind::hover, span, 0, RibbonTrack::ruler}; }
    static RibbonGesture click(std::int64_t column, RibbonTrack track) {
        return {Kind::click, {column, column}, column, track};
    }
    static RibbonGesture drag(RibbonSpan span) { return {Kind::drag, span, 0, RibbonTrack::ruler}; }

    // A click takes its span from column, not from spanValue, so click(7, track) gives 7 to 7 with
    // a count of 1.
    RibbonSpan span() const { return kind == Kind::click ? RibbonSpan(column, column) : spanValue; }
    bool mutatesState() const { return kind != Kind::hover; }
    // Written out because a defaulted comparison would also look at the filler fields. Two drags
    // over 3 to 5 are equal whatever their column or track, while clicks on the same column but
    // different tracks differ.
    friend bool operator==(const RibbonGesture& a, const RibbonGesture& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::click) return a.column == b.column && a.track == b.track;
        return a.spanValue == b.spanValue;
    }
};

// The part of the chain the ribbon shows.
struct SequenceWindow {
    std::int64_t span = 0;
    std::int64_t first = 0;
    std::int64_t total = 0;

    // The narrowest column, in points, in which a letter stays readable.
    static constexpr double readableCellWidth = 9;

    // Both ends are included, so 10 to 14 counts 5 and a default range counts 1, not 0. An empty
    // range needs upper one below lower.
    struct ClosedRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        std::int64_t count() const { return upper - lower + 1; }
        friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
    };
    ClosedRange range() const;
    bool isWholeChain() const;
    std::pair<double, double> mapFraction() const; // start, width

    static std::int64_t readableSpan(double width);
    static SequenceWindow initial(std::int64_t total, double width, std::optional<std::int64_t> focus);
    SequenceWindow centred(std::int64_t on) const;
    SequenceWindow zoomed(double by) const;
    SequenceWindow refitted(double to) const;
    SequenceWindow fitted() const;
    std::int64_t column(double atFraction) const;
    friend bool operator==(const SequenceWindow&, const SequenceWindow&) = default;
};

struct SequenceRowGeometry {
    // Only static functions, so nothing is remembered between calls: drawing and hit testing must
    // pass the same shown range and width for an x position to lead back to the column drawn
    // there.
    SequenceRowGeometry() = delete;
    using Shown = SequenceWindow::ClosedRange;
    static double cellWidth(Shown shown, double width);
    static double leadingX(std::int64_t ofColumn, Shown shown, double width);
    static double centreX(std::int64_t ofColumn, Shown shown, double width);
    // The right edge falls on the last shown column.
    static std::optional<std::int64_t> column(double atX, Shown shown, std::int64_t columns, double width);
};

} // namespace quib
