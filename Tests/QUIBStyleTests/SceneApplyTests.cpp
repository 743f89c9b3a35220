/*
 * Applies grammar statements one after another to a scene and checks the state they leave: styles,
 * colours, map settings, selection, script text and recorded effects. A large table gives typed
 * lines with a check for the fields they should change, and one test runs its rows and tests the
 * bookkeeping common to them. The later tests cover what pronouns and "the selection" stand for,
 * bindings, the static readers, and replay, where a scene's own script text must rebuild an equal
 * scene. Order matters throughout, because a statement is resolved against the scene left by the
 * lines before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

using namespace quib;

namespace {

// Kept as a std::string so that the literals around it can be joined with plus; two bare literals
// could not be.
const std::string A = "\u00c5";

// The atom count defaults to 42, a figure the table test expects to find in each recorded effect.
// Lines go in one at a time, so "it" in a later line can refer to an earlier one.
SceneState applied(const std::vector<std::string>& lines, std::optional<std::int64_t> atoms = 42) {
    SceneState scene;
    for (const std::string& line : lines) scene.apply(Canon::parse(line), ScriptLocale::enGB, atoms);
    return scene;
}

// Goes through the script parser rather than line by line, so binding lines stay attached to the
// statement above them. No atom count is passed, unlike in applied().
SceneState fromScript(std::string_view text) {
    SceneState scene;
    for (const Statement& statement : Script::parse(text).statements()) scene.apply(statement);
    return scene;
}

// Typed lines, the script they leave (empty: the lines as typed), how many
// effects they record, and what else they must leave in the scene.
struct Row {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> script;
    // Can be lower than the number of lines, since some statements change the scene without
    // recording an effect.
    std::size_t effects;
    std::function<void(const SceneState&)> check;
};

const std::vector<Row>& rows() {
    // Built on the first call and kept for the rest of the run, which lets the function hand out a
    // reference.
    static const std::vector<Row> table{
        {"show records style, order and last selection",
         {"show the protein as cartoon"},
         {},
         1,
         [](const SceneState& s) {
             // The revision counts applied lines and so is 1 after the first, while the assertion
             // order numbers subjects from 0.
             EXPECT_EQ(s.revision, 1);
             EXPECT_EQ(s.assertionOrder.at("the protein"), 0);
             EXPECT_EQ(s.styles.at("the protein"), "cartoon");
             EXPECT_FALSE(s.hidden.contains("the protein"));
             EXPECT_EQ(s.effects.at(0), SceneEffect(Verb::show, "show the protein as cartoon", 42));
             EXPECT_EQ(s.lastSelection, "the protein");
         }},
        {"a pronoun resolves to the last selection",
         {"show the protein as cartoon", "colour it red"},
         {"show the protein as cartoon", "colour it in red"},
         2,
         [](const SceneState& s) {
             // The colour is filed under what the pronoun stood for, so it joins the cartoon style
             // on the same key. The assertion order keeps the word as said, with position 1 for
             // the second line.
             EXPECT_EQ(s.colours.at("the protein"), "red");
             EXPECT_FALSE(s.colours.contains("it"));
             EXPECT_EQ(s.assertionOrder.at("it"), 1);
             EXPECT_EQ(s.lastSelection, "the protein");
         }},
        {"a pronoun with nothing selected stays itself",
         {"colour it red"},
         {"colour it in red"},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.colours.at("it"), "red"); }},
        {"the background takes the ground early",
         {"colour the background white"},
         {"colour the background in white"},
         0,
         [](const SceneState& s) {
             // The ground has its own field and must not appear as a subject's colour. The line
             // records no effect, yet the background still becomes the last selection.
             EXPECT_EQ(s.ground, "white");
             EXPECT_EQ(s.lastSelection, "the background");
             EXPECT_TRUE(s.colours.empty());
         }},
        {"show splits a material from its colour",
         {"show the protein as cartoon in waxy deep blue"},
         {},
         1,
         [](const SceneState& s) {
             // One clause feeds three fields: the style word, then "waxy" as the material, and the
             // words left over as the colour.
             EXPECT_EQ(s.styles.at("the protein"), "cartoon");
             EXPECT_EQ(s.materials.at("the protein"), "waxy");
             EXPECT_EQ(s.colours.at("the protein"), "deep blue");
         }},
        {"a scheme replaces the colour and keeps the material",
         {"colour the protein in glossy deep blue", "colour the protein by B-factor"},
         {},
         2,
         [](const SceneState& s) {
             // A plain colour and a scheme exclude each other on a subject, but the material is
             // separate and stays glossy. Colouring by a property also notes that property as the
             // subject's ranking.
             EXPECT_FALSE(s.colours.contains("the protein"));
             EXPECT_EQ(s.materials.at("the protein"), "glossy");
             EXPECT_EQ(s.colourSchemes.at("the protein"), "B-factor");
             EXPECT_FALSE(s.colourRanges.contains("the protein"));
             EXPECT_EQ(s.rankingBy.at("the protein"), "B-factor");
         }},
        {"a reversed range keeps the earlier one",
         {"colour the protein by B-factor from 20 to 80", "colour the protein by B-factor from 80 to 20"},
         {},
         2,
         [](const SceneState& s) {
             // A range from 80 to 20 is not stored, and it does not erase 20 to 80 either. The
             // scheme of the second line still takes effect, so the two have to be handled
             // separately.
             EXPECT_EQ(s.colourRanges.at("the protein"), (ClosedFloatRange{20, 80}));
             EXPECT_EQ(s.colourSchemes.at("the protein"), "B-factor");
         }},
        {"a scheme without a range drops the range",
         {"colour the protein by B-factor from 20 to 80", "colour the protein by B-factor"},
         {},
         2,
         [](const SceneState& s) { EXPECT_FALSE(s.colourRanges.contains("the protein")); }},
        {"a colour clause clears the scheme",
         {"colour the protein by B-factor", "colour the protein in red"},
         {},
         2,
         [](const SceneState& s) {
             // The reverse of the earlier case: naming a colour has to remove the scheme, or the
             // subject would carry both.
             EXPECT_FALSE(s.colourSchemes.contains("the protein"));
             EXPECT_EQ(s.colours.at("the protein"), "red");
         }},
        {"a later without-clause takes back the decoration, and a later with-clause restores it",
         {"show the protein as cartoon with shadows", "show the protein as cartoon without shadows",
          "show the ligand without outlines", "show the ligand with outlines"},
         {},
         4,
         [](const SceneState& s) {
             // The negative form is an entry of its own, "without shadows", rather than just the
             // absence of "shadows". Adding either form must remove the other, in both directions,
             // so that the set never holds the two together.
             EXPECT_FALSE(s.decorations.at("the protein").contains("shadows"));
             EXPECT_TRUE(s.decorations.at("the protein").contains("without shadows"));
             EXPECT_TRUE(s.decorations.at("the ligand").contains("outlines"));
             EXPECT_FALSE(s.decorations.at("the ligand").contains("without outlines"));
         }},
        {"carving keeps the decoration and its radius",
         {"show the map with 4 " + A + " carve around the pocket"},
         {},
         1,
         [](const SceneState& s) {
             // The clause is kept twice: as decoration text in the words of the script, and as a
             // parsed radius and subject.
             EXPECT_TRUE(s.decorations.at("the map").contains("4 " + A + " carve around the pocket"));
             EXPECT_EQ(s.carve.at("the map"), (CarveSetting{4, "the pocket"}));
         }},
        {"a decimal carve radius reaches the scene",
         {"show the map with 3.5 " + A + " carve around the ligand"},
         {},
         1,
         [](const SceneState& s) {
             EXPECT_EQ(s.carve.at("the map"), (CarveSetting{3.5f, "the ligand"}));
         }},
        {"a decimal probe is a decoration",
         {"show the surface with a 1.2 " + A + " probe"},
         {},
         1,
         [](const SceneState& s) { EXPECT_TRUE(s.decorations.at("the surface").contains("a 1.2 " + A + " probe")); }},
        {"carbons take the first with-clause's colour",
         {"show the ligand with teal carbons"},
         {},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.carbonColour.at("the ligand"), "teal"); }},
        {"transparency is a clamped fraction",
         {"show the protein as surface, 50% transparent", "show the ligand, 250% transparent",
          "show the water, 0% transparent"},
         {},
         3,
         [](const SceneState& s) {
             // The percentage is divided by 100 and held to at most 1, so 250% becomes 1.0. A
             // stated 0% is stored as 0, which at() would not find if the entry were left out.
             EXPECT_EQ(s.transparency.at("the protein"), 0.5f);
             EXPECT_EQ(s.transparency.at("the ligand"), 1.0f);
             EXPECT_EQ(s.transparency.at("the water"), 0.0f);
         }},
        {"a chosen sigma survives a change of map",
         {"show the map at 1.5 sigma", "show the difference map"},
         {},
         2,
         [](const SceneState& s) {
             // The difference map would start at 3 sigma by itself, but a level the user has named
             // carries over when the kind of map changes.
             EXPECT_TRUE(s.mapShown);
             EXPECT_EQ(s.mapKind, MapKind::difference);
             EXPECT_EQ(s.mapSigma, 1.5f);
         }},
        {"a difference map defaults to three sigma",
         {"show the difference map"},
         {},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.mapSigma, 3.0f); }},
        {"the map defaults to one sigma",
         {"show the difference map", "show the map"},
         {},
         2,
         [](const SceneState& s) {
             // No level was named here, so the default follows the kind of map: it goes from 3
             // back to 1 and does not stick at the earlier default.
             EXPECT_EQ(s.mapKind, MapKind::twoFoFc);
             EXPECT_EQ(s.mapSigma, 1.0f);
         }},
        {"the map hides and comes back at its level",
         {"show the map at 2 sigma", "hide the map"},
         {},
         2,
         [](const SceneState& s) {
             // Hiding switches off the flag and leaves the level alone, so the map can return as
             // it was.
             EXPECT_FALSE(s.mapShown);
             EXPECT_EQ(s.mapSigma, 2.0f);
         }},
        {"a within filter on the map is its region, as a carve clause is",
         {"show the map within 2 " + A + " of the residues named RET"},
         {},
         1,
         [](const SceneState& s) {
             // The subject inside the filter is registered as well, even though the statement is
             // about the map.
             EXPECT_EQ(s.mapRegion, (CarveSetting{2, "the residues named RET"}));
             EXPECT_TRUE(s.subjects.contains("the residues named RET"));
         }},
        {"the map's region holds through later lines that give none, and the latest one wins",
         {"show the map with 4 " + A + " carve around the pocket", "show the map within 2 " + A + " of the ligand",
          "show the map at 1.5 sigma", "hide the map", "show the map"},
         {},
         5,
         [](const SceneState& s) {
             // The region goes from 4 around the pocket to 2 around the ligand. The last three
             // lines name no region, and none of them, hiding included, may clear it; the level of
             // 1.5 outlives the hide in the same way.
             EXPECT_EQ(s.mapRegion, (CarveSetting{2, "the ligand"}));
             EXPECT_EQ(s.mapSigma, 1.5f);
         }},
        {"a carve clause after a within filter replaces the region; a within filter elsewhere is none",
         {"show the map within 2 " + A + " of the ligand",
          "show the map with 3 " + A + " carve around the residues named RET",
          "show the sidechains within 6 " + A + " of the ligand"},
         {},
         3,
         [](const SceneState& s) {
             // The carve clause comes after the filter and wins with radius 3. The filter of 6 in
             // the last line belongs to the sidechains and must leave the map's region alone.
             EXPECT_EQ(s.mapRegion, (CarveSetting{3, "the residues named RET"}));
             EXPECT_EQ(s.carve.at("the map"), (CarveSetting{3, "the residues named RET"}));
         }},
        {"a bare within radius carves around the whole model",
         {"show the map within 5 " + A},
         {},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.mapRegion, (CarveSetting{5, ""})); }},
        {"a residue named like the map is no map",
         {"show the residues named MAP"},
         {},
         1,
         [](const SceneState& s) {
             // The word MAP is a residue name here, so spotting the map by searching the text for
             // "map" would fail this row.
             EXPECT_FALSE(s.mapShown);
             EXPECT_FALSE(s.unitCellShown);
         }},
        {"the map named in a head, a filter or a conjunct",
         {"show the map within 5 " + A + " of the ligand", "sharpen the residues named MAP by 20",
          "show the ligand and the difference map"},
         {},
         3,
         [](const SceneState& s) {
             // The map counts as named when it heads the phrase or is one part of a conjunct,
             // which is how the third line switches the kind to difference. The second line
             // sharpens residues that happen to be named MAP, so the map's own B stays 0.
             EXPECT_TRUE(s.mapShown);
             EXPECT_EQ(s.mapKind, MapKind::difference);
             EXPECT_EQ(s.mapSharpenB, 0.0f);
         }},
        {"the unit cell and the plot come and go",
         {"show the unit cell", "show the ramachandran", "hide the unit cell"},
         {},
         3,
         [](const SceneState& s) {
             // The unit cell has a flag of its own but is also listed as hidden like other
             // subjects. Hiding it leaves the plot shown.
             EXPECT_FALSE(s.unitCellShown);
             EXPECT_TRUE(s.ramachandranShown);
             EXPECT_FALSE(s.mapShown);
             EXPECT_TRUE(s.hidden.contains("the unit cell"));
         }},
        {"hiding a style word drops that style everywhere",
         {"show the protein as cartoon", "show the ligand as sticks", "hide the cartoon"},
         {},
         2,
         [](const SceneState& s) {
             // A style word is no subject: the line removes the matching style entries, puts
             // nothing in the hidden set and records no effect, hence two effects for three lines.
             EXPECT_FALSE(s.styles.contains("the protein"));
             EXPECT_EQ(s.styles.at("the ligand"), "sticks");
             EXPECT_TRUE(s.hidden.empty());
         }},
        {"hiding the labels empties both label lists",
         {"label the ligand with their names", "label the ligand", "hide the labels"},
         {},
         2,
         [](const SceneState& s) {
             // Both containers have to be emptied; if one were missed, the names would outlive the
             // labels. The hiding line records no effect.
             EXPECT_TRUE(s.labelled.empty());
             EXPECT_TRUE(s.labelEachResidue.empty());
         }},
        {"hiding a subject records it and showing brings it back",
         {"hide the water", "hide the ligand", "show the ligand"},
         {},
         3,
         [](const SceneState& s) {
             // Showing a subject removes it from the hidden set and leaves the others there, so
             // the water stays hidden.
             EXPECT_TRUE(s.hidden.contains("the water"));
             EXPECT_FALSE(s.hidden.contains("the ligand"));
         }},
        {"labels list repeats and names label each residue",
         {"label the ligand with their names", "label the ligand"},
         {},
         2,
         [](const SceneState& s) {
             // The list keeps a subject twice when it is labelled twice. The set for labels on
             // single residues is filled by the "names" line and is not cleared by the plain one
             // after it.
             EXPECT_EQ(s.labelled, (std::vector<std::string>{"the ligand", "the ligand"}));
             EXPECT_TRUE(s.labelEachResidue.contains("the ligand"));
         }},
        {"selecting nothing clears the selection",
         {"select the ligand", "select nothing"},
         {},
         2,
         [](const SceneState& s) {
             // The word "nothing" empties the selection but is still remembered as the last thing
             // named, so the two fields part here.
             EXPECT_FALSE(s.selected);
             EXPECT_EQ(s.lastSelection, "nothing");
         }},
        {"select keeps what it selected",
         {"select the ligand"},
         {},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.selected, "the ligand"); }},
        {"the selection stands for what select chose",
         {"select residue 87", "colour the selection red", "label my selection", "show this selection as sticks"},
         {"select residue 87", "colour the selection in red", "label my selection", "show this selection as sticks"},
         4,
         [](const SceneState& s) {
             // "The selection", "my selection" and "this selection" all write under residue 87.
             // Comparing the whole maps also shows that no entry was left under the phrase itself.
             EXPECT_EQ(s.colours, (SceneState::Keyed<std::string>{{"residue 87", "red"}}));
             EXPECT_EQ(s.labelled, std::vector<std::string>{"residue 87"});
             EXPECT_EQ(s.styles, (SceneState::Keyed<std::string>{{"residue 87", "sticks"}}));
             EXPECT_EQ(s.selected, "residue 87");
             EXPECT_EQ(s.lastSelection, "residue 87");
             // The assertion order goes by the words of the line, as it does for pronouns.
             EXPECT_TRUE(s.assertionOrder.contains("the selection"));
         }},
        {"with nothing selected the selection stays itself",
         {"select residue 87", "select nothing", "colour the selection red"},
         {"select residue 87", "select nothing", "colour the selection in red"},
         3,
         [](const SceneState& s) {
             // After "select nothing" there is nothing to resolve to, and residue 87 must not come
             // back; the colour is filed under the phrase as said.
             EXPECT_EQ(s.colours, (SceneState::Keyed<std::string>{{"the selection", "red"}}));
             EXPECT_FALSE(s.selected);
         }},
        {"select it selects what it stood for",
         {"show the ligand", "select it", "colour the selection blue"},
         {"show the ligand", "select it", "colour the selection in blue"},
         3,
         [](const SceneState& s) {
             // The pronoun is resolved before the selection is stored. If "it" were stored
             // instead, the colour in the next line would have nowhere to go.
             EXPECT_EQ(s.selected, "the ligand");
             EXPECT_EQ(s.colours, (SceneState::Keyed<std::string>{{"the ligand", "blue"}}));
         }},
        {"call names the last selection",
         {"show the ligand", "call that the rim"},
         {},
         2,
         [](const SceneState& s) { EXPECT_EQ(s.names.at("the rim"), "the ligand"); }},
        {"call with nothing selected names nothing",
         {"call that the rim"},
         {},
         1,
         [](const SceneState& s) { EXPECT_TRUE(s.names.empty()); }},
        {"symmetry mates default to five angstrom",
         {"show the symmetry mates"},
         {},
         0,
         [](const SceneState& s) { EXPECT_EQ(s.symmetryMateRadius, 5.0); }},
        {"symmetry mates take a within radius",
         {"show the symmetry mates within 8 " + A},
         {},
         0,
         [](const SceneState& s) { EXPECT_EQ(s.symmetryMateRadius, 8.0); }},
        {"symmetry mates take a within-of radius",
         {"show the symmetry mates within 8 " + A + " of the ligand"},
         {},
         0,
         [](const SceneState& s) { EXPECT_EQ(s.symmetryMateRadius, 8.0); }},
        {"hiding the symmetry mates clears the radius",
         {"show the symmetry mates", "hide the symmetry mates"},
         {},
         0,
         [](const SceneState& s) { EXPECT_FALSE(s.symmetryMateRadius); }},
        {"sharpen sets the map's B",
         {"sharpen the map by 20"},
         {},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.mapSharpenB, 20.0f); }},
        {"slice passes through its point",
         {"slice the map through the ligand"},
         {},
         1,
         [](const SceneState& s) { EXPECT_EQ(s.mapSliceThrough, "the ligand"); }},
        {"other verbs only keep their line",
         {"load 1abc", "measure the distance between the ligand and residue 45", "turn the view 90 degrees about y",
          "spin about y for 10 seconds", "count the waters"},
         {"load 1abc", "measure the distance between the ligand and residue 45", "turn the view 90 degrees about y",
          "spin about y for 10 seconds", "count the water"},
         5,
         [](const SceneState& s) {
             // These lines still count as statements and record effects, but they touch no drawing
             // state and name no last selection. The expected script has "count the water" for the
             // typed "count the waters", because the script holds the rendered form.
             EXPECT_TRUE(s.styles.empty() && s.colours.empty() && s.hidden.empty() && s.labelled.empty());
             EXPECT_FALSE(s.lastSelection);
             EXPECT_FALSE(s.mapShown);
             EXPECT_EQ(s.statementCount(), 5);
         }},
    };
    return table;
}

} // namespace

TEST(SceneApply, EachVerbChangesItsOwnFields) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const SceneState scene = applied(row.lines);
        // An empty script column means the lines come back as they were typed.
        EXPECT_EQ(scene.script, row.script.empty() ? row.lines : row.script);
        // The revision goes up for each line, including lines that record no effect.
        EXPECT_EQ(scene.revision, std::int64_t(row.lines.size()));
        // An assert rather than an expect, because a row's check may index into the effects.
        ASSERT_EQ(scene.effects.size(), row.effects);
        for (const SceneEffect& effect : scene.effects) EXPECT_EQ(effect.atomsAffected(), 42);
        row.check(scene);
    }
}

// A line naming the selection or a pronoun acts on what stood for it when it
// was said, whatever was selected after; the text shown stays its own.
TEST(SceneApply, EachStatementActsOnWhatWasSelectedWhenItWasSaid) {
    // The selection changes partway and is then cleared, so resolving against the final scene
    // would give wrong subjects for the earlier lines.
    const SceneState scene =
        applied({"select residue 87", "look at the selection", "mutate the selection to alanine", "select residue 90",
                 "look at my selection", "look at it", "show residue 12", "select nothing", "look at the selection"});
    std::vector<std::string> objects;
    for (const Statement& statement : scene.statementsAsActed()) objects.push_back(statement.object->text());
    // The second and third lines keep residue 87 although 90 is selected later. "It" in the sixth
    // line is residue 90, and the last line follows "select nothing", so its phrase stays as it
    // is.
    EXPECT_EQ(objects, (std::vector<std::string>{"residue 87", "residue 87", "residue 87", "residue 90", "residue 90",
                                                 "residue 90", "residue 12", "nothing", "the selection"}));
    // Read as the grammar reads the subject itself, not as text put in its place.
    const std::vector<Statement> acted = scene.statementsAsActed();
    // The whole parsed object is compared, not just its text, so a substitute that reads the same
    // but was parsed differently fails.
    EXPECT_EQ(acted[1].object, Canon::parse("select residue 87").object);
    EXPECT_EQ(acted[1].render(ScriptLocale::enGB), "look at residue 87");
    // Resolving works on copies: the stored statement still renders in its own words.
    EXPECT_EQ(scene.statements[1].render(ScriptLocale::enGB), "look at the selection");

    // Said now, a line acts on what is selected now, and on the last selection for a pronoun.
    const SceneState later = applied({"select residue 87", "show the ligand"});
    // The two words look in different places: "the selection" means what select chose, residue 87,
    // while "it" means the subject named last, the ligand.
    EXPECT_EQ(later.asActing(Canon::parse("look at the selection")).object->text(), "residue 87");
    EXPECT_EQ(later.asActing(Canon::parse("look at it")).object->text(), "the ligand");
    EXPECT_EQ(later.subjectOf(Canon::parse("look at the protein")), "the protein");
    // On an empty scene there is nothing to substitute, and the statement comes back with its own
    // words.
    EXPECT_EQ(SceneState().asActing(Canon::parse("look at the selection")).object->text(), "the selection");
}

TEST(SceneApply, EarlyPathsReturnAnEffectWithoutACount) {
    // These lines leave apply() early. Each still adds its script line and counts as a statement,
    // but the effect is returned without being recorded.
    for (const char* line : {"show the symmetry mates", "hide the symmetry mates", "hide the labels",
                             "hide all the sticks", "colour the background white", "colour the background by chain"}) {
        SCOPED_TRACE(line);
        SceneState scene;
        // A count of 7 is passed in, so the missing count in the effect comes from the path taken
        // and not from the argument.
        const SceneEffect effect = scene.apply(Canon::parse(line), ScriptLocale::enGB, 7);
        EXPECT_FALSE(effect.atomsAffected());
        EXPECT_TRUE(scene.effects.empty());
        EXPECT_EQ(scene.script.size(), 1u);
        EXPECT_EQ(scene.statementCount(), 1);
    }
}

TEST(SceneApply, BindingsAreWrittenUnderTheLineAndTheFirstFreezes) {
    // Two binding lines follow one statement, the first with a name and the second without.
    const SceneState scene = fromScript("show the pocket as surface\n"
                                        "   -> The Pocket = A:45-52\n"
                                        "   -> B:1-9\n");
    // The script holds three lines while the statement count stays 1, so the two numbers must not
    // be used for one another.
    ASSERT_EQ(scene.script.size(), 3u);
    // The binding is indented again with five spaces where the input had three, and the capitals
    // of its name are kept.
    EXPECT_EQ(scene.script[1], "     -> The Pocket = A:45-52");
    EXPECT_EQ(scene.statementCount(), 1);
    // The key is the statement's own lower-case subject, not "The Pocket". The second binding,
    // B:1-9, is written to the script but does not replace the frozen A:45-52.
    EXPECT_EQ(scene.frozen, (SceneState::Keyed<std::string>{{"the pocket", "A:45-52"}}));
    EXPECT_EQ(scene.effects.size(), 1u);
}

TEST(SceneApply, StaticReaders) {
    // Takes a list of clauses. A known material at the start of the first is split off and the
    // rest is the colour; "waxy" as a second clause is ignored, and a blank clause gives neither
    // part.
    EXPECT_EQ(SceneState::splitMaterial({"waxy deep blue"}), (SceneState::MaterialAndColour{"waxy", "deep blue"}));
    EXPECT_EQ(SceneState::splitMaterial({"light grey", "waxy"}),
              (SceneState::MaterialAndColour{std::nullopt, "light grey"}));
    EXPECT_EQ(SceneState::splitMaterial({"glass"}), (SceneState::MaterialAndColour{"glass", std::nullopt}));
    EXPECT_EQ(SceneState::splitMaterial({"  "}), SceneState::MaterialAndColour{});

    // Case, outer spaces and one leading "the", "all the" or "every" are ignored, and plural forms
    // map to the stored name, so ribbons becomes ribbon while sticks stays sticks. "The all the
    // sticks" has one article too many and is no style.
    const std::vector<std::pair<const char*, std::optional<std::string>>> styles{
        {"the cartoon", "cartoon"},    {"all the sticks", "sticks"},  {"every ribbons", "ribbon"},
        {" The Surfaces ", "surface"}, {"the protein", std::nullopt}, {"the all the sticks", std::nullopt}};
    for (const auto& [text, style] : styles) EXPECT_EQ(SceneState::namesAStyle(text), style) << text;

    // A ground comes from the verb colour applied to the background; show, or another subject,
    // gives none. The words come back whole, with the material still in front of the colour.
    EXPECT_EQ(SceneState::declaredGround(Canon::parse("colour the background waxy deep blue")), "waxy deep blue");
    EXPECT_FALSE(SceneState::declaredGround(Canon::parse("show the background in white")));
    EXPECT_FALSE(SceneState::declaredGround(Canon::parse("colour the protein white")));
    // A radius of 0 counts as no radius.
    EXPECT_FALSE(SceneState::symmetryRadius(Canon::parse("show the symmetry mates within 0 " + A)));
}

// The script alone rebuilds the figure: replaying a scene's own script text
// on an empty scene gives the same scene, and the same text again.
TEST(SceneApply, ReplayingTheScriptRebuildsTheSameScene) {
    // Each entry is a script of several lines that mixes features depending on earlier lines, such
    // as pronouns, hidden styles and labels, a level carried to another map and a binding with a
    // bracketed note.
    const std::vector<std::string> corpus{
        "show the protein as cartoon in waxy deep blue\ncolour it by B-factor from 20 to 80\nhide the cartoon",
        "show the map at 1.5 sigma\nshow the difference map with 3.5 " + A +
            " carve around the ligand\nsharpen the map by 20\nslice the map through the ligand",
        "select the ligand\ncall that the site\nlabel it with their names\nhide the labels\nselect nothing",
        "colour the background white\nshow the symmetry mates within 8 " + A + "\nturn the view 90 degrees about y",
        "show the pocket as surface, 30% transparent\n   -> the pocket = A:45-52 [2026-01-02]\n"
        "show the ligand with teal carbons\nhide the water\nshow the unit cell",
    };
    for (const std::string& text : corpus) {
        SCOPED_TRACE(text);
        const SceneState first = fromScript(text);
        // The first text may be worded differently from what the scene writes, so the comparison
        // is with the written form. Writing it, reading it and writing it again must change
        // nothing.
        const std::string written = first.scriptText(std::nullopt, ScriptLocale::enGB);
        const SceneState replayed = fromScript(written);
        EXPECT_EQ(replayed, first);
        EXPECT_EQ(replayed.scriptText(std::nullopt, ScriptLocale::enGB), written);
        // A snapshot taken midway is untouched by what follows.
        SceneState scene;
        const std::vector<Statement> statements = Script::parse(text).statements();
        scene.apply(statements.front());
        // A plain copy must be independent of the original. If copies shared their containers, the
        // statements applied after this line would show up in the snapshot.
        const SceneState snapshot = scene;
        for (std::size_t k = 1; k < statements.size(); ++k) scene.apply(statements[k]);
        EXPECT_EQ(scene, first);
        EXPECT_EQ(snapshot.revision, 1);
        // One line for the statement plus one for each of its bindings: the last script's first
        // statement has one binding, which makes two.
        EXPECT_EQ(snapshot.script.size(), 1u + statements.front().bindings.size());
    }
}

// Every subject a statement names, as object or inside a clause, is kept as
// `show` reads it, whatever the verb: `show the surface` reads as all atoms
// drawn as a surface, not as the words "the surface".
TEST(SceneApply, SubjectsAreKeptAsShowReadsThem) {
    // The subjects arrive by different routes: as the object of show, as a style word after hide,
    // inside a carve clause and as a pronoun.
    const SceneState scene = applied({"show the surface with a 1.2 " + A + " probe", "hide the cartoon",
                                      "show the map with 4 " + A + " carve around the pocket",
                                      "measure the radius of gyration of the protein", "colour it red"});
    for (const char* text : {"the surface", "the cartoon", "the map", "the pocket"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(scene.subjects.contains(text));
        // The key is the phrase as said, and the value is the object parsed from "show " plus that
        // phrase, whichever verb the line used.
        EXPECT_EQ(scene.subjects.at(text), *Canon::parse(std::string("show ") + text).object);
    }
    // The phrase cannot be read after show, so there is no object to keep for it, and the measure
    // line must leave it out without failing.
    EXPECT_FALSE(Canon::tryParse("show the radius of gyration"));
    EXPECT_FALSE(scene.subjects.contains("the radius of gyration"));
    // A pronoun is kept as said, and so is what it stood for.
    EXPECT_TRUE(scene.subjects.contains("it"));
    EXPECT_TRUE(scene.subjects.contains("the map"));
}
