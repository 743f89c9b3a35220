/*
 * Covers how residues are classed and coloured by chemistry, which sentences the sequence
 * colouring modes stand for, and how clicks, drags and chips change the list of opened residues.
 * The sentences matter because they are script lines: one test parses and renders them again, and
 * another builds select and look statements from the opened residues.
 */
#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Colour/ResidueColouring.hpp"
#include "QUIBStyle/Panels/ResidueOpening.hpp"

namespace quib {
namespace {

using Chem = ResidueColouring::Chemistry;

TEST(ResidueColouring, ClassesByNameAndLetterInAnyCase) {
    struct Case {
        const char* name;
        char letter;
        Chem::Value chemistry;
    };
    // Each row goes through both overloads, by name and by letter, and the two must agree on the
    // class. In the last row MSE and B are unrelated; they share a row because both fall to other.
    const std::vector<Case> cases{
        {"his", 'h', Chem::positive},    {"LYS", 'K', Chem::positive},    {"Asp", 'd', Chem::negative},
        {"PHE", 'F', Chem::aromatic},    {"trp", 'w', Chem::aromatic},    {"TYR", 'Y', Chem::aromatic},
        {"LEU", 'l', Chem::hydrophobic}, {"pro", 'P', Chem::hydrophobic}, {"GLY", 'g', Chem::polar},
        {"cys", 'C', Chem::polar},       {"UNK", 'X', Chem::other},       {"MSE", 'B', Chem::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResidueColouring::chemistry(std::string_view(c.name)), c.chemistry) << c.name;
        EXPECT_EQ(ResidueColouring::chemistry(c.letter), c.chemistry) << c.letter;
    }
    // The table holds the twenty residues that have a class of their own, so none of them may end
    // up as other.
    EXPECT_EQ(ResidueColouring::threeLetter().size(), 20u);
    for (const auto& [letter, code] : ResidueColouring::threeLetter())
        EXPECT_NE(ResidueColouring::chemistry(letter), Chem::other) << code;
}

TEST(ResidueColouring, ColoursAreThePaletteHuesAtTheClassShades) {
    const Colour positive = ResidueColouring::colour(Chem::positive);
    // The angle lookup is dereferenced without a check, so "blue" and "teal" have to stay names
    // the palette knows.
    EXPECT_EQ(positive, OKLab::resolve(0.68f, 0.17f, *Palette::angle("blue")));
    EXPECT_EQ(ResidueColouring::colour(Chem::polar), OKLab::resolve(0.82f, 0.095f, *Palette::angle("teal")));
    const Colour other = ResidueColouring::colour(Chem::other);
    EXPECT_EQ(other.C, 0.f);
    // Equal red, green and blue make the unclassified colour a grey.
    EXPECT_NEAR(other.r, other.g, 1e-6);
    EXPECT_NEAR(other.g, other.b, 1e-6);
    // Six distinct colours: a class never borrows another's.
    std::vector<Colour> all;
    for (const Chem c : Chem::allCases()) all.push_back(ResidueColouring::colour(c));
    // Running j below i compares each pair once, 15 pairs for six classes, and skips comparing a
    // colour with itself.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
}

TEST(SequenceColouring, LabelsAndStatements) {
    std::vector<std::string> labels;
    for (const SequenceColouring mode : SequenceColouring::allCases()) labels.emplace_back(mode.label());
    // The expected list follows the order of allCases(), so reordering the modes breaks this as
    // surely as renaming a label.
    EXPECT_EQ(labels, (std::vector<std::string>{"B-factor", "Domains", "Motifs", "Chemistry", "Secondary Structure",
                                                "Figure Colours"}));
    EXPECT_EQ(SequenceColouring::fromRawValue("secondary")->structureStatement(),
              "colour the protein by secondary structure");
    EXPECT_EQ(SequenceColouring::fromRawValue("figure")->structureStatement(), std::nullopt);
    // Lookup goes by the raw value and minds its case; the label "Chemistry" is not accepted in
    // its place.
    EXPECT_FALSE(SequenceColouring::fromRawValue("Chemistry"));
    // Each sentence is written as the script writes it, so a script line is matched by its text.
    for (const SequenceColouring mode : SequenceColouring::allCases()) {
        // Some modes, such as figure, have no sentence and are passed over. For the others,
        // parsing and rendering must give back the same text, or a lookup by script line would
        // miss.
        const auto sentence = mode.structureStatement();
        if (sentence) {
            EXPECT_EQ(Canon::parse(std::string(*sentence)).render(), *sentence);
        }
    }
}

TEST(ResidueOpening, ClicksDragsAndChips) {
    const std::string r10 = "residue 10 of chain A", r11 = "residue 11 of chain A", r12 = "residue 12 of chain A",
                      b5 = "residue 5 of chain B";
    using Open = ResidueOpening::Open;
    // The result under test is computed while the table is built; the loop afterwards just
    // compares it with the expected list.
    struct Case {
        const char* name;
        Open got;
        Open expected;
    };
    // Order counts in these lists, since they are compared as sequences. Dragging r11, r12, r12
    // onto r10, r11 keeps the open ones in place and appends r12 once. A chip with one member
    // still closed opens what is missing; it closes its members when they are all open, which
    // leaves r10.
    const std::vector<Case> cases{
        {"click open, no modifier: all close", ResidueOpening::afterClick(r10, {r10, r11}, false), {}},
        {"click open, modifier: that one closes", ResidueOpening::afterClick(r10, {r10, r11}, true), {r11}},
        {"click new, no modifier: alone", ResidueOpening::afterClick(r12, {r10, r11}, false), {r12}},
        {"click new, modifier: appended", ResidueOpening::afterClick(r12, {r10, r11}, true), {r10, r11, r12}},
        {"drag adds without duplicates", ResidueOpening::afterDrag({r11, r12, r12}, {r10, r11}, true), {r10, r11, r12}},
        {"drag replaces", ResidueOpening::afterDrag({r12, r11}, {r10}, false), {r12, r11}},
        {"chip partly open opens the rest", ResidueOpening::afterChip({r11, b5}, {r10, r11}), {r10, r11, b5}},
        {"chip all open closes its own", ResidueOpening::afterChip({r11, b5}, {r10, r11, b5}), {r10}},
        {"empty chip changes nothing", ResidueOpening::afterChip({}, {r10}), {r10}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

    EXPECT_EQ(ResidueOpening::selectStatement({}), "select nothing");
    // With nothing open there is no sentence for looking, whereas selecting still has one that
    // clears the selection.
    EXPECT_EQ(ResidueOpening::lookStatement({}), std::nullopt);
    // Residues are gathered by chain although b5 stands between the two from chain A, so the chain
    // is written once for 10 and 12.
    EXPECT_EQ(ResidueOpening::selectStatement({r10, b5, r12}),
              "select residues 10 and 12 of chain A and residue 5 of chain B");
    EXPECT_EQ(ResidueOpening::lookStatement({r10}), "look at residue 10 of chain A");
}

} // namespace
} // namespace quib
