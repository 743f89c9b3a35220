/*
 * Checks the data behind a chain's sequence ribbon without drawing anything. Chain entries go
 * through AnnotationRibbon::build, and the resulting columns are then queried for statements,
 * residues and hover text, or repainted with motifs and domains. The later tests cover the pure
 * arithmetic for the visible window and for turning an x position into a column. Two indexes run
 * through the tests and must be kept apart: a column counts each entry of the chain, while a
 * residue index exists just for entries placed in the structure.
 */
#include <gtest/gtest.h>

#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {
namespace {

using Entry = ChainSequence::Entry;

// Confidence and site selection stay unset here, so a test that needs them assigns them
// afterwards.
Entry observed(std::int64_t index, char letter, std::int64_t number, std::optional<char> ss = std::nullopt) {
    Entry e;
    e.residueIndex = index;
    e.oneLetter = letter;
    e.isObserved = true;
    e.authorNumber = number;
    e.secondary = ss;
    return e;
}

// Leaves residueIndex empty and isObserved at its default. Such an entry still takes up a column,
// which shifts later columns away from their residue indexes.
Entry unplaced(char letter, std::optional<std::int64_t> number) {
    Entry e;
    e.oneLetter = letter;
    e.authorNumber = number;
    return e;
}

TEST(SequenceRibbon, TracksAndTheirTexts) {
    const ChainSequence chain{"A", {observed(0, 'M', 1), observed(1, 'K', 2)}};
    const auto plain = AnnotationRibbon::build(chain, {}, ConfidenceKind::bFactor);
    using T = RibbonTrack;
    EXPECT_EQ(plain.availableTracks,
              (std::set<T::Value>{T::ruler, T::sites, T::sequence, T::secondary, T::confidence}));
    // Key 7 matches neither of the two residues and has to be dropped quietly, while key 1 labels
    // the second column.
    const auto asserted = AnnotationRibbon::build(chain, {{1, "catalytic"}, {7, "elsewhere"}}, ConfidenceKind::pLDDT);
    EXPECT_TRUE(asserted.availableTracks.contains(T::asserted));
    EXPECT_EQ(asserted.columns[1].assertedAs, "catalytic");
    EXPECT_FALSE(asserted.columns[0].assertedAs);
    EXPECT_EQ(asserted.confidenceKind, ConfidenceKind::pLDDT);
    // These tracks need data that build does not receive, so they must not be offered.
    for (const T t : {T::domains, T::motifs, T::conservation, T::variants})
        EXPECT_FALSE(asserted.availableTracks.contains(t)) << t.rawValue();

    // Holds for each track in allCases, so a newly added track is checked too: it is intrinsic
    // exactly when it names no required source, and its tooltip may depend on the confidence kind
    // for the confidence track alone.
    for (const T track : T::allCases()) {
        EXPECT_EQ(track.isIntrinsic(), !track.requiredSource().has_value()) << track.rawValue();
        const bool differs = track.tooltip(ConfidenceKind::pLDDT) != track.tooltip(ConfidenceKind::bFactor);
        EXPECT_EQ(differs, track == T::confidence) << track.rawValue();
    }
    EXPECT_EQ(T::fromRawValue("motifs")->requiredSource(), "a motif resolver");
    EXPECT_EQ(T::fromRawValue("domains")->requiredSource(), "a Pfam or SIFTS domain mapping");
    // Raw values are matched with case, so a capital letter gives no track.
    EXPECT_FALSE(T::fromRawValue("Motifs"));
    EXPECT_EQ(ConfidenceKind::fromRawValue("pLDDT")->goodEnd(), "high = confident");
    EXPECT_EQ(ConfidenceKind(ConfidenceKind::bFactor).label(), "B-factor");
    // Compares addresses: ramp() has to return the shared ramp object itself, not an equal copy.
    EXPECT_EQ(&ConfidenceKind(ConfidenceKind::pLDDT).ramp(), &Ramps::pLDDT());
}

TEST(SequenceRibbon, HoverText) {
    // The confidence of 87.4 appears as the whole number 87, after the word for the secondary
    // structure.
    RibbonColumn strand(0, 4, 'V', 'E', true, 12, 87.4f, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // A site label takes the headline and pushes the residue's name to the second line; the helix
    // code and the confidence of 10 are then not shown.
    RibbonColumn site(1, 5, 'C', 'H', true, 22, 10.f, 'S', "disulphide 22–95", std::nullopt, std::nullopt);
    RibbonColumn missing(2, std::nullopt, 'G', std::nullopt, false, 30, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt);
    // Code T adds no word and there is no confidence, so the second line is absent rather than
    // empty. The missing author number prints as a question mark.
    RibbonColumn coil(3, 6, 'K', 'T', true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt);
    EXPECT_EQ(strand.pointed("A"), (PointedText{"V12 of chain A", "strand · 87"}));
    EXPECT_EQ(site.pointed("A"), (PointedText{"disulphide 22–95", "C22 of chain A"}));
    EXPECT_EQ(missing.pointed("B"), (PointedText{"G30 of chain B", "not modelled"}));
    EXPECT_EQ(coil.pointed("A"), (PointedText{"K? of chain A", std::nullopt}));
    // An Entry must word its hover text the same way a RibbonColumn does.
    Entry helix = observed(0, 'L', 7, 'H');
    helix.confidence = 91.f;
    EXPECT_EQ(helix.pointed("A"), (PointedText{"L7 of chain A", "helix · 91"}));
}

TEST(SequenceRibbon, StatementsAndResiduesOfSpans) {
    ChainSequence chain{"A", {}};
    // Residues 30 to 40 fill columns 0 to 10, so a column is the author number minus 30. The two
    // unplaced residues, 41 and 42, then take columns 11 and 12.
    for (std::int64_t n = 30; n <= 40; ++n) chain.residues.push_back(observed(n - 30, 'A', n));
    chain.residues.push_back(unplaced('G', 41));
    chain.residues.push_back(unplaced('G', 42));
    chain.residues[3].siteSelection = "residues 33 and 35 of chain A";
    const auto ribbon = AnnotationRibbon::build(chain, {}, ConfidenceKind::bFactor);
    EXPECT_EQ(ribbon.statement(RibbonSpan(5, 5), "A"), "select residue 35 in chain A");
    // The span is given backwards, and its ends are put in order before the statement is built.
    EXPECT_EQ(ribbon.statement(RibbonSpan(10, 0), "A"), "select residues from 30 to 40 in chain A");
    // Both columns are unplaced, so there is nothing in the structure to select, although they do
    // have author numbers.
    EXPECT_EQ(ribbon.statement(RibbonSpan(11, 12), "A"), std::nullopt);
    // The span runs past the last column, 12, and is cut there. Columns 9 and 10 are placed and
    // give 39 to 40; the unplaced columns 11 and 12 do not extend the range.
    EXPECT_EQ(ribbon.statement(RibbonSpan(9, 40), "A"), "select residues from 39 to 40 in chain A");
    // The same span reports residue indexes 9 and 10, plus a count of 2 for the columns without a
    // residue.
    EXPECT_EQ(ribbon.residues(RibbonSpan(9, 40)), (AnnotationRibbon::SpanResidues{{9, 10}, 2}));
    EXPECT_EQ(ribbon.siteStatement(3), "select residues 33 and 35 of chain A");
    EXPECT_EQ(ribbon.siteStatement(4), std::nullopt);
    EXPECT_EQ(ribbon.siteStatement(-1), std::nullopt);
    // Column 13 is one past the end. Out-of-range columns on either side give no statement.
    EXPECT_EQ(ribbon.siteStatement(13), std::nullopt);
    // Residue 99 is not in the chain and is left out of the answer.
    EXPECT_EQ(ribbon.columnsForResidues({2, 7, 99}), (std::vector<std::int64_t>{2, 7}));
    EXPECT_EQ(RibbonSpan(9, 3), RibbonSpan(3, 9));
    EXPECT_EQ(RibbonSpan(9, 3).count(), 7);
}

TEST(SequenceRibbon, PaintingMotifsAndDomains) {
    const ChainSequence chain{"A",
                              {observed(0, 'G', 10), observed(1, 'K', 11), unplaced('S', 12), observed(2, 'T', 13)}};
    const auto ribbon = AnnotationRibbon::build(chain, {}, ConfidenceKind::bFactor);
    const Colour red = OKLab::resolve(0.6f, 0.2f, 25), blue = OKLab::resolve(0.6f, 0.2f, 250),
                 teal = OKLab::resolve(0.8f, 0.1f, 190);
    // Only P-loop is given a colour. The motif called unnamed must still reach its column, with
    // the colour left empty.
    const auto motifs = ribbon.withMotifs({{0, "P-loop"}, {1, "P-loop"}, {2, "unnamed"}}, {{"P-loop", red}});
    EXPECT_EQ(motifs.columns[0].motif, "P-loop");
    EXPECT_EQ(motifs.columns[0].motifColour, red);
    EXPECT_FALSE(motifs.columns[2].motif);
    EXPECT_EQ(motifs.columns[3].motif, "unnamed");
    EXPECT_FALSE(motifs.columns[3].motifColour);
    // Painting fills in columns but leaves the set of available tracks as build made it.
    EXPECT_EQ(motifs.availableTracks, ribbon.availableTracks);

    const auto domains = ribbon.withDomains({{0, "kinase"}, {1, "kinase"}, {2, "tail"}}, {{"kinase", blue}},
                                            {{0, "N-lobe"}, {1, "C-lobe"}}, {{"N-lobe", teal}});
    EXPECT_EQ(domains.columns[0].domainColour, teal); // subdomain colour wins
    EXPECT_EQ(domains.columns[1].domainColour, blue); // subdomain without colour: the domain's
    EXPECT_EQ(domains.columns[1].subdomain, "C-lobe");
    EXPECT_FALSE(domains.columns[2].domain);
    EXPECT_EQ(domains.columns[3].domain, "tail");
    EXPECT_FALSE(domains.columns[3].domainColour);
}

TEST(SequenceRibbon, Gestures) {
    const auto click = RibbonGesture::click(4, RibbonTrack::sequence);
    // A click covers one column, so both ends of its span are equal.
    EXPECT_EQ(click.span(), RibbonSpan(4, 4));
    EXPECT_TRUE(click.mutatesState());
    EXPECT_FALSE(RibbonGesture::hover(RibbonSpan(1, 3)).mutatesState());
    EXPECT_TRUE(RibbonGesture::drag(RibbonSpan(3, 1)).mutatesState());
    EXPECT_EQ(RibbonGesture::drag(RibbonSpan(3, 1)).span(), RibbonSpan(1, 3));
    // Equality takes in the kind of gesture, and for clicks the track as well, not just the span.
    EXPECT_NE(RibbonGesture::drag(RibbonSpan(1, 3)), RibbonGesture::hover(RibbonSpan(1, 3)));
    EXPECT_NE(click, RibbonGesture::click(4, RibbonTrack::ruler));
}

TEST(SequenceWindow, RangesAndOperations) {
    using W = SequenceWindow;
    using R = W::ClosedRange;
    // The fields are span, start and total. A span of 0 counts as one column and a negative start
    // is raised to 0.
    EXPECT_EQ((W{0, -5, 10}).range(), (R{0, 0}));
    // Five columns from 8 would end at 12, but the range is inclusive and stops at the last
    // column, 9.
    EXPECT_EQ((W{5, 8, 10}).range(), (R{8, 9}));
    const W empty{0, 0, 0};
    EXPECT_EQ(empty.range(), (R{0, 0}));
    EXPECT_TRUE(empty.isWholeChain());
    EXPECT_EQ(empty.mapFraction(), (std::pair<double, double>{0, 1}));
    EXPECT_EQ((W{25, 50, 100}).mapFraction(), (std::pair<double, double>{0.5, 0.25}));

    struct Case {
        const char* name;
        W got;
        W expected;
    };
    // A width of 300 gives a span of 33, and 180 gives 20, as one column per 9 units rounded down
    // would. Zooming and refitting keep the centre: span 10 from 40 is centred on 45, so a span of
    // 20 starts at 35, and 25 starts at 32.5, rounded to 33. Starts are also held inside the
    // chain, as in 100 - 33 = 67. Zooming in stops at a span of 8, even on a chain of 5.
    const std::vector<Case> cases{
        {"initial, no focus", W::initial(100, 300, std::nullopt), W{33, 34, 100}},
        {"initial, focus near the end", W::initial(100, 300, 99), W{33, 67, 100}},
        {"initial, short chain", W::initial(20, 300, std::nullopt), W{20, 0, 20}},
        {"initial, no width, one residue", W::initial(1, 0, std::nullopt), W{1, 0, 1}},
        {"initial, no width", W::initial(50, 4, 10), W{1, 10, 50}},
        {"zoom in to the floor", W{20, 10, 100}.zoomed(0.1), W{8, 16, 100}},
        {"zoom on a short chain", W{5, 0, 5}.zoomed(0.5), W{8, 0, 5}},
        {"zoom out", W{10, 40, 100}.zoomed(2.5), W{25, 33, 100}},
        {"centred", W{10, 0, 100}.centred(95), W{10, 90, 100}},
        {"refitted keeps the centre", W{10, 40, 100}.refitted(180), W{20, 35, 100}},
        {"refitted wide", W{10, 40, 100}.refitted(2000), W{100, 0, 100}},
        {"fitted", W{10, 40, 100}.fitted(), W{100, 0, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    EXPECT_EQ(W::readableSpan(4), 1);
    EXPECT_EQ(W::readableSpan(100), 11);
    // The fraction is of the whole chain, not of the 10 columns in the window. 0.125 of 100 is
    // 12.5 and gives 13, so it is rounded rather than cut, and results stay within 0 to 99.
    EXPECT_EQ((W{10, 0, 100}).column(0.995), 99);
    EXPECT_EQ((W{10, 0, 100}).column(-1), 0);
    EXPECT_EQ((W{10, 0, 100}).column(0.125), 13);
}

TEST(SequenceRowGeometry, ColumnsAlongARow) {
    // The range is inclusive: ten columns share a width of 200, so each cell is 20 wide and column
    // 12 starts at 40.
    const SequenceWindow::ClosedRange shown{10, 19};
    EXPECT_EQ(SequenceRowGeometry::cellWidth(shown, 200), 20);
    EXPECT_EQ(SequenceRowGeometry::leadingX(12, shown, 200), 40);
    EXPECT_EQ(SequenceRowGeometry::centreX(12, shown, 200), 50);
    // x = 200 is the right edge and would fall in column 20, so it is held to 19. In the same way,
    // 45 / 20 is 2 whole cells, giving column 12.
    EXPECT_EQ(SequenceRowGeometry::column(200, shown, 30, 200), 19);
    EXPECT_EQ(SequenceRowGeometry::column(-5, shown, 30, 200), 10);
    EXPECT_EQ(SequenceRowGeometry::column(45, shown, 30, 200), 12);
    // The chain has just 15 columns here, so the answer stops at 14 although the shown range goes
    // on to 19.
    EXPECT_EQ(SequenceRowGeometry::column(200, shown, 15, 200), 14);
    // With no width or no columns there is no cell to hit, so the result is empty instead of a
    // clamped column.
    EXPECT_EQ(SequenceRowGeometry::column(10, shown, 30, 0), std::nullopt);
    EXPECT_EQ(SequenceRowGeometry::column(10, shown, 0, 200), std::nullopt);
}

} // namespace
} // namespace quib
