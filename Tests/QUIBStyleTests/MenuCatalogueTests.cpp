/*
 * Pins the menu catalogue from several sides, so that a menu command can't change, move or stop
 * parsing unnoticed. A hand-written table is compared position by position with `all`, and the
 * sentences, examples and filled-in templates are put through the real parser. Further tests
 * compare the views of the catalogue with one another: groups, trees, paths and the flat command
 * lists must hold the same commands in a known order. The last tests cover style lists, title
 * casing and shortcut keys, and the equality and hashing that the other comparisons rest on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

using namespace quib;

namespace {

// One expected command as plain literals. `key` uses 0 for no shortcut because a char has no empty
// state. Titles are not unique, as `Cartoon` appears for both the protein and the nucleic acid,
// and neither are sentences, so rows are matched by position and a new menu command needs its row
// at the same place.
struct CommandRow {
    const char* title;
    const char* sentence;
    char key; // 0 for none
    bool shift, option;
};

// Every command of every menu in menu order (Select, Show, Colour, Measure,
// View, Recipes), written out from the menus as the user sees them.
const CommandRow everyCommand[] = {
    {"Select All", "select atoms", 0, false, false},
    {"Select None", "select nothing", 'a', true, false},
    {"Protein", "select the protein", 0, false, false},
    {"Nucleic Acid", "select the nucleic acid", 0, false, false},
    {"Backbone", "select the backbone", 0, false, false},
    {"Sidechains", "select the sidechains", 0, false, false},
    {"Helices", "select the helices", 0, false, false},
    {"Sheets", "select the sheets", 0, false, false},
    {"Loops", "select the loops", 0, false, false},
    {"Ligand", "select the ligand", 0, false, false},
    {"All Ligands", "select the ligands", 0, false, false},
    {"Water", "select water", 0, false, false},
    {"Metals", "select the metals", 0, false, false},
    {"Hydrogens", "select hydrogens", 0, false, false},
    {"Charged", "select the charged residues", 0, false, false},
    {"Acidic", "select the acidic residues", 0, false, false},
    {"Basic", "select the basic residues", 0, false, false},
    {"Polar", "select the polar residues", 0, false, false},
    {"Hydrophobic", "select the hydrophobic residues", 0, false, false},
    {"Aromatic", "select the aromatic residues", 0, false, false},
    {"Disulphides", "select the disulphides", 0, false, false},
    {"Buried", "select the buried residues", 0, false, false},
    {"Exposed", "select the exposed residues", 0, false, false},
    {"Residues within 4 Å of the Ligand", "select residues within 4 Å of the ligand", 0, false, false},
    {"Water within 3.5 Å of the Ligand", "select water within 3.5 Å of the ligand", 0, false, false},
    // Show
    {"Cartoon", "show the protein as cartoon", '1', false, true},
    {"Ribbon", "show the protein as ribbon", '2', false, true},
    {"Sticks", "show the protein as sticks", '3', false, true},
    {"Spheres", "show the protein as spheres", '4', false, true},
    {"Surface", "show the protein as surface", '5', false, true},
    {"Lines", "show the protein as lines", '6', false, true},
    {"Ball and Stick", "show the protein as ball and stick", 0, false, false},
    {"Tube", "show the protein as tube", 0, false, false},
    {"Worm", "show the protein as worm", 0, false, false},
    {"Trace", "show the protein as trace", 0, false, false},
    {"Dots", "show the protein as dots", 0, false, false},
    {"Mesh", "show the protein as mesh", 0, false, false},
    {"Cartoon", "show the nucleic acid as cartoon", 0, false, false},
    {"Ribbon", "show the nucleic acid as ribbon", 0, false, false},
    {"Sticks", "show the nucleic acid as sticks", 0, false, false},
    {"Spheres", "show the nucleic acid as spheres", 0, false, false},
    {"Surface", "show the nucleic acid as surface", 0, false, false},
    {"Lines", "show the nucleic acid as lines", 0, false, false},
    {"Ball and Stick", "show the nucleic acid as ball and stick", 0, false, false},
    {"Tube", "show the nucleic acid as tube", 0, false, false},
    {"Worm", "show the nucleic acid as worm", 0, false, false},
    {"Trace", "show the nucleic acid as trace", 0, false, false},
    {"Dots", "show the nucleic acid as dots", 0, false, false},
    {"Mesh", "show the nucleic acid as mesh", 0, false, false},
    {"Three Point", "show the protein with three point lighting", 0, false, false},
    {"Rim", "show the protein with rim lighting", 0, false, false},
    {"Dramatic", "show the protein with dramatic lighting", 0, false, false},
    {"Flat", "show the protein with flat lighting", 0, false, false},
    {"Ambient Occlusion", "show the protein with ambient occlusion", 0, false, false},
    {"Shadows", "show the protein with shadows", 0, false, false},
    {"No Shadows", "show the protein without shadows", 0, false, false},
    {"Outlines", "show the protein with outlines", 0, false, false},
    {"Hatching", "show the protein with hatching", 0, false, false},
    {"Halftone", "show the protein with halftone", 0, false, false},
    {"Wash", "show the protein with a wash", 0, false, false},
    {"Flat Colour", "show the protein with flat colour", 0, false, false},
    {"Strand Arrows", "show the protein with arrows", 0, false, false},
    {"No Strand Arrows", "show the protein without arrows", 0, false, false},
    {"Filled", "show the nucleic acid with filled bases", 0, false, false},
    {"Blocks", "show the nucleic acid with base blocks", 0, false, false},
    {"Ladder", "show the nucleic acid with a base ladder", 0, false, false},
    {"None", "show the nucleic acid without bases", 0, false, false},
    {"Sticks", "show the ligands as sticks", 0, false, false},
    {"Spheres", "show the ligands as spheres", 0, false, false},
    {"Water as Spheres", "show water as spheres", 0, false, false},
    {"Water", "hide water", 0, false, false},
    {"Ligand", "hide the ligand", 0, false, false},
    {"All Ligands", "hide the ligands", 0, false, false},
    {"Protein", "hide the protein", 0, false, false},
    {"Hydrogens", "hide hydrogens", 0, false, false},
    {"Density", "hide the map", 0, false, false},
    {"Electron Density", "show the map", 0, false, false},
    {"Difference Map", "show the difference map", 0, false, false},
    {"Density around the Ligand", "show the map within 2 Å of the ligand", 0, false, false},
    {"Hide the Density", "hide the map", 0, false, false},
    {"Symmetry Mates", "show the symmetry mates", 0, false, false},
    {"Show Everything", "show atoms", 0, false, false},
    // Colour
    {"Chain", "colour the protein by chain", 0, false, false},
    {"Element", "colour the protein by element", 0, false, false},
    {"Secondary Structure", "colour the protein by secondary structure", 0, false, false},
    {"B-factor", "colour the protein by B-factor", 0, false, false},
    {"N to C Rainbow", "colour the protein by rainbow", 0, false, false},
    {"Domain", "colour the protein by domain", 0, false, false},
    {"Hydrophobicity", "colour the protein by hydrophobicity", 0, false, false},
    {"Charge", "colour the protein by charge", 0, false, false},
    {"Light Grey", "colour the protein light grey", 0, false, false},
    {"Deep Blue", "colour the protein deep blue", 0, false, false},
    {"Orange", "colour the protein orange", 0, false, false},
    {"Teal", "colour the protein teal", 0, false, false},
    {"Yellow", "colour the carbons yellow", 0, false, false},
    {"White", "colour the background white", 0, false, false},
    // Measure
    {"All Interactions", "measure the interactions between the protein and the ligand", 0, false, false},
    {"Hydrogen Bonds", "measure hydrogen bonds between the protein and the ligand", 0, false, false},
    {"Hydrophobic Contacts", "measure hydrophobic contacts between the protein and the ligand", 0, false, false},
    {"Salt Bridges", "measure salt bridges between the protein and the ligand", 0, false, false},
    {"Water Bridges", "measure water bridges between the protein and the ligand", 0, false, false},
    {"π-Stacking", "measure pi-stacking between the protein and the ligand", 0, false, false},
    {"Halogen Bonds", "measure halogen bonds between the protein and the ligand", 0, false, false},
    {"Waters", "count water", 0, false, false},
    {"Chains", "count chains", 0, false, false},
    {"Atoms", "count atoms", 0, false, false},
    // View
    {"Look at Everything", "look at atoms", '0', false, false},
    {"Look at the Ligand", "look at the ligand", '0', true, false},
    // Recipes
    {"Ligand Binding Site (1)", "show the protein as cartoon", 0, false, false},
    {"Ligand Binding Site (2)", "show sidechains touching the ligand as sticks", 0, false, false},
    {"Ligand Binding Site (3)", "look at residues within 5 Å of the ligand", 0, false, false},
    {"Ligand Binding Site (4)", "measure the interactions between the protein and the ligand", 0, false, false},
    {"Density around the Ligand (1)", "show the protein as cartoon", 0, false, false},
    {"Density around the Ligand (2)", "show the ligand as sticks", 0, false, false},
    {"Density around the Ligand (3)", "show the map within 2 Å of the ligand", 0, false, false},
    {"Density around the Ligand (4)", "look at the ligand", 0, false, false},
    {"Difference Density Check (1)", "show the protein as cartoon", 0, false, false},
    {"Difference Density Check (2)", "show the ligand as sticks", 0, false, false},
    {"Difference Density Check (3)", "show the difference map", 0, false, false},
    {"Difference Density Check (4)", "look at the ligand", 0, false, false},
    {"Publication Figure (1)", "use the press style", 0, false, false},
    {"Publication Figure (2)", "show the protein as cartoon", 0, false, false},
    {"Publication Figure (3)", "colour the protein by chain", 0, false, false},
    {"Surface by Chemistry (1)", "show the protein as surface", 0, false, false},
    {"Surface by Chemistry (2)", "colour the protein by chemistry", 0, false, false},
    {"Surface by Chemistry (3)", "look at everything", 0, false, false},
};

// The sentence that fails and why: the parser's own words, or a verb other
// than the one the sentence begins with.
std::optional<std::string> parseFailure(const std::string& sentence) {
    // A returned text means failure and an empty optional success. Grammar errors are turned into
    // text so that the caller can report them and go on to the next sentence; other exceptions
    // pass through.
    try {
        // The verb is copied into a string of its own, since the parsed statement is a temporary
        // that is gone after this line.
        const std::string verb(Canon::parse(sentence).verb.canonical());
        // Parsing alone would let a sentence through that is read under another verb. The added
        // space makes the whole first word count: a verb `show` is not matched by `shown water`,
        // and a verb with nothing after it fails too.
        if (!sentence.starts_with(verb + " ")) return "`" + sentence + "` parses as `" + verb + "`";
        return std::nullopt;
    } catch (const GrammarError& e) {
        return "`" + sentence + "` does not parse: " + e.description();
    }
}

// Order and repeats are kept, so the number of sentences equals the number of commands; `show the
// protein as cartoon`, for one, occurs in several recipes.
std::vector<std::string> sentencesOf(const std::vector<MenuCommand>& commands) {
    std::vector<std::string> out;
    for (const MenuCommand& c : commands) out.push_back(c.sentence);
    return out;
}

} // namespace

TEST(MenuCatalogue, EveryCommandHasItsTitleSentenceAndKeyInMenuOrder) {
    const std::vector<MenuCommand> all = MenuCatalogue::all();
    // 126 is stated apart from the table so that a command dropped from both the menus and the
    // table still shows up. Both checks are fatal because the loop indexes the two lists in step.
    ASSERT_EQ(all.size(), 126u);
    ASSERT_EQ(all.size(), std::size(everyCommand));
    for (std::size_t k = 0; k < all.size(); ++k) {
        const CommandRow& row = everyCommand[k];
        SCOPED_TRACE(std::to_string(k) + " " + row.title);
        // An optional holding the character 0 would not equal an empty one, so 0 has to be
        // translated.
        const std::optional<char> key = row.key ? std::optional<char>(row.key) : std::nullopt;
        EXPECT_EQ(all[k], MenuCommand(row.title, row.sentence, key, row.shift, row.option));
    }
}

TEST(MenuCatalogue, EveryMenuSentenceAndExampleParses) {
    std::vector<std::string> sentences = sentencesOf(MenuCatalogue::all());
    for (const std::string& e : MenuCatalogue::examples()) sentences.push_back(e);
    // 126 menu commands and 22 examples, 148 in total. The count comes first so that an empty list
    // can't pass the loop without a single check.
    ASSERT_EQ(sentences.size(), 126u + 22u);
    // Failures are added without leaving the loop, so one run lists the sentences that don't
    // parse, not just the first.
    for (const std::string& s : sentences)
        if (auto failure = parseFailure(s)) ADD_FAILURE() << *failure;
}

TEST(MenuCatalogue, FillInsBecomeSentencesOnceTheBlankIsFilled) {
    // `templateText` is the sentence with its blank, `filling` a value that makes it complete. The
    // rows follow the order of treeTemplates. That function returns no titles, so the titles are
    // checked separately below.
    struct Row {
        const char* title;
        const char* templateText;
        const char* filling;
    };
    const Row rows[] = {
        {"Residues with B-factor above…", "select residues with B-factor above ____", "60"},
        {"At a Contour of…", "show the map at ____ sigma", "1.5"},
        {"Matte…", "colour the protein in matte ____", "blue"},
        {"Glossy…", "colour the protein in glossy ____", "red"},
        {"Metallic…", "colour the protein in metallic ____", "grey"},
        {"Glass…", "colour the protein in glass ____", "teal"},
        {"Waxy…", "colour the protein in waxy ____", "light orange"},
        {"Clay…", "colour the protein in clay ____", "pink"},
        {"Toon…", "colour the protein in toon ____", "deep green"},
    };
    const std::vector<std::string> templates = MenuCatalogue::treeTemplates();
    ASSERT_EQ(templates.size(), std::size(rows));
    for (std::size_t k = 0; k < templates.size(); ++k) {
        SCOPED_TRACE(rows[k].title);
        EXPECT_EQ(templates[k], rows[k].templateText);
        std::string filled = templates[k];
        // The blank is four underscores and may stand inside the sentence: `show the map at ____
        // sigma` filled with `1.5` gives `show the map at 1.5 sigma`. A template without a blank
        // would make replace throw, as find then returns npos.
        filled.replace(filled.find("____"), 4, rows[k].filling);
        if (auto failure = parseFailure(filled)) ADD_FAILURE() << *failure;
    }
    // Fill-in titles end in the single ellipsis character and appear nowhere as commands or paths.
    std::set<std::string> fillInTitles;
    for (const Row& r : rows) fillInTitles.insert(r.title);
    // A fill-in title among the commands would mean that a sentence with an open blank is offered
    // as complete.
    for (const MenuCommand& c : MenuCatalogue::all()) EXPECT_FALSE(fillInTitles.count(c.title)) << c.title;
    // Searches the whole path, so menu names are covered along with the titles.
    for (const MenuPath& p : MenuCatalogue::paths()) EXPECT_EQ(p.path.find("…"), std::string::npos) << p.path;
}

TEST(MenuCatalogue, TreesAndGroupsKeepTheirNamesOrderAndShapes) {
    std::vector<std::string> names;
    // View is not among the trees; it has its own viewTree, checked at the end of this test.
    for (const MenuTree& t : MenuCatalogue::trees()) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Select", "Show", "Colour", "Measure", "Recipes"}));

    // Takes the top level alone, through a title that submenus, recipes, fill-ins and plain
    // commands have in common. The select tree thus gives 8 titles for its 25 commands.
    auto titles = [](const std::vector<MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const MenuEntry& e : entries) out.push_back(e.title());
        return out;
    };
    EXPECT_EQ(titles(MenuCatalogue::selectTree()),
              (std::vector<std::string>{"Select All", "Select None", "Polymer", "Secondary Structure", "Hetero",
                                        "Chemistry", "Environment", "Residues with B-factor above…"}));
    EXPECT_EQ(titles(MenuCatalogue::showTree()),
              (std::vector<std::string>{"Protein as", "Nucleic Acid as", "Lighting", "Decoration", "Bases",
                                        "Ligands as", "Solvent", "Hide", "Density", "Crystal", "Show Everything"}));
    EXPECT_EQ(titles(MenuCatalogue::colourTree()),
              (std::vector<std::string>{"Material", "Protein by", "Solid", "Carbons", "Background"}));
    EXPECT_EQ(titles(MenuCatalogue::measureTree()),
              (std::vector<std::string>{"Interactions with the Ligand", "Count"}));
    EXPECT_EQ(titles(MenuCatalogue::recipeTree()),
              (std::vector<std::string>{"Ligand Binding Site", "Density around the Ligand", "Difference Density Check",
                                        "Publication Figure", "Surface by Chemistry"}));
    // Recipes keep a kind of their own although they unfold into commands, one for each step.
    for (const MenuEntry& r : MenuCatalogue::recipeTree()) EXPECT_EQ(r.kind(), MenuEntry::Kind::recipe);
    // Entry 0 is `Material`, as the title list above has just checked. Its fill-ins have no
    // finished sentence, so they don't count as commands.
    EXPECT_EQ(MenuCatalogue::colourTree()[0].commands().size(), 0u) << "Material holds only fill-ins";

    const std::vector<std::vector<MenuCommand>> groups = MenuCatalogue::groups();
    // The indexes run Select, Show, Colour, Measure, View, Recipes, and the sizes add up to the
    // 126 of `all`: 25 + 57 + 14 + 10 + 2 + 18. The 18 are recipe steps, 4 + 4 + 4 + 3 + 3, not
    // recipes.
    const std::vector<std::size_t> sizes = {25, 57, 14, 10, 2, 18};
    const std::vector<std::string> firsts = {"select atoms",
                                             "show the protein as cartoon",
                                             "colour the protein by chain",
                                             "measure the interactions between the protein and the ligand",
                                             "look at atoms",
                                             "show the protein as cartoon"};
    ASSERT_EQ(groups.size(), 6u);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].size(), sizes[g]) << g;
        EXPECT_EQ(groups[g].front().sentence, firsts[g]) << g;
    }

    // The trees' commands leave out View and nothing else.
    std::vector<MenuCommand> expected;
    // Index 4 is View. Skipping it leaves 124 commands, which treeCommands has to return in this
    // very order.
    for (std::size_t g : {0, 1, 2, 3, 5}) expected.insert(expected.end(), groups[g].begin(), groups[g].end());
    EXPECT_EQ(MenuCatalogue::treeCommands(), expected);

    std::vector<MenuEntry> wrapped;
    for (const MenuCommand& c : MenuCatalogue::view()) wrapped.push_back(MenuEntry::command(c));
    EXPECT_EQ(MenuCatalogue::viewTree(), wrapped);
}

TEST(MenuCatalogue, PathsNameEveryCommandByItsMenusAndRecipesByNumber) {
    const std::vector<MenuPath> paths = MenuCatalogue::paths();
    EXPECT_EQ(paths.size(), 126u);
    // Gives the first match as a copy, or nothing, so that an unknown path can be told from a
    // wrong command.
    auto find = [&](const std::string& path) -> std::optional<MenuCommand> {
        for (const MenuPath& p : paths)
            if (p.path == path) return p.command;
        return std::nullopt;
    };
    struct Row {
        const char* path;
        const char* title;
        const char* sentence;
    };
    // A path is the menu, the submenu if there is one, and the title, joined by single spaces:
    // Show, Density, Hide the Density. Recipe steps lose their brackets, so the command titled
    // `Ligand Binding Site (1)` is found under `Recipes Ligand Binding Site 1`.
    const Row rows[] = {
        {"Select Select All", "Select All", "select atoms"},
        {"Select Polymer Protein", "Protein", "select the protein"},
        {"Show Protein as Ball and Stick", "Ball and Stick", "show the protein as ball and stick"},
        {"Show Density Hide the Density", "Hide the Density", "hide the map"},
        {"Colour Protein by N to C Rainbow", "N to C Rainbow", "colour the protein by rainbow"},
        {"Measure Count Waters", "Waters", "count water"},
        {"Recipes Ligand Binding Site 1", "Ligand Binding Site (1)", "show the protein as cartoon"},
        {"Recipes Surface by Chemistry 3", "Surface by Chemistry (3)", "look at everything"},
        {"View Look at the Ligand", "Look at the Ligand", "look at the ligand"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const auto c = find(r.path);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->title, r.title);
        EXPECT_EQ(c->sentence, r.sentence);
    }
    // The tree walk and the flat commands agree command for command.
    std::vector<MenuCommand> walked;
    for (const MenuPath& p : paths) walked.push_back(p.command);
    // In the paths View comes last, after Recipes, whereas the groups have it before them. The
    // flat list is therefore put together as 124 tree commands followed by the 2 of View, and not
    // taken from `all`.
    std::vector<MenuCommand> flat = MenuCatalogue::treeCommands();
    for (const MenuCommand& c : MenuCatalogue::view()) flat.push_back(c);
    EXPECT_EQ(walked, flat);
}

TEST(MenuCatalogue, StyleListsTitlesAndKeys) {
    // styleEntries is checked against this order by position further down, and the table of
    // commands shows the styles in the same sequence.
    EXPECT_EQ(MenuCatalogue::styles(),
              (std::vector<std::string>{"cartoon", "ribbon", "sticks", "spheres", "surface", "lines", "ball and stick",
                                        "tube", "worm", "trace", "dots", "mesh"}));
    for (Style s : MenuCatalogue::renderableStyles()) EXPECT_TRUE(s.isRenderable()) << s.rawValue();
    // The digits belong to the first six styles, in list order, and match the Option shortcuts of
    // the protein rows in everyCommand; the other six have none.
    EXPECT_EQ(MenuCatalogue::styleKeys(), (std::map<Style, char>{{Style::cartoon, '1'},
                                                                 {Style::ribbon, '2'},
                                                                 {Style::sticks, '3'},
                                                                 {Style::spheres, '4'},
                                                                 {Style::surface, '5'},
                                                                 {Style::lines, '6'}}));
    EXPECT_EQ(MenuCatalogue::ramps(), (std::vector<std::string>{"by chain", "by B-factor", "by rainbow", "by element",
                                                                "by secondary structure", "by domain"}));

    struct TitleRow {
        const char* word;
        const char* title;
    };
    // The words `and`, `or`, `of` and `as` stay in lower case except at the start, which `as
    // cartoon` shows. Surrounding and repeated spaces collapse, and `émail` needs a first letter
    // longer than one byte in UTF-8 to be capitalised. An empty text stays empty.
    const TitleRow titles[] = {
        {"cartoon", "Cartoon"},
        {"ball and stick", "Ball and Stick"},
        {"and or of as", "And or of as"},
        {"  three   point ", "Three Point"},
        {"as cartoon", "As Cartoon"},
        {"émail", "Émail"},
        {"", ""},
    };
    for (const TitleRow& r : titles) EXPECT_EQ(MenuCatalogue::menuTitle(r.word), r.title) << r.word;

    for (bool withKeys : {false, true}) {
        SCOPED_TRACE(withKeys ? "with keys" : "without keys");
        // The flag decides whether the digits are given out: the protein styles carry them, while
        // the nucleic acid rows of everyCommand have none for the same styles.
        const std::vector<MenuEntry> entries = MenuCatalogue::styleEntries("the ligand", withKeys);
        ASSERT_EQ(entries.size(), 12u);
        std::size_t keyed = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // item() is dereferenced unchecked, so the entries have to be plain commands and not
            // submenus or fill-ins.
            const MenuCommand& c = *entries[k].item();
            EXPECT_EQ(c.sentence, "show the ligand as " + MenuCatalogue::styles()[k]);
            EXPECT_FALSE(c.shift);
            // Option is set exactly where there is a key; a keyless command with a modifier would
            // be a mismatch.
            EXPECT_EQ(c.option, c.key.has_value());
            keyed += c.key.has_value();
        }
        EXPECT_EQ(keyed, withKeys ? 6u : 0u);
    }
}

TEST(MenuCatalogue, CommandsAndEntriesCompareAndHashOverEveryField) {
    const MenuCommand base("Look", "look at atoms", '0', false, false);
    // Six variants of `base`, differing from it in one field apiece: title, sentence, another key,
    // no key, shift, option. A field left out of the comparison would make one of them equal to
    // `base`.
    const MenuCommand differing[] = {
        {"Look!", "look at atoms", '0', false, false}, {"Look", "look at water", '0', false, false},
        {"Look", "look at atoms", '1', false, false},  {"Look", "look at atoms", std::nullopt, false, false},
        {"Look", "look at atoms", '0', true, false},   {"Look", "look at atoms", '0', false, true},
    };
    // Leaving out both modifiers must mean false for them. The set shrinks to one element only if
    // the two are equal and hash alike.
    std::unordered_set<MenuCommand> set = {base, MenuCommand("Look", "look at atoms", '0')};
    EXPECT_EQ(set.size(), 1u);
    for (const MenuCommand& d : differing) {
        EXPECT_NE(base, d);
        set.insert(d);
    }
    // All six must be kept beside `base`, 7 in total. The set settles equal hashes by comparing,
    // so this does not demand distinct hashes.
    EXPECT_EQ(set.size(), 1u + std::size(differing));

    // A recipe and a submenu of the same title and text are different entries.
    const MenuEntry recipe = MenuEntry::recipe("R", {"count atoms"});
    const MenuEntry submenu = MenuEntry::submenu("R", {MenuEntry::command(MenuCommand("R (1)", "count atoms"))});
    EXPECT_EQ(recipe.commands(), submenu.commands());
    EXPECT_NE(recipe, submenu);
    const std::unordered_set<MenuEntry> entries = {recipe, submenu, MenuEntry::fillIn("R", "count ____"),
                                                   MenuEntry::recipe("R", {"count atoms"})};
    // Four entries go in and 3 remain, since the second recipe equals the first. The fill-in stays
    // apart though it has the same title.
    EXPECT_EQ(entries.size(), 3u);
    // Two calls have to give equal trees, nested submenus included.
    EXPECT_EQ(MenuCatalogue::showTree(), MenuCatalogue::showTree());
}
