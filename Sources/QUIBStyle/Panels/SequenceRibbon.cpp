/*
 * Builds the annotated columns of one chain, words selections made on them, and does the
 * arithmetic for the part of the chain in view. A ribbon starts in build, and the with functions
 * each return a copy with one kind of annotation replaced. Two numberings run side by side:
 * columns count along the sequence, while the annotation maps are keyed by residue index, which a
 * column may lack. Author numbers are a third, used for display and statements. Windows are plain
 * values too: zooming, centring and refitting return new ones, and range() gives the inclusive
 * columns they really cover.
 */
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

constexpr auto confidenceLabels = perCase<ConfidenceKind, std::string_view>({"B-factor", "pLDDT"});
constexpr auto confidenceGoodEnds = perCase<ConfidenceKind, std::string_view>({"low = ordered", "high = confident"});

struct TrackRow {
    bool intrinsic;
    std::string_view need;
    std::string_view tooltip; // empty for the confidence track, whose text depends on the kind
};

// Looked up by the track's value, so the rows must stay in the order of the enumeration; a swapped
// row would give a track its neighbour's text and source.
constexpr auto trackRows = perCase<RibbonTrack, TrackRow>({
    {true, "",
     "Author numbering — the residue numbers a paper cites and the ones `residue 170 of chain E` means. Click or drag any row to select."},
    {true, "",
     "What the structure says about itself, computed on load. S disulphide · M metal site · L ligand contact · * sequence motif · + modified residue · / chain break. Shapes rather than colours, so nothing is lost to colour blindness."},
    {true, "",
     "One letter per residue, in the author's numbering. A dimmed letter is a residue the file names and does not place — present in the construct, absent from the coordinates."},
    {true, "",
     "Secondary structure from DSSP, computed from the coordinates rather than read from the file's own HELIX and SHEET records."},
    {false, "a Pfam or SIFTS domain mapping", "Domain boundaries, when a Pfam or SIFTS mapping is loaded."},
    {false, "a motif resolver", "Sequence motifs, when a motif resolver is configured."},
    {false, "an alignment or a ConSurf run", "Per-residue conservation, when an alignment is loaded."},
    {true, "", ""},
    {false, "a variant source", "Known variants, when a variant source is loaded."},
    {true, "",
     "Your own annotations — whatever `annotate … as …` has claimed in this script. They travel in the script, so they survive export and reload."},
});

constexpr std::string_view pLDDTTooltip =
    "pLDDT per residue, from a predicted model. HIGH IS CONFIDENT: above 90 is reliable to the side chain, below 50 should not be read as a structure at all.";
constexpr std::string_view bFactorTooltip =
    "Mean B-factor per residue. LOW IS ORDERED: a small B is an atom the density placed confidently, a large one is a loop that moves or was modelled loosely.";

// A site label takes the first place and pushes the residue's name to the second, leaving out
// structure and confidence. Without one, an observed helix residue K170 in chain E with confidence
// 92.4 reads "K170 of chain E" and "helix · 92". A missing author number shows as a question mark.
PointedText pointedText(char oneLetter, std::optional<std::int64_t> authorNumber, std::string_view chain,
                        const std::optional<std::string>& siteLabel, bool isObserved, std::optional<char> secondary,
                        std::optional<float> confidence) {
    std::string head(1, oneLetter);
    head += authorNumber ? numbers::integer(*authorNumber) : "?";
    head += " of chain ";
    head += chain;
    if (siteLabel) return {*siteLabel, head};
    std::vector<std::string> items;
    if (!isObserved) items.emplace_back("not modelled");
    if (secondary == 'H') items.emplace_back("helix");
    if (secondary == 'E') items.emplace_back("strand");
    if (confidence) items.push_back(numbers::fixed(*confidence, 0));
    if (items.empty()) return {head, std::nullopt};
    return {head, text::join(items, " · ")};
}

// Unlike std::clamp, this is defined when hi is below lo, and then returns lo. The window
// functions depend on that: a span longer than the chain makes total - span negative, and the
// window starts at 0.
std::int64_t clamp(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::max(lo, std::min(v, hi)); }

// Halves away from zero.
std::int64_t nearest(double x) { return std::int64_t(std::round(x)); }

// Partial cells are dropped, and a width that cannot be converted to a whole number counts as no
// cells.
std::int64_t cellsIn(double width) {
    return numbers::truncatedInt64(width / SequenceWindow::readableCellWidth).value_or(0);
}

} // namespace

