/*
 * Checks what a freshly opened structure looks like before the user's script has its say.
 * Defaults::scriptLines first produces plain opening lines from the chain count, prediction flag,
 * subject and small-molecule flag. Given a parsed script as well, it sorts those lines into ones
 * to emit and ones to hold back, and may name decorations to graft onto the user's own line. The
 * final test covers the matching Appearance value and its queries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Look/Defaults.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"

using namespace quib;

namespace {

// Keeps the order of the lines. A line the grammar rejects throws from here, so a mistyped case
// ends its test instead of being skipped.
std::vector<Statement> parsed(const std::vector<std::string>& lines) {
    std::vector<Statement> out;
    for (const std::string& line : lines) out.push_back(Canon::parse(line));
    return out;
}

} // namespace

TEST(Defaults, OpeningLinesFollowChainsPredictionAndSmallMolecules) {
    struct Case {
        int chains;
        bool predicted;
        std::string subject;
        bool small;
        std::vector<std::string> lines;
    };
    // Prediction outranks the chain count: three predicted chains are coloured by pLDDT, not by
    // chain. Without it, two chains colour by chain, while one or none falls back to rainbow. The
    // small-molecule flag appends the sticks line at the end.
    const std::vector<Case> cases{
        {1, false, "the protein", false, {"show the protein as cartoon with shadows", "colour the protein by rainbow"}},
        {3,
         true,
         "the protein",
         true,
         {"show the protein as cartoon with shadows", "colour the protein by pLDDT",
          "show the small molecules as sticks"}},
        {2,
         false,
         "the nucleic acid",
         false,
         {"show the nucleic acid as cartoon with shadows", "colour the nucleic acid by chain"}},
        {0, false, "the protein", false, {"show the protein as cartoon with shadows", "colour the protein by rainbow"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Defaults::scriptLines(c.chains, c.predicted, c.subject, c.small), c.lines);
        // Every opening line is a statement of the language.
        for (const std::string& line : c.lines) EXPECT_NO_THROW(Canon::parse(line)) << line;
    }
}

TEST(Defaults, OpeningLookHoldsBackWhatTheScriptAlreadySays) {
    using Graft = std::map<std::string, std::vector<std::string>>;
    struct Case {
        std::vector<std::string> script;
        std::vector<std::string> emit, kept;
        Graft graft;
    };
    const std::string show = "show the protein as cartoon with shadows", colour = "colour the protein by rainbow";
    // Showing and colouring are held back separately, each by a script line of its own sort on the
    // same subject. A user's "as cartoon" replaces the opening cartoon, but says nothing of
    // shadows, so "with shadows" is grafted onto it; a line that says "without shadows" gets no
    // graft. Subjects match without regard to case. Looking at or selecting something holds
    // nothing back.
    const std::vector<Case> cases{
        {{}, {show, colour}, {}, {}},
        {{"show the protein as cartoon"}, {colour}, {show}, {{"show the protein", {"with shadows"}}}},
        {{"show the protein as sticks without shadows"}, {colour}, {show}, {}},
        {{"colour The Protein by chain"}, {show}, {colour}, {}},
        {{"look at the protein", "select the ligand"}, {show, colour}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.empty() ? "empty" : c.script.front());
        const auto look = Defaults::scriptLines(1, false, "the protein", false, parsed(c.script));
        EXPECT_EQ(Defaults::OpeningLook::texts(look.emit), c.emit);
        EXPECT_EQ(Defaults::OpeningLook::texts(look.kept), c.kept);
        EXPECT_EQ(look.graft, c.graft);
    }
}

// The user's line on atoms stands against the opening look's sticks, however
// the user named them, as long as it draws all of them in another style.
TEST(Defaults, OpeningSticksAreHeldBackWhereTheScriptDrawsThoseAtomsOtherwise) {
    // Subjects as sets of atoms: the small molecules are the ligand, REA.
    const std::map<std::string, std::set<int>> atoms{{"the small molecules", {1, 2}},
                                                     {"the ligand", {1, 2}},
                                                     {"the residues named REA", {1, 2}},
                                                     {"residue 1", {1}},
                                                     {"the protein", {3, 4}}};
    // Answers whether the phrases in by, taken together, reach each atom of subject. A phrase that
    // is missing from the table makes at() throw, so a new script case needs its subject added
    // there first.
    const Defaults::Covers covers = [&](const ObjectPhrase& subject, const std::vector<ObjectPhrase>& by) {
        std::set<int> drawn;
        // merge moves nodes out of its argument, so each set is copied first and the table stays
        // whole for the next call.
        for (const ObjectPhrase& phrase : by) drawn.merge(std::set<int>(atoms.at(phrase.text())));
        // std::includes needs both ranges sorted, which std::set provides.
        return std::includes(drawn.begin(), drawn.end(), atoms.at(subject.text()).begin(),
                             atoms.at(subject.text()).end());
    };
    const std::string show = "show the protein as cartoon with shadows", colour = "colour the protein by rainbow",
                      sticks = "show the small molecules as sticks";
    struct Case {
        std::vector<std::string> script;
        std::vector<std::string> emit, kept;
    };
    // Take "show residue 1 as spheres": it draws atom 1, but the small molecules are atoms 1 and
    // 2, so they are not covered and the sticks are emitted. The ligand and the residues named REA
    // both cover 1 and 2, so spheres on either hold the sticks back.
    const std::vector<Case> cases{
        {{"show the ligand as spheres"}, {show, colour}, {sticks}},
        {{"show the residues named REA as spheres without shadows"}, {show, colour}, {sticks}},
        // Part of them, the same style, or not a drawing style: the sticks stay.
        {{"show residue 1 as spheres"}, {show, colour, sticks}, {}},
        {{"show the ligand as sticks"}, {show, colour, sticks}, {}},
        {{"colour the ligand in red", "show the ligand"}, {show, colour, sticks}, {}},
        // A cartoon is no atomic style, so the protein's cartoon is never held back by it.
        {{"show the protein as spheres"}, {colour, sticks}, {show}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.front());
        const auto look = Defaults::scriptLines(1, false, "the protein", true, parsed(c.script), covers);
        EXPECT_EQ(Defaults::OpeningLook::texts(look.emit), c.emit);
        EXPECT_EQ(Defaults::OpeningLook::texts(look.kept), c.kept);
    }
    // Without a way to tell, only the subject's words count.
    EXPECT_EQ(Defaults::OpeningLook::texts(
                  Defaults::scriptLines(1, false, "the protein", true, parsed({"show the ligand as spheres"})).emit),
              (std::vector<std::string>{show, colour, sticks}));
}

TEST(Appearance, OpeningAppearanceTransparencyAndInapplicableDecorations) {
    // As with the opening lines, prediction comes before the chain count. A single unpredicted
    // chain has no ramp, just a flat grey: lightness 0.8 with zero chroma.
    EXPECT_EQ(Defaults::appearance(3, true).ramp, Ramps::pLDDT());
    EXPECT_EQ(Defaults::appearance(2, false).ramp, Ramps::categorical());
    const Appearance single = Defaults::appearance(1, false);
    EXPECT_EQ(single.colour, OKLab::resolve(0.8f, 0, 0));
    EXPECT_EQ(single.ramp, std::nullopt);
    EXPECT_EQ(single.style, Style::cartoon);
    EXPECT_EQ(single.material, Material::matte);
    EXPECT_EQ(single.lighting, Lighting::threePoint);
    EXPECT_EQ(single.transparency(), 0);

    Appearance glassy = single;
    // Where transparency is given twice the first one counts, so 0.3 is read and 0.7 ignored. With
    // none in the list the result is 0, as checked above.
    glassy.decorations = {Decoration(Decoration::Kind::shadows), Decoration::transparency(0.3f),
                          Decoration::transparency(0.7f)};
    EXPECT_EQ(glassy.transparency(), 0.3f);

    const Appearance surface{.style = Style::surface,
                             .colour = std::nullopt,
                             .ramp = std::nullopt,
                             .material = Material::matte,
                             .lighting = Lighting::threePoint,
                             .decorations = {Decoration(Decoration::Kind::hydrogens), Decoration::probe(1.4f),
                                             Decoration(Decoration::Kind::labels)}};
    // Hydrogens belong to the atomic styles and are reported for a surface. The probe is made for
    // surfaces and labels fit each style, so neither appears.
    EXPECT_EQ(surface.inapplicableDecorations(), std::vector<Decoration>{Decoration(Decoration::Kind::hydrogens)});
}
