/*
 * Drives the editable script, a list of cards that each hold a statement, an on/off switch and
 * frozen bindings, through appending, editing, moving, removing, undoing, freezing and saving. A
 * pronoun such as "it" refers to the line before, so removals, moves and undo must not change what
 * it points at. Refused operations are checked against a copy taken beforehand, to show that they
 * leave the workspace as it was. The helpers build workspaces from plain lines and turn them back
 * into lines or identifiers for comparison.
 */
#include "QUIBStyle/Script/ScriptWorkspace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"

namespace quib {
namespace {

using Kind = ScriptWorkspace::ReorderError::Kind;

// A line starting "off " makes a switched-off card.
ScriptWorkspace workspaceOf(const std::vector<std::string>& lines) {
    // A fresh workspace numbers its cards from 0, so in the tests the identifier of a card equals
    // the index of its line here, until something is removed or moved.
    ScriptWorkspace w;
    for (const std::string& line : lines) {
        const bool off = line.starts_with("off ");
        const std::int64_t id = w.append(Canon::parse(off ? line.substr(4) : line));
        if (off) w.setEnabled(id, false);
    }
    return w;
}

// Gives the same "off " form that workspaceOf takes, but in canonical wording: "colour the ligand
// red" comes back as "colour the ligand in red". Expected lists must use that wording.
std::vector<std::string> linesOf(const ScriptWorkspace& w) {
    std::vector<std::string> lines;
    for (const auto& card : w.cards()) lines.push_back((card.enabled ? "" : "off ") + card.line());
    return lines;
}

std::vector<std::int64_t> idsOf(const ScriptWorkspace& w) {
    std::vector<std::int64_t> ids;
    for (const auto& card : w.cards()) ids.push_back(card.id);
    return ids;
}

// Parsing and rendering again gives the wording that cards report, so expectations can be written
// in the shorter form.
std::string canonical(const std::string& line) { return Canon::parse(line).render(); }

// What the session opener does with a saved workspace: a "# off: " line is a
// switched-off card, and the rest is the script reader's.
std::vector<ScriptWorkspace::Card> reread(const std::string& text) {
    std::string uncommented;
    // Holds one flag for each statement line, in file order. Binding lines and the stamp add none,
    // otherwise the flags would slip against the parsed statements below.
    std::vector<bool> enabled;
    for (std::string_view rest = text; !rest.empty();) {
        // On a last line without a newline, find returns npos, which the minimum turns into the
        // remaining length. The second minimum then keeps the skip over the newline from running
        // past the end.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // This test has to come before the general "#" test, or switched-off cards would be taken
        // for comments and lost.
        if (line.starts_with("# off: ")) {
            line.remove_prefix(7);
            // After the seven-character prefix is gone, a switched-off binding still begins with
            // its own indentation. It belongs to the card above and gets no flag.
            if (!line.starts_with(" ")) enabled.push_back(false);
        } else if (!line.starts_with("#") && !line.starts_with(" ")) {
            enabled.push_back(true);
        }
        uncommented += std::string(line) + "\n";
    }
    std::vector<ScriptWorkspace::Card> cards;
    const std::vector<Statement> statements = Script::parse(uncommented).statements();
    // Cards are numbered afresh by position, so identifiers from before saving are not restored
    // and should not be compared.
    for (std::size_t k = 0; k < statements.size(); ++k) cards.emplace_back(std::int64_t(k), statements[k], enabled[k]);
    return cards;
}

template <class F>
ScriptWorkspace::ReorderError refusal(F&& f) {
    try {
        f();
    } catch (const ScriptWorkspace::ReorderError& e) {
        return e;
    }
    ADD_FAILURE() << "no refusal";
    return ScriptWorkspace::ReorderError::noSuchCard(-99);
}

TEST(ScriptWorkspace, IdentifiersAreNeverReused) {
    ScriptWorkspace w;
    for (const char* line : {"load 1abc", "show the protein as cartoon", "colour the ligand red"})
        w.append(Canon::parse(line));
    EXPECT_EQ(idsOf(w), (std::vector<std::int64_t>{0, 1, 2}));
    // Removing the card with the highest identifier is the telling case: a number taken from the
    // remaining cards would give 2 again, but the next one must be 3. The undo below makes the
    // same check, going on to 4.
    w.remove(2);
    EXPECT_EQ(w.append(Canon::parse("show water")), 3);
    ASSERT_TRUE(w.undoLast());
    EXPECT_EQ(w.append(Canon::parse("show water")), 4);
    // Edits, moves and switching off keep a card's identifier.
    w.edit(1, "show the protein as sticks");
    w.move(4, 0);
    w.setEnabled(1, false);
    EXPECT_EQ(idsOf(w), (std::vector<std::int64_t>{4, 0, 1}));
    // The last card is not a camera card, so this appends and takes the next number, 5.
    EXPECT_EQ(w.replaceTrailingCamera(Canon::parse("turn the view 30 degrees")), 5);
}

TEST(ScriptWorkspace, UndoAndRedoSequences) {
    // Steps: "undo", "redo" (append what the last undo returned), "off N"
    // (switch card N off), anything else is appended.
    struct Case {
        std::string name;
        std::vector<std::string> steps;
        std::vector<std::string> cards;
        std::vector<std::string> undone; // what each undo returned, "-" for nothing
    };
    // Undo takes the last enabled card, skipping switched-off ones behind it, and stops when that
    // card is a load. It also gives up when the following card refers back with a pronoun, even if
    // that card is switched off: without "show the ligand", the "it" in "colour it red" would
    // point at the load.
    const Case cases[] = {
        {"nothing to undo", {"undo"}, {}, {"-"}},
        {"a load is never undone", {"load 1abc", "undo", "undo"}, {"load 1abc"}, {"-", "-"}},
        {"undo stops at the load",
         {"load 1abc", "show the protein as cartoon", "colour the ligand red", "undo", "undo", "undo"},
         {"load 1abc"},
         {"colour the ligand in red", "show the protein as cartoon", "-"}},
        {"redo puts the line back",
         {"load 1abc", "show water", "undo", "redo"},
         {"load 1abc", "show water"},
         {"show water"}},
        {"switched-off cards after the last enabled one stay",
         {"load 1abc", "show water", "colour the ligand red", "off 2", "undo"},
         {"load 1abc", "off colour the ligand in red"},
         {"show water"}},
        {"a switched-off load after the last enabled card does not stop undo",
         {"load 1abc", "show water", "load 2xyz", "off 2", "undo", "undo"},
         {"load 1abc", "off load 2xyz"},
         {"show water", "-"}},
        {"undo refused when the next card refers back",
         {"load 1abc", "show the ligand", "colour it red", "off 2", "undo"},
         {"load 1abc", "show the ligand", "off colour it in red"},
         {"-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptWorkspace w;
        std::vector<std::string> undone;
        std::optional<Statement> last;
        for (const std::string& step : c.steps) {
            if (step == "undo") {
                // Read before undoLast, which changes the answer. An undo that returns a statement
                // must have been announced by canUndo, and one that returns nothing must leave the
                // workspace equal to the copy.
                const bool could = w.canUndo();
                const ScriptWorkspace before = w;
                last = w.undoLast();
                undone.push_back(last ? last->render() : "-");
                if (last) {
                    EXPECT_TRUE(could);
                } else {
                    EXPECT_EQ(w, before);
                }
            } else if (step == "redo") {
                ASSERT_TRUE(last);
                w.append(*last);
            } else if (step.starts_with("off ")) {
                // N is a position in the current card list, translated here to the identifier that
                // setEnabled expects.
                w.setEnabled(w.cards()[std::stoul(step.substr(4))].id, false);
            } else {
                w.append(Canon::parse(step));
            }
        }
        EXPECT_EQ(linesOf(w), c.cards);
        EXPECT_EQ(undone, c.undone);
    }
}

TEST(ScriptWorkspace, DependencyOnTheLineBefore) {
    struct Case {
        std::string line;
        std::optional<std::string> pronoun;
    };
    // The pronoun is reported in lower case, so "Them" gives "them". In "call that site" the word
    // belongs to the naming command and does not make the line depend on the one before.
    const Case cases[] = {
        {"colour it red", "it"},
        {"hide those", "those"},
        {"align the protein to that", "that"},
        {"measure the distance between the ligand and Them", "them"},
        {"show the protein as cartoon", std::nullopt},
        {"call that site", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto d = ScriptWorkspace::dependency(Canon::parse(c.line));
        EXPECT_EQ(d, c.pronoun ? ScriptWorkspace::Dependency::dependsOnPrevious(*c.pronoun)
                               : ScriptWorkspace::Dependency::selfContained());
    }
    ScriptWorkspace w = workspaceOf({"show the ligand", "colour it red"});
    EXPECT_EQ(w.dependency(std::int64_t(1)), ScriptWorkspace::Dependency::dependsOnPrevious("it"));
    // Asking about a missing identifier gives no value, whereas the operations that change a card
    // throw.
    EXPECT_EQ(w.dependency(std::int64_t(7)), std::nullopt);
    EXPECT_FALSE(w.isFullyReorderable());
    w.remove(1);
    EXPECT_TRUE(w.isFullyReorderable());
}

TEST(ScriptWorkspace, DeleteKeepsPronounsPointingAtTheirLine) {
    ScriptWorkspace w = workspaceOf({"load 1abc", "show the ligand", "off colour it red", "show water"});
    const ScriptWorkspace before = w;
    // Card 2 is switched off, yet its "it" still blocks the removal, since switching it on later
    // would make it refer to "load 1abc".
    const auto e = refusal([&] { w.remove(1); });
    EXPECT_EQ(e,
              ScriptWorkspace::ReorderError::wouldChangeMeaning(
                  canonical("colour it red"), "it",
                  "name the result first: add `call that <name>` after \"show the ligand\", then refer to it by name"));
    EXPECT_EQ(e.description(), e.remedy());
    EXPECT_EQ(w, before);
    // The last card and a card the next one does not refer to go.
    w.remove(3);
    w.remove(2);
    w.remove(1);
    EXPECT_EQ(linesOf(w), (std::vector<std::string>{"load 1abc"}));
}

TEST(ScriptWorkspace, MovesThatWouldChangeAPronounAreRefused) {
    const std::string ownRemedy =
        "name what it refers to: add `call that <name>` after the line above it, then use the name here";
    const std::string passRemedy =
        "name the result it refers to with `call that <name>` and use the name, then this move is safe";
    struct Case {
        std::string name;
        std::vector<std::string> cards;
        std::size_t from;
        // The target is the index the card will have after the move, and it is clamped to the
        // list: -5 becomes the front and 99 the back.
        std::ptrdiff_t to;
        std::vector<std::size_t> order; // the new order by old position, when allowed
        std::string refusedLine;        // the line named by the refusal, otherwise
        std::string remedy;
    };
    const std::vector<std::string> plain{"load 1abc", "show water", "show the ligand", "colour the protein red"};
    const std::vector<std::string> withThem{"load 1abc", "show the ligand", "hide them", "show water"};
    const std::vector<std::string> withIt{"load 1abc", "show water", "show the ligand", "colour it red"};
    // Passing over a card with a pronoun is refused even where the line before it would stay the
    // same. Moving card 3 of withThem to index 1 would still leave "show the ligand" just above
    // "hide them", but the move is refused. The remedy differs according to whether the moved card
    // itself holds the pronoun or another card does.
    const Case cases[] = {
        {"below the front clamps to the front", plain, 2, -5, {2, 0, 1, 3}, "", ""},
        {"past the end clamps to the back", plain, 1, 99, {0, 2, 3, 1}, "", ""},
        {"up one", plain, 3, 2, {0, 1, 3, 2}, "", ""},
        {"its own place changes nothing, pronoun or not", withThem, 2, 2, {0, 1, 2, 3}, "", ""},
        {"the card that says them cannot move", withThem, 2, 0, {}, "hide them", ownRemedy},
        {"up past a card that says them", withThem, 3, 1, {}, "hide them", passRemedy},
        {"away from the card that refers back to it", withThem, 1, 0, {}, "hide them", passRemedy},
        {"down to just before a card that says it", withIt, 1, 2, {}, "colour it red", passRemedy},
        {"down to the end behind a card that says it", withIt, 0, 3, {}, "colour it red", passRemedy},
        {"up, clear of a card that says it", withIt, 1, 0, {1, 0, 2, 3}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptWorkspace w = workspaceOf(c.cards);
        const ScriptWorkspace before = w;
        // An empty order marks a case that must be refused; the other cases compare the
        // identifiers, which started out equal to the old positions.
        if (c.order.empty()) {
            const auto e = refusal([&] { w.move(std::int64_t(c.from), c.to); });
            EXPECT_EQ(e.kind(), Kind::wouldChangeMeaning);
            EXPECT_EQ(e.line(), canonical(c.refusedLine));
            EXPECT_EQ(e.remedy(), c.remedy);
            EXPECT_EQ(w, before);
        } else {
            w.move(std::int64_t(c.from), c.to);
            std::vector<std::int64_t> expected;
            for (std::size_t k : c.order) expected.push_back(std::int64_t(k));
            EXPECT_EQ(idsOf(w), expected);
        }
    }
}

TEST(ScriptWorkspace, EveryIdentifiedOperationRefusesAMissingCard) {
    ScriptWorkspace w = workspaceOf({"load 1abc"});
    const ScriptWorkspace before = w;
    // Each operation must look up the card before touching anything, so all of them give the same
    // error and the single card stays unchanged.
    const std::vector<std::function<void()>> operations{
        [&] { w.edit(9, "show water"); },
        [&] { w.freeze(9, {}); },
        [&] { w.setEnabled(9, false); },
        [&] { w.remove(9); },
        [&] { w.move(9, 0); },
    };
    for (const auto& operation : operations) {
        const auto e = refusal(operation);
        EXPECT_EQ(e, ScriptWorkspace::ReorderError::noSuchCard(9));
        EXPECT_EQ(e.description(), "No card has the identifier 9.");
    }
    EXPECT_EQ(w, before);
}

TEST(ScriptWorkspace, EditReplacesTheStatementOrKeepsItOnAParseError) {
    ScriptWorkspace w = workspaceOf({"measure hydrogen bonds"});
    w.freeze(0, {FreezeBinding(std::nullopt, "3 bonds", "2026-12-19")});
    // The new text has to parse before the card is touched, so a failed edit keeps the frozen
    // binding. A successful edit drops it, because the result was frozen for the old statement.
    EXPECT_THROW(w.edit(0, "frobnicate the protein"), GrammarError);
    EXPECT_EQ(w.cards()[0].bindings().size(), 1u);
    w.edit(0, "show the protein as cartoon");
    EXPECT_EQ(w.cards()[0].statement, Canon::parse("show the protein as cartoon"));
    EXPECT_TRUE(w.cards()[0].bindings().empty());
}

TEST(ScriptWorkspace, CameraGesturesReplaceTheTrailingCardOfTheirVerb) {
    const std::string turn = "turn the view 30 degrees", newTurn = "turn the view 45 degrees";
    const std::string zoom = "zoom the view to 40 angstroms";
    struct Case {
        std::string name;
        std::vector<std::string> cards;
        std::optional<std::int64_t> id;
        std::vector<std::string> after;
    };
    // The search goes back through the unbroken run of camera cards at the end, so a turn is found
    // behind a zoom and replaced in place, keeping its identifier. Any other card ends the run:
    // the turn ahead of "show water" is left alone and a new card, with identifier 2, is added.
    const Case cases[] = {
        {"in place among trailing camera cards", {"show water", turn, zoom}, 1, {"show water", newTurn, zoom}},
        {"appended after a non-camera card", {turn, "show water"}, 2, {turn, "show water", newTurn}},
        {"appended to an empty script", {}, 0, {newTurn}},
        // The gesture just made must replay, so the card it lands on is switched on.
        {"a switched-off card is switched on", {"show water", "off " + turn}, 1, {"show water", newTurn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptWorkspace w = workspaceOf(c.cards);
        EXPECT_EQ(w.replaceTrailingCamera(Canon::parse(newTurn)), c.id);
        std::vector<std::string> expected;
        for (const std::string& line : c.after) expected.push_back(canonical(line));
        EXPECT_EQ(linesOf(w), expected);
        EXPECT_EQ(w.text().find("# off:"), std::string::npos);
        const std::vector<Statement> active = w.activeStatements();
        EXPECT_NE(std::find(active.begin(), active.end(), Canon::parse(newTurn)), active.end());
    }
    ScriptWorkspace w = workspaceOf({turn});
    // A statement that is not a camera gesture is turned down with no value, and it is not
    // appended either.
    EXPECT_EQ(w.replaceTrailingCamera(Canon::parse("show water")), std::nullopt);
    EXPECT_EQ(w.cards().size(), 1u);
}

TEST(ScriptWorkspace, FreezeAndReleaseRoundTripThroughTheText) {
    ScriptWorkspace w = workspaceOf({"load 1abc", "measure hydrogen bonds", "annotate the ligand as Site One",
                                     "off measure the distance between residue 10 and residue 20"});
    // The middle dots in the value also separate parts of the stamp line, so they check that a
    // binding is read back whole.
    const std::vector<FreezeBinding> bonds{
        FreezeBinding(std::nullopt, "3 bonds \u00B7 D\u00B7\u00B7\u00B7A", "2026-12-19")};
    const std::vector<FreezeBinding> site{FreezeBinding("the pocket", "12 atoms", "2026-12-01"),
                                          FreezeBinding(std::nullopt, "ligand", std::nullopt)};
    w.freeze(1, bonds);
    w.freeze(2, site);
    w.freeze(3, bonds);
    // The third number counts cards with bindings, not bindings: cards 1, 2 and 3 hold four
    // bindings between them, yet it is 3.
    EXPECT_EQ(w.header(), (ScriptWorkspace::Header{4, 1, 3, true}));
    const std::vector<ScriptWorkspace::FrozenEntry> entries = w.everythingFrozen();
    // One entry for each binding, in card order: one from card 1, two from card 2 and one from
    // card 3, which is listed although it is switched off. Index 1 is therefore the first binding
    // of card 2.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1], (ScriptWorkspace::FrozenEntry{canonical("annotate the ligand as Site One"), site[0]}));
    EXPECT_EQ(entries[3].line, canonical("measure the distance between residue 10 and residue 20"));

    // The saved text is a script any reader takes: the switched-off card's
    // bindings are switched off with it, not left dangling under a comment.
    EXPECT_EQ(Script::parse(w.text()).statements().size(), 3u);

    // Saved and read back, every card keeps its statement, switch and bindings.
    const std::vector<ScriptWorkspace::Card> read = reread(w.text());
    // Stops here on a mismatch, as the loop uses one index for both lists.
    ASSERT_EQ(read.size(), w.cards().size());
    for (std::size_t k = 0; k < read.size(); ++k) {
        const auto& card = w.cards()[k];
        SCOPED_TRACE(card.line());
        EXPECT_EQ(read[k].line(), card.line());
        EXPECT_EQ(read[k].enabled, card.enabled);
        ASSERT_EQ(read[k].bindings().size(), card.bindings().size());
        for (std::size_t b = 0; b < card.bindings().size(); ++b)
            EXPECT_EQ(read[k].bindings()[b].render(), card.bindings()[b].render());
    }

    // Release goes by the name a result is known under, ignoring case, and returns the identifiers
    // of the cards it cleared. Card 2 answers to its annotation "Site One" but not to "the
    // ligand", which is merely what it annotates. Card 3 was not named, so one frozen card
    // remains.
    EXPECT_EQ(w.release("SITE ONE"), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(w.release("the ligand"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(w.release("Hydrogen Bonds"), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(w.header(), (ScriptWorkspace::Header{4, 1, 1, true}));
    w.freeze(2, site);
    EXPECT_EQ(w.cards()[2].bindings(), site);
}

TEST(ScriptWorkspace, TextIsTheStampThenEachCardAndItsBindings) {
    EXPECT_EQ(ScriptWorkspace().text(), "# quib 0.1 \u00B7 locale en-GB");
    ScriptWorkspace w(ScriptLocale::enUS, "a planner");
    w.append(Canon::parse("colour the protein grey"));
    // A switched-off card can still be frozen, and its binding then gets the "# off:" prefix as
    // well, ahead of its usual indentation.
    const std::int64_t off = w.append(Canon::parse("colour the ligand red"));
    w.setEnabled(off, false);
    w.freeze(off, {FreezeBinding(std::nullopt, "5 atoms", "2026-12-19")});
    // The locale is applied while the text is written: the cards keep "colour" and "grey", and
    // only the output says "color" and "gray". Lines are joined by newlines with none after the
    // last.
    EXPECT_EQ(w.text(), "# quib 0.1 \u00B7 locale en-US \u00B7 authored with a planner\n"
                        "color the protein in gray\n"
                        "# off: color the ligand in red\n"
                        "# off:      -> 5 atoms [2026-12-19]");
    // Messages and frozen entries stay British whatever the saved spelling.
    EXPECT_EQ(w.cards()[1].line(), "colour the ligand in red");
    EXPECT_EQ(w.activeStatements(), (std::vector<Statement>{Canon::parse("colour the protein grey")}));
}

} // namespace
} // namespace quib