std::string_view ConfidenceKind::label() const { return confidenceLabels[value()]; }
std::string_view ConfidenceKind::goodEnd() const { return confidenceGoodEnds[value()]; }
const Ramp& ConfidenceKind::ramp() const { return value() == pLDDT ? Ramps::pLDDT() : Ramps::bFactor(); }

bool RibbonTrack::isIntrinsic() const { return trackRows[value()].intrinsic; }

// An empty need in the table means the track depends on no outside source.
std::optional<std::string_view> RibbonTrack::requiredSource() const {
    if (trackRows[value()].need.empty()) return std::nullopt;
    return trackRows[value()].need;
}

std::string_view RibbonTrack::tooltip(ConfidenceKind confidence) const {
    // Must come before the table lookup, whose text for this track is empty.
    if (value() == RibbonTrack::confidence) return confidence == ConfidenceKind::pLDDT ? pLDDTTooltip : bFactorTooltip;
    return trackRows[value()].tooltip;
}

// Domain, subdomain and motif are not taken here; withDomains and withMotifs fill them in later.
RibbonColumn::RibbonColumn(std::int64_t column, std::optional<std::int64_t> residueIndex, char oneLetter,
                           std::optional<char> secondary, bool isObserved, std::optional<std::int64_t> authorNumber,
                           std::optional<float> confidence, std::optional<char> site,
                           std::optional<std::string> siteLabel, std::optional<std::string> siteSelection,
                           std::optional<std::string> assertedAs)
    : column(column), residueIndex(residueIndex), oneLetter(oneLetter), secondary(secondary), isObserved(isObserved),
      authorNumber(authorNumber), confidence(confidence), site(site), siteLabel(std::move(siteLabel)),
      siteSelection(std::move(siteSelection)), assertedAs(std::move(assertedAs)) {}

PointedText RibbonColumn::pointed(std::string_view inChain) const {
    return pointedText(oneLetter, authorNumber, inChain, siteLabel, isObserved, secondary, confidence);
}

PointedText ChainSequence::Entry::pointed(std::string_view inChain) const {
    return pointedText(oneLetter, authorNumber, inChain, siteLabel, isObserved, secondary, confidence);
}

// The position in the sequence becomes the column number, so columns[k].column equals k, which the
// span functions rely on when they index by column. The asserted track is offered only if at least
// one residue in this chain carries a claim.
AnnotationRibbon AnnotationRibbon::build(const ChainSequence& sequence,
                                         const std::map<std::int64_t, std::string>& asserted,
                                         ConfidenceKind confidenceKind) {
    AnnotationRibbon ribbon;
    ribbon.confidenceKind = confidenceKind;
    ribbon.availableTracks = {RibbonTrack::ruler, RibbonTrack::sites, RibbonTrack::sequence, RibbonTrack::secondary,
                              RibbonTrack::confidence};
    ribbon.columns.reserve(sequence.residues.size());
    for (std::size_t k = 0; k < sequence.residues.size(); ++k) {
        const auto& e = sequence.residues[k];
        std::optional<std::string> assertion;
        if (e.residueIndex)
            if (const auto it = asserted.find(*e.residueIndex); it != asserted.end()) assertion = it->second;
        if (assertion) ribbon.availableTracks.insert(RibbonTrack::asserted);
        ribbon.columns.emplace_back(std::int64_t(k), e.residueIndex, e.oneLetter, e.secondary, e.isObserved,
                                    e.authorNumber, e.confidence, e.site, e.siteLabel, e.siteSelection, assertion);
    }
    return ribbon;
}

// Replaces the claims rather than merging them. The track is withdrawn first and returns only when
// a claim matches, so an empty map removes both the claims and the track.
AnnotationRibbon AnnotationRibbon::withAsserted(const std::map<std::int64_t, std::string>& asserted) const {
    AnnotationRibbon ribbon = *this;
    ribbon.availableTracks.erase(RibbonTrack::asserted);
    for (RibbonColumn& c : ribbon.columns) {
        c.assertedAs.reset();
        if (!c.residueIndex) continue;
        if (const auto it = asserted.find(*c.residueIndex); it != asserted.end()) {
            c.assertedAs = it->second;
            ribbon.availableTracks.insert(RibbonTrack::asserted);
        }
    }
    return ribbon;
}

