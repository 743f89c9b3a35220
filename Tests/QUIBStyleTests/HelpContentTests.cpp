/*
 * Checks the contents of the help page, partly derived and partly fixed text. HelpContent::grammar
 * pairs each verb with the first sentence that parses to it, taken from the catalogue or from a
 * list passed in. The catalogue has to equal Help::everySentence, so a new or reordered sentence
 * there can change the rows expected here. Introduction, chat, molecules and panels are constants,
 * pinned mostly by fragments.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBStyle/Script/Help.hpp"
#include "QUIBStyle/Script/HelpContent.hpp"

using namespace quib;

TEST(HelpContent, GrammarGivesEachVerbItsFirstCatalogueSentence) {
    struct Row {
        const char* verb;
        const char* example;
    };
    // Rows are sorted by the verb as it is written, spaces and hyphens included. Each example is
    // the earliest catalogue sentence for its verb, so putting another "show" sentence before
    // "show the protein as cartoon" would change that row.
    const Row expected[] = {
        {"align", "align the mutant to wild type by their CA atoms"},
        {"annotate", "annotate the ligand as the site"},
        {"call", "call that the open state"},
        {"colour", "colour the protein by chain"},
        {"compare", "compare the mutant to wild type by RMSD"},
        {"compute", "compute the average structure over the open frames"},
        {"count", "count water"},
        {"export", "export the figure as png"},
        {"hide", "hide water"},
        {"label", "label the ligand with their names"},
        {"load", "load 1ubq"},
        {"look at", "look at atoms"},
        {"measure", "measure the interactions between the protein and the ligand"},
        {"mutate", "mutate residue 45 of chain A to alanine"},
        {"pan", "pan the view to 1 2 3"},
        {"re-resolve", "re-resolve the open state"},
        {"save", "save the session as yesterday"},
        {"select", "select atoms"},
        {"sharpen", "sharpen the map by 20"},
        {"show", "show the protein as cartoon"},
        {"slice", "slice the map through the ligand"},
        {"spin", "spin about y for 10 seconds"},
        {"turn", "turn the view 90 degrees about y"},
        {"unalign", "unalign the mutant"},
        {"use", "use the press style"},
        {"zoom", "zoom the view to 40 Å"},
    };
    const std::vector<HelpContent::Row> rows = HelpContent::grammar();
    // Fatal, since the loop below uses the same index for rows and expected.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(rows[k], (HelpContent::Row{expected[k].verb, expected[k].example})) << k;
    EXPECT_EQ(HelpContent::catalogue(), Help::everySentence());
}

TEST(HelpContent, AVerbWithoutAParsingSentenceKeepsAnEmptyRow) {
    // An unparsable line is passed over, a later sentence of a verb never
    // replaces the first, and every verb keeps its row.
    const std::vector<HelpContent::Row> rows =
        HelpContent::grammar({"frobnicate water", "show the protein as", "show water", "show atoms", "look at water"});
    // Five sentences go in and 26 rows come out: the number of rows follows the verbs, not the
    // list.
    ASSERT_EQ(rows.size(), 26u);
    // Shows that no verb has two rows, and uses the hash of Row along the way.
    std::unordered_set<HelpContent::Row> distinct(rows.begin(), rows.end());
    EXPECT_EQ(distinct.size(), 26u);
    // "show" has three candidates: "show the protein as" lacks its ending and does not parse,
    // "show water" is the first that does, and "show atoms" comes too late. A verb without a
    // sentence holds nullopt, not an empty string.
    for (const HelpContent::Row& r : rows) {
        SCOPED_TRACE(r.verb);
        if (r.verb == "show")
            EXPECT_EQ(r.example, "show water");
        else if (r.verb == "look at")
            EXPECT_EQ(r.example, "look at water");
        else
            EXPECT_EQ(r.example, std::nullopt);
    }
    // Index 11 falls between "load" and "measure", and index 15 between "pan" and "save".
    EXPECT_EQ(rows[11].verb, "look at") << "sorted by the verb's word, not its case name";
    EXPECT_EQ(rows[15].verb, "re-resolve");
}

TEST(HelpContent, PageTextsAreFixed) {
    // Long texts are checked by their beginning, their end or a phrase inside, so the wording in
    // between can change without breaking the test.
    EXPECT_TRUE(HelpContent::introduction.starts_with("QUIB is driven by plain English sentences, and the script"));
    EXPECT_TRUE(HelpContent::introduction.ends_with("watch it appear in the script."));
    // The SMILES string is matched character by character, so any change to the quoted example
    // shows up here.
    EXPECT_NE(HelpContent::molecules.find("`load smiles CC(=O)Oc1ccccc1C(=O)O` reads aspirin"), std::string::npos);
    EXPECT_TRUE(HelpContent::molecules.ends_with("which name the character it stopped at."));
    for (const char* capitals : {"QUESTIONS", "WHICH"})
        EXPECT_NE(HelpContent::chat.find(capitals), std::string::npos) << capitals;

    const std::vector<HelpContent::Panel> panels = HelpContent::panels();
    // The order matters, because the checks below pick panels by position: 1 is Ramachandran, 3 is
    // Header and 5 is Contacts.
    const char* titles[] = {"Chat", "Ramachandran", "Matrix", "Header", "Ligands", "Contacts"};
    // Stops before panels[5] could be read from a shorter list.
    ASSERT_EQ(panels.size(), std::size(titles));
    for (std::size_t k = 0; k < panels.size(); ++k) EXPECT_EQ(panels[k].title, titles[k]);
    // This panel's text is compared whole, unlike the fragments checked for the two others.
    EXPECT_EQ(panels[3].says, "What the depositors wrote: method, resolution, R-factors, space group, the citation.");
    EXPECT_TRUE(panels[1].says.starts_with("φ/ψ for every residue"));
    EXPECT_NE(panels[1].says.find("NOT MolProbity's smoothed contours"), std::string::npos);
    EXPECT_TRUE(panels[5].says.ends_with("π-stacking and the rest, each naming its residue."));
}