AnnotationRibbon AnnotationRibbon::withMotifs(const std::map<std::int64_t, std::string>& motifs,
                                              const std::map<std::string, Colour>& colours) const {
    AnnotationRibbon ribbon = *this;
    for (RibbonColumn& c : ribbon.columns) {
        // Cleared before the index test, so that a column without a residue index loses its old
        // motif too.
        c.motif.reset();
        c.motifColour.reset();
        if (!c.residueIndex) continue;
        if (const auto it = motifs.find(*c.residueIndex); it != motifs.end()) {
            c.motif = it->second;
            // A motif without a colour keeps its name, and the drawing code then uses its own
            // fallback colour.
            if (const auto colour = colours.find(it->second); colour != colours.end()) c.motifColour = colour->second;
        }
    }
    return ribbon;
}

// Replaces all domain data. The subdomain's colour wins; the domain's is used when there is no
// subdomain or when the subdomain has no colour of its own.
AnnotationRibbon AnnotationRibbon::withDomains(const std::map<std::int64_t, std::string>& domains,
                                               const std::map<std::string, Colour>& colours,
                                               const std::map<std::int64_t, std::string>& subdomains,
                                               const std::map<std::string, Colour>& subColours) const {
    AnnotationRibbon ribbon = *this;
    for (RibbonColumn& c : ribbon.columns) {
        c.domain.reset();
        c.subdomain.reset();
        c.domainColour.reset();
        if (!c.residueIndex) continue;
        if (const auto it = domains.find(*c.residueIndex); it != domains.end()) c.domain = it->second;
        if (const auto it = subdomains.find(*c.residueIndex); it != subdomains.end()) c.subdomain = it->second;
        if (c.subdomain)
            if (const auto it = subColours.find(*c.subdomain); it != subColours.end()) c.domainColour = it->second;
        if (!c.domainColour && c.domain)
            if (const auto it = colours.find(*c.domain); it != colours.end()) c.domainColour = it->second;
    }
    return ribbon;
}

std::optional<std::string> AnnotationRibbon::siteStatement(std::int64_t atColumn) const {
    if (atColumn < 0 || atColumn >= columnCount()) return std::nullopt;
    const auto& selection = columns[std::size_t(atColumn)].siteSelection;
    if (!selection) return std::nullopt;
    return "select " + *selection;
}

// Words a dragged span as a range of author numbers, counting only observed residues. Dragging
// over 168, an unplaced 169 and 170 in chain E gives "select residues from 168 to 170 in chain E".
// A span with no observed, numbered residue gives no statement.
std::optional<std::string> AnnotationRibbon::statement(const RibbonSpan& span, std::string_view chain) const {
    if (residues(span).indices.empty()) return std::nullopt;
    std::vector<std::int64_t> numbers;
    for (std::int64_t k = std::max<std::int64_t>(span.from, 0); k <= span.to && k < columnCount(); ++k) {
        const RibbonColumn& c = columns[std::size_t(k)];
        if (c.isObserved && c.authorNumber) numbers.push_back(*c.authorNumber);
    }
    // The iterators below are dereferenced, so the list must not be empty; observed residues may
    // all lack an author number.
    if (numbers.empty()) return std::nullopt;
    // The smallest and largest numbers are searched for, because author numbering need not rise
    // along the chain and the ends of the span may be unobserved.
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    if (*low == *high) return "select residue " + numbers::integer(*low) + " in chain " + std::string(chain);
    return "select residues from " + numbers::integer(*low) + " to " + numbers::integer(*high) + " in chain " +
           std::string(chain);
}

// The result follows chain order, and residues that have no column in this ribbon are passed over.
std::vector<std::int64_t> AnnotationRibbon::columnsForResidues(const std::set<std::int64_t>& residues) const {
    std::vector<std::int64_t> result;
    for (const RibbonColumn& c : columns)
        if (c.residueIndex && residues.contains(*c.residueIndex)) result.push_back(c.column);
    return result;
}

// The span is inclusive and is cut to the ribbon's columns. Columns without a placed residue are
// counted rather than dropped, so the indices and the count together cover the whole cut span.
AnnotationRibbon::SpanResidues AnnotationRibbon::residues(const RibbonSpan& in) const {
    SpanResidues result;
    for (std::int64_t k = std::max<std::int64_t>(in.from, 0); k <= in.to && k < columnCount(); ++k) {
        const RibbonColumn& c = columns[std::size_t(k)];
        if (!c.residueIndex || !c.isObserved)
            ++result.unobserved;
        else
            result.indices.push_back(*c.residueIndex);
    }
    return result;
}

// Repairs whatever the fields hold: the first column is moved into the chain and the end is cut,
// not slid back. A span of 100 from 350 in a chain of 400 gives 350 to 399. An empty chain gives 0
// to 0, so callers that need to tell it apart test total themselves.
SequenceWindow::ClosedRange SequenceWindow::range() const {
    if (total <= 0) return {0, 0};
    const std::int64_t s = std::max<std::int64_t>(span, 1);
    const std::int64_t f = clamp(first, 0, total - 1);
    return {f, std::min(f + s - 1, total - 1)};
}

bool SequenceWindow::isWholeChain() const { return total <= 0 || range().count() >= total; }

// Start and width as fractions of the chain: columns 100 to 199 of 400 give 0.25 and 0.25. An
// empty chain counts as fully shown, which also avoids dividing by zero.
std::pair<double, double> SequenceWindow::mapFraction() const {
    if (total <= 0) return {0, 1};
    const ClosedRange r = range();
    return {double(r.lower) / double(total), double(r.count()) / double(total)};
}

std::int64_t SequenceWindow::readableSpan(double width) { return std::max<std::int64_t>(cellsIn(width), 1); }

// Shows as many columns as fit at a readable width, around the focus or else the middle. With 400
// columns and room for 100, no focus gives first 150, while a focus of 390 would give 340 and is
// held to 300 so that the window stays full.
SequenceWindow SequenceWindow::initial(std::int64_t total, double width, std::optional<std::int64_t> focus) {
    std::int64_t cells = cellsIn(width);
    if (cells <= 0) {
        if (total < 2) return {total, 0, total};
        // With no room for even one cell, a single column at the focus is kept, so a later refit
        // can still find the centre.
        cells = 1;
    }
    if (cells >= total) return {total, 0, total};
    const std::int64_t centre = focus.value_or(total / 2);
    return {cells, clamp(centre - cells / 2, 0, total - cells), total};
}

SequenceWindow SequenceWindow::centred(std::int64_t on) const {
    return {span, clamp(on - span / 2, 0, total - span), total};
}

// A factor below 1 zooms in, around the middle column. From first 150 and span 100, a factor of
// 0.5 gives span 50 and first 175. The minimum of 8 outranks the chain length: 5 columns get a
// span of 8 from 0, which range() cuts to 0 to 4.
SequenceWindow SequenceWindow::zoomed(double by) const {
    const std::int64_t centre = first + span / 2;
    const std::int64_t newSpan = std::max<std::int64_t>(8, std::min(total, nearest(by * double(span))));
    return {newSpan, clamp(centre - newSpan / 2, 0, total - newSpan), total};
}

// Keeps the middle column but takes the span from the new width, so an earlier zoom is not carried
// over.
SequenceWindow SequenceWindow::refitted(double to) const { return initial(total, to, first + span / 2); }

SequenceWindow SequenceWindow::fitted() const { return {total, 0, total}; }

// Fraction 1 rounds to total, one past the end, and is held to the last column.
std::int64_t SequenceWindow::column(double atFraction) const {
    return clamp(nearest(atFraction * double(total)), 0, total - 1);
}

double SequenceRowGeometry::cellWidth(Shown shown, double width) {
    return width / double(std::max<std::int64_t>(shown.count(), 1));
}

// Columns left of the shown range give negative positions; nothing is clipped here.
double SequenceRowGeometry::leadingX(std::int64_t ofColumn, Shown shown, double width) {
    return cellWidth(shown, width) * double(ofColumn - shown.lower);
}

double SequenceRowGeometry::centreX(std::int64_t ofColumn, Shown shown, double width) {
    return leadingX(ofColumn, shown, width) + cellWidth(shown, width) / 2;
}

// The inverse of leadingX for a pointer. With 100 to 199 shown over 600 points, x 150 is a quarter
// of the way, 25 cells in, so column 125. Positions outside the row are pulled to its edges, so a
// drag that leaves the row still yields a column.
std::optional<std::int64_t> SequenceRowGeometry::column(double atX, Shown shown, std::int64_t columns, double width) {
    if (!(width > 0) || columns <= 0) return std::nullopt;
    // Held below 1 because a fraction of exactly 1 would land one cell past the shown range.
    const double fraction = std::clamp(atX / width, 0.0, 0.999);
    std::int64_t c = shown.lower + std::int64_t(fraction * double(shown.count()));
    c = std::min(c, shown.upper);
    // The shown range may reach beyond the columns that exist, so the result is also held to the
    // last of them.
    return std::min(c, columns - 1);
}

} // namespace quib
