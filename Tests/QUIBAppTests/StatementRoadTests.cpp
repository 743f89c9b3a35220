/*
 * Follows a statement from typed text or a ready-made echo, through refusals, loads and
 * computations, to the cards, the script, the scene and the recovery copy it leaves behind. A test
 * either submits a line, which compiles and runs it, or uses runEcho to hand the run its lines
 * directly. Structures are often placed in the session by hand, which gives statements atoms to
 * act on without a load line in the script. Cards are kept oldest first, so the expected lists
 * also fix the order in which things are said. The harness tables are static and are filled while
 * a recording is installed.
 */
#include "ShellFixture.hpp"

#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib::testing {
namespace {

using Fields = ShellTest;

TEST_F(Fields, NewWindowStartsAtTheInitialValues) {
    const ShellView& w = *view;
    EXPECT_EQ(w.panels.workspace, Workspace::canvas);
    EXPECT_EQ(w.panels.toolMode, Shell::Tool::select);
    EXPECT_TRUE(w.panels.showScript() && w.panels.showSequence() && w.panels.restoresScript() &&
                w.panels.restoresSequence());
    EXPECT_FALSE(w.panels.focusMode());
    EXPECT_EQ(w.shown.model(), 1);
    EXPECT_EQ(w.sequence.ribbonChain(), "A");
    EXPECT_TRUE(w.script.cards().empty());
    EXPECT_EQ(w.script.locale, ScriptLocale::enGB);
    EXPECT_EQ(w.scene.mutations(), 0);
    EXPECT_EQ(w.scene.scene().revision, 0);
    EXPECT_EQ(w.contents(), SessionContents{});
    EXPECT_EQ(w.shown.revision(), 0);
    // The cache revisions start at -1 while the structure's starts at 0, so a cache that was never
    // filled cannot pass for one that matches the current revision.
    EXPECT_EQ(w.shown.interactionCache().revision, -1);
    EXPECT_EQ(w.shown.interactionCache().ramaRevision, -1);
    EXPECT_EQ(w.shown.interactionCache().ligandRevision, -1);
    EXPECT_EQ(w.annotations.uniprotState().kind, MarginPanels::SourceState::Kind::pending);
    // The window refers to the fixture's bus and holds no copy of its own, so the bus has to
    // outlive the window.
    EXPECT_EQ(&w.requests, bus.get());
    // The or makes this one check for six things: if any of them were already set, the whole
    // expression would be true and the test would fail.
    EXPECT_FALSE(w.utterance.echo() || w.shown.structure() || w.cards.liveAnswer() || w.map.volume() || w.spinAxis());
    EXPECT_EQ(w.map.sharpenB(), 0.0f);
}

using Road = ShellTest;

TEST_F(Road, StepsLeaveTheirCardsInOrderAndTheLinesInTheScript) {
    const InteractionTest::Recording recording;
    // Both lines travel in one echo, so they share one run. The explanation that nothing changed
    // comes before the effects card, and the colour line is still written to the script although
    // there are no atoms for it yet.
    runEcho({"compute the sasa", "colour the protein in red"});
    // A computation with no structure loaded leaves no card.
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{
                               "Data: `colour the protein in red` changed nothing yet: no structure is loaded, so "
                               "there are no atoms for it to act on. It is in the script and takes effect as soon as "
                               "one is there — `load 1ubq`, or File ▸ Open.",
                               "Recorded: effects"}));
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"compute the sasa", "colour the protein in red"}));
    EXPECT_FALSE(view->utterance.echo());
    EXPECT_EQ(view->utterance.text(), "");
    EXPECT_EQ(view->contents().scriptStatementCount, 2);
    EXPECT_EQ(InteractionTest::liveScript, view->scene.scene().script);
    // readCopy first waits for the writer thread, so the comparison does not race with the write.
    // Every script line in the copy ends in a newline, the last one included.
    EXPECT_EQ(readCopy(folder), "compute the sasa\ncolour the protein in red\n");
}

// Each refusal ends the run with one card; what happened before it is the
// fault being looked for, so every case also runs a step with a visible card.
TEST_F(Road, RefusalsEndTheRunWithOneCardAndKeepTheText) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> cards;
    };
    // The full message goes on after this clause, so the case that uses it sits outside the table,
    // where whole cards are compared, and checks the beginning alone.
    const std::string clause = "`colour the protein in red with sparkles` REFUSED: `with sparkles` is neither";
    const std::vector<Case> cases = {
        // Refused from the echo alone: nothing before it runs.
        {{"compute the sasa", "load foo.xyz"},
         {"Not run: `load foo.xyz` REFUSED: QUIB does not read .xyz. It reads .cif, .mmcif, .bcif, .pdb, .ent, maps "
          "as .ccp4, .mrc and .mtz, scripts as .quib, .pml and .cxc, and trajectories as .dcd."}},
        {{"compute the sasa", "use the house style"}, {"Not run: No style sheet called house."}},
        // A colour word the figure could not draw.
        {{"colour the protein in blorb"},
         {"Not run: `colour the protein in blorb` REFUSED: 'blorb' is not a colour QUIB knows. Colours are a hue "
          "(red, orange, yellow, lime, green, teal, cyan, blue, indigo, violet, magenta, pink), optionally with a "
          "step (pale, light, deep, dark), or grey N%, white, black, or a #RRGGBB hex."}},
        {{"show the ligand with blorb carbons"},
         {"Not run: `show the ligand with blorb carbons` REFUSED: 'blorb' is not a colour QUIB knows. Colours are a "
          "hue (red, orange, yellow, lime, green, teal, cyan, blue, indigo, violet, magenta, pink), optionally with "
          "a step (pale, light, deep, dark), or grey N%, white, black, or a #RRGGBB hex."}},
        // Refusals that need the loads come after the computations.
        {{"export as pdb", "sharpen the map by 50"},
         {"Data: `export` does not write a file by itself. It sets the format and what to write; Ctrl+E writes the "
          "coordinates.",
          "Not run: `sharpen the map by 50` NOT APPLIED — no map is loaded. `load refine.mtz as the map` first."}},
        {{"align 1abc to 2xyz"},
         {"Not run: `align 1abc to 2xyz` REFUSED: `1abc` was never loaded, so there is nothing to align. Loaded: ."}},
    };
    for (const Case& c : cases) {
        // Each case gets a new session on the same bus, counter and folder. Cards, script and echo
        // start empty, but a recovery copy written by one case would still be there for the next.
        view = freshWindow();
        runEcho(c.lines, "typed text");
        EXPECT_EQ(cardTexts(), c.cards) << c.lines.back();
        EXPECT_TRUE(view->script.cards().empty()) << c.lines.back();
        // Revision 0 means the scene was never touched: a refused run must not leave the lines
        // before the refusal applied.
        EXPECT_EQ(view->scene.scene().revision, 0) << c.lines.back();
        // After a refusal the echo and the typed text both stay, so the line can be corrected and
        // run again. A run that got under way clears both, even when a load in it then fails.
        EXPECT_TRUE(view->utterance.echo().has_value());
        EXPECT_EQ(view->utterance.text(), "typed text");
        EXPECT_FALSE(copyExists(folder));
    }
    view = freshWindow();
    runEcho({"compute the sasa", "colour the protein in red with sparkles"});
    ASSERT_EQ(view->cards.size(), 1u);
    EXPECT_EQ(view->cards[0].body.text().substr(0, clause.size()), clause);
}

TEST_F(Road, ASaveLineAloneSavesAndIsNotInTheScript) {
    // The session is empty, so the save is turned down with a single card. The line never becomes
    // a script statement, and text and echo stay as they do after a refusal.
    runEcho({"save the session"}, "save the session");
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{
                               "Nothing to save: There is nothing to save yet: the session has no statements in it."}));
    EXPECT_TRUE(view->script.cards().empty());
    EXPECT_EQ(view->utterance.text(), "save the session");
    EXPECT_TRUE(view->utterance.echo().has_value());
}

TEST_F(Road, AnEchoWithNothingToRunSaysSoAndChangesNothing) {
    view->utterance.type("hm");
    // The echo is built by hand with no lines and no reason, so the card has to fall back to the
    // utterance and the general notRunnable.
    view->utterance.compiled(CommandLayer::Echo{"hm", {}, std::nullopt, std::nullopt});
    view->run();
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Not run: hm — notRunnable"}));
    EXPECT_EQ(view->scene.scene().revision, 0);
    EXPECT_EQ(view->utterance.text(), "hm");
}

TEST_F(Road, NotUnderstoodGivesTheLayersCardThenTheParsersReason) {
    const InteractionTest::Recording recording;
    view->submit("frobnicate the widget");
    ASSERT_EQ(view->cards.size(), 2u);
    EXPECT_EQ(view->cards[0].title, "Not understood");
    EXPECT_EQ(view->cards[1].title, "Not understood");
    EXPECT_EQ(view->cards[1].body.text(), "frobnicate the widget — \"frobnicate\" is not one of the 26 verbs.");
    EXPECT_TRUE(view->script.cards().empty());
    // Nothing was compiled, so there is no echo to keep, unlike a refusal at the run stage. The
    // harness still records the utterance as it was typed.
    EXPECT_FALSE(view->utterance.echo());
    EXPECT_EQ(InteractionTest::statements.back(), "frobnicate the widget");
}

TEST_F(Road, TheSameErrorTwiceInARowIsOneCard) {
    view->submit("load foo.xyz");
    view->submit("load foo.xyz");
    EXPECT_EQ(view->cards.size(), 1u);
    // Repeats are recognised by the text alone, so the same words under another title add no card.
    // The comparison reaches back one card: once "something else" is between them, the first text
    // is accepted again, which makes three.
    view->cards.problem(view->cards[0].body.text(), "Another head");
    EXPECT_EQ(view->cards.size(), 1u);
    view->cards.problem("something else", "Not run");
    view->cards.problem(view->cards[0].body.text(), "Not run");
    EXPECT_EQ(view->cards.size(), 3u);
}

TEST_F(Road, AFailedLoadIsWithdrawnAndEndsTheRun) {
    // The five-character id passes the checks made before the run and fails in the load itself.
    // The colour line after it must not run, which shows in the missing effects card and the empty
    // script.
    runEcho({"load 12345", "colour the protein in red"});
    EXPECT_EQ(cardTexts(),
              (std::vector<std::string>{"Not run: 12345: 5 characters: a PDB id has 4, a UniProt accession has 6 or 10",
                                        "Data: `load 12345` did not load, so its line is not in the script."}));
    EXPECT_TRUE(view->script.cards().empty());
    EXPECT_TRUE(view->loadedInThisRun().empty());
    EXPECT_FALSE(view->utterance.echo());
    EXPECT_EQ(view->utterance.text(), "");
}

TEST_F(Road, WithdrawingFindsTheLastLoadOfTheNameInAnyCaseAndQuotes) {
    view->script.append(Canon::parse("load 1abc"));
    view->script.append(Canon::parse("show the water"));
    view->script.append(Canon::parse("load 1abc"));
    // Quotes are stripped and letter case is ignored before comparing. Removing the first match
    // instead of the last would leave the water line ahead of the load, so the order checked next
    // tells the two apart.
    view->withdrawLoad("\"1ABC\"");
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"load 1abc", "show the water"}));
    // A name that no load line carries leaves the script unchanged.
    view->withdrawLoad("2xyz");
    EXPECT_EQ(view->script.cards().size(), 2u);

    // A later line leaning on it by a pronoun keeps it, and says why.
    view = freshWindow();
    view->script.append(Canon::parse("load 1abc"));
    // The pronoun takes its meaning from the load before it. Removing that load would leave this
    // line with nothing to refer to, so withdrawal is refused and the script keeps both lines.
    view->script.append(Canon::parse("colour it blue"));
    view->withdrawLoad("1abc");
    EXPECT_EQ(view->script.cards().size(), 2u);
    ASSERT_EQ(view->cards.size(), 1u);
    EXPECT_EQ(view->cards[0].title, "Not run");
    EXPECT_EQ(view->cards[0].body.text().rfind("`load 1abc` did not load, and its line cannot be removed: ", 0), 0u);
}

TEST_F(Road, CountsAndMutationsBecomeFrozenAnswers) {
    // No structure is loaded, so the tally a count would produce is planted by hand. The run turns
    // it into the live answer, marked frozen, and uses it up, so a later run cannot show the same
    // count again.
    view->cards.keepTally(ShellCards::Tally{"76 residues", "in chain A"});
    runEcho({"count the residues"});
    EXPECT_EQ(view->cards.liveAnswer(), (OverlayLine::Answered{"76 residues", "in chain A", true}));
    EXPECT_FALSE(view->cards.lastTally());

    struct Case {
        std::size_t clashes;
        bool rotated;
        std::string criteria;
    };
    // Clashes that remain take precedence over the rotation: two clashes with rotated set still
    // reports the clashes. The rotation is mentioned when none remain, and the commonest rotamer
    // when there was no rotation either.
    for (const Case& c : std::vector<Case>{{2, true, "2 clash(es) remain"},
                                           {0, true, "rotated to avoid a clash"},
                                           {0, false, "the commonest rotamer"}}) {
        Mutation::Report report;
        report.from = "LYS";
        report.to = "PHE";
        // The answer takes the number from the front of this text and leaves out the chain, so "45
        // of chain A" with LYS and PHE reads "LYS45 → PHE".
        report.residue = "45 of chain A";
        report.rotated = c.rotated;
        report.clashes.resize(c.clashes);
        view->shown.noteMutation(report);
        runEcho({"mutate residue 45 to phe"});
        EXPECT_EQ(view->cards.liveAnswer(), (OverlayLine::Answered{"LYS45 → PHE", c.criteria, true}));
    }
}

TEST_F(Road, SequencePhrasesWriteNoLineAndEndFocusMode) {
    // The script panel hidden before focus mode comes back hidden: the panels return as they were.
    view->panels.toggleScript();
    // Focus mode is entered with the script panel already hidden, so leaving it must bring back
    // that state and not simply open every panel.
    view->panels.toggleFocus();
    view->submit("show the sequence");
    EXPECT_FALSE(view->panels.focusMode());
    EXPECT_FALSE(view->panels.showScript());
    EXPECT_TRUE(view->panels.showSequence());
    EXPECT_TRUE(view->script.cards().empty());
    ASSERT_EQ(view->cards.size(), 1u);
    EXPECT_EQ(view->cards[0].title, "Data");
}

TEST_F(Road, ARelativePanBecomesAnAbsoluteOneOnceTheCameraIsKnown) {
    const InteractionTest::Recording recording;
    // The camera values are still unset, so the direction cannot be turned into a position and no
    // script line results.
    view->submit("pan left");
    EXPECT_TRUE(view->script.cards().empty()) << "before the first frame the phrase itself is compiled";
    // The session reads the camera through the shared counter, so setting the values here stands
    // in for a drawn frame. The target, both axes and the half height together turn "left" into a
    // point, and the script then holds a position that does not depend on where the camera was.
    counter->cameraTarget = FrameCounter::Float3{0, 0, 0};
    counter->cameraRight = FrameCounter::Float3{1, 0, 0};
    counter->cameraUp = FrameCounter::Float3{0, 1, 0};
    counter->cameraHalfHeight = 10.0f;
    view->submit("pan left");
    ASSERT_EQ(view->script.cards().size(), 1u);
    EXPECT_EQ(view->script.cards()[0].statement.verb, Verb::pan);
    EXPECT_EQ(InteractionTest::statements.back().rfind("pan the view to ", 0), 0u);
}

TEST_F(Road, StatementsOfAnEchoCarryTheirReplayedBindings) {
    const FreezeBinding binding(std::string("the ligand"), "A:401", std::string("2024-01-01"));
    ReplayBindings replayed;
    // Bindings are keyed by the parsed statement, not by its text, so the echo's line has to parse
    // to an equal statement for its binding to be found.
    replayed.insert_or_assign(Canon::parse("show the ligand"), binding);
    view->replay.play({}, std::move(replayed));
    // The middle line does not parse and is dropped, so three lines give two statements, and index
    // 1 is the water line, which has no binding.
    auto statements = view->statements({"u", {"show the ligand", "not a statement at all", "hide the water"}, {}, {}});
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0].bindings, std::vector<FreezeBinding>{binding});
    EXPECT_TRUE(statements[1].bindings.empty());
}

// The sample structure placed in the session's fields: counts and empty
// results are answered against it.
TEST_F(Road, AStructureInTheSessionAnswersCountsAndEmptyResults) {
    const InteractionTest::Recording recording;
    // The structure is placed directly instead of through a load, so the script stays empty and
    // the count is noted by hand.
    view->shown.place(StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif"), "1ubq");
    view->structureCounted(1);
    const auto protein = view->atomsAffected(Canon::parse("colour the protein in red"));
    ASSERT_TRUE(protein);
    // The protein is 602 of the file's 660 atoms; the rest must not be counted. A load, or no
    // statement at all, has no atom count, which is different from a count of zero.
    EXPECT_EQ(*protein, 602);
    EXPECT_FALSE(view->atomsAffected(Canon::parse("load 1ubq")));
    EXPECT_FALSE(view->atomsAffected(std::nullopt));

    // Refreshing moves the revision on from 0 and fills the harness tables, which hold one residue
    // entry per atom, hence 660.
    view->refresh(*view->shown.structure());
    EXPECT_EQ(view->shown.revision(), 1);
    EXPECT_EQ(InteractionTest::residueOfAtom.size(), 660u);
    EXPECT_EQ(InteractionTest::residueNumber.front(), 1);

    view->submit("colour the protein red");
    ASSERT_EQ(view->cards.size(), 1u) << "atoms were found, so nothing is explained";
    EXPECT_EQ(view->cards[0].body.effects().at(0).atomsAffected(), 602);

    view->submit("show the ligand as sticks");
    // The earlier card stays, and this line adds an explanation followed by its effects card. The
    // live answer takes the part of the explanation before the colon.
    ASSERT_EQ(view->cards.size(), 3u);
    EXPECT_EQ(view->cards[1].body.text(),
              "`show the ligand as sticks` changed nothing: `the ligand` selects no atoms in 1ubq.");
    EXPECT_EQ(view->cards.liveAnswer()->value, "`show the ligand as sticks` changed nothing");
}

// A line naming the selection, or a pronoun, is counted and explained as it
// acts: on what was selected when it was said, or, with nothing, in words.
TEST_F(Road, TheSelectionAndItAreCountedAndExplainedAsTheyAct) {
    const Structure cbs = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif");
    struct Case {
        std::vector<std::string> before;     // typed one by one
        std::vector<std::string> echo;       // then run as one echo
        std::size_t looked;                  // the line of it looked at
        std::optional<std::int64_t> counted; // that line's count
        std::vector<std::string> notes;      // what the echo's run said besides its card
    };
    const std::string nothing = "'the selection' is what the latest `select` line or the find box chose, and nothing "
                                "is selected. Select something first — `select the ligand` — and `the selection` "
                                "names it from then on.";
    // Residue 87 has 14 atoms, so 14 means the selection was resolved and an empty count means
    // there was none. The fourth case shows that a line which is not a select leaves the selection
    // alone; the last shows that a select earlier in the same echo already counts for the next
    // line.
    const std::vector<Case> cases = {
        {{}, {"look at the selection"}, 0, std::nullopt, {"`look at the selection` changed nothing: " + nothing}},
        {{"select residue 87", "select nothing"},
         {"colour the selection in red"},
         0,
         std::nullopt,
         {"`colour the selection in red` changed nothing: " + nothing}},
        {{"select residue 87"}, {"look at the selection"}, 0, 14, {}},
        {{"select residue 87", "show the ligand"}, {"label the selection"}, 0, 14, {}},
        {{"select residue 87"}, {"colour it in red"}, 0, 14, {}},
        // What was selected when the line was said, not what a later line of the run selects.
        {{"select residue 87"}, {"colour the selection in red", "select nothing"}, 0, 14, {}},
        {{}, {"select residue 87", "look at the selection"}, 1, 14, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.echo[c.looked]);
        view = freshWindow();
        view->shown.place(cbs, "1CBS");
        for (const std::string& line : c.before) view->submit(line);
        // Clears the cards from the setup lines, so the effects and notes gathered below come from
        // the echo's run alone.
        view->cards.reset();
        runEcho(c.echo);
        std::vector<std::string> notes;
        std::optional<std::int64_t> counted;
        for (const auto& card : view->cards) {
            // One effects card covers the whole echo with an entry per line, so the looked-at line
            // is found by its index. The at call throws if the entry is missing, which fails the
            // test instead of reading past the end.
            if (card.body.kind() == CommandLayer::Card::Body::Kind::effects)
                counted = card.body.effects().at(c.looked).atomsAffected();
            else
                notes.push_back(card.body.text());
        }
        EXPECT_EQ(counted, c.counted);
        EXPECT_EQ(notes, c.notes);
    }
}

// A colouring the structure cannot be drawn in is recorded, and says why the
// figure does not show it: it takes away the colours its subject had.
TEST_F(Road, AColouringThatCannotBeDrawnSaysWhy) {
    const Structure cbs = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif");
    struct Case {
        std::vector<std::string> before;
        std::string line;
        std::string note; // the start of what it says, or nothing
    };
    // The two domain cases differ in what came before. With no earlier colouring the line takes
    // nothing away and is said to leave the colours as they were; after a red colouring it
    // displaces that colour, so it is reported as not drawn.
    const std::vector<Case> cases = {
        {{}, "colour the protein by rainbow", ""},
        {{}, "colour the protein by B-factor from 10 to 40", ""},
        {{"colour the protein by rainbow"},
         "colour the protein by nonsense",
         "`colour the protein by nonsense` NOT DRAWN in v1: nonsense is not a colouring QUIB knows. Try: chain, "},
        {{},
         "colour chain A by conservation",
         "`colour chain A by conservation` NOT DRAWN in v1: conservation needs a multiple sequence alignment"},
        {{},
         "colour the protein by domain",
         "`colour the protein by domain` leaves the colours as they were: there are no domain records for 1CBS."},
        {{"colour the protein red"},
         "colour the protein by domain",
         "`colour the protein by domain` NOT DRAWN: there are no domain records for 1CBS."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        view = freshWindow();
        view->shown.place(cbs, "1CBS");
        for (const std::string& line : c.before) view->submit(line);
        view->cards.reset();
        view->submit(c.line);
        // A colouring that cannot be drawn still goes into the script, as its last line.
        EXPECT_EQ(scriptLines().back(), c.line);
        std::vector<std::string> notes;
        // Effects cards are skipped, because every case records its line and what matters here is
        // whether a note was added.
        for (const auto& card : view->cards)
            if (card.body.kind() == CommandLayer::Card::Body::Kind::note) notes.push_back(card.body.text());
        if (c.note.empty()) {
            // The message is evaluated when the check fails, so front is not called on an empty
            // list in the passing case.
            EXPECT_TRUE(notes.empty()) << notes.front();
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_TRUE(notes[0].starts_with(c.note)) << notes[0];
        }
    }
}

// The road says and records the same in a script's session as in a window's:
// the window's parts only follow it, through its hooks.
TEST_F(Road, AScriptSessionRunsTheRoadAsTheWindowDoesWithoutItsParts) {
    const std::string path = (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif").string();
    const std::vector<std::string> lines = {"load \"" + path + "\"",
                                            "hide the sequence",
                                            "show the sequence",
                                            "mutate K48 to R",
                                            "assert residues 10-20 of the protein as \"the loop\"",
                                            "colour the protein by rainbow",
                                            "show the ligand"};
    // Both sessions share the bus and the counter, so any difference in what they say comes from
    // the sessions themselves.
    ScriptSession session(*bus, *counter);
    // Focus mode is set in the window beforehand, so that the sequence line has something to
    // leave; the script session has no panels for it to act on.
    view->panels.toggleFocus();
    for (const std::string& line : lines) {
        session.submit(line);
        view->submit(line);
    }
    // Takes the window as a ScriptSession too, so both are read by the same code: every card's
    // title and body in order, then every script line.
    const auto said = [](const ScriptSession& ran) {
        std::vector<std::string> texts;
        for (const auto& card : ran.cards)
            texts.push_back(
                card.title + ": " +
                (card.body.kind() == CommandLayer::Card::Body::Kind::effects ? "effects" : card.body.text()));
        for (const auto& card : ran.script.cards()) texts.push_back("line: " + card.line());
        return texts;
    };
    EXPECT_EQ(said(session), said(*view));
    EXPECT_EQ(session.scene.scene().figureRevision, view->scene.scene().figureRevision);
    ASSERT_TRUE(session.shown.structure() && view->shown.structure());
    EXPECT_EQ(session.annotations.assertions().size(), 1u);
    EXPECT_EQ(session.shown.revision(), view->shown.revision());
    // The window's parts followed: the ribbon of the adopted structure, with the
    // claim on it, and the sequence panel opened out of focus mode.
    ASSERT_TRUE(view->sequence.ribbon());
    EXPECT_EQ(view->sequence.ribbon().get(),
              ShellView::ribbonFor(*view->shown.structure(), view->annotations.assertions()));
    // The ribbon must differ from one built without assertions; otherwise the equality above could
    // hold even if the claim were never drawn on it.
    EXPECT_NE(view->sequence.ribbon().get(), ShellView::ribbonFor(*view->shown.structure(), {}));
    EXPECT_FALSE(view->panels.focusMode());
    EXPECT_TRUE(view->panels.showSequence());
}

// Loading, running, rebuilding, refreshing and pointing along the ribbon
// reach the harness's tables only while a recording is installed.
TEST_F(Road, WithNoHarnessRecordingTheHarnessTablesStayUntouched) {
    const auto drive = [this] {
        view->submit("load \"" + (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif").string() + "\"");
        // A failed assertion here returns from the lambda alone and not from the test, so the
        // steps below it are skipped while the checks after the call still run.
        ASSERT_TRUE(view->shown.structure() && view->sequence.ribbon());
        view->submit("colour the protein red");
        view->rebuildFromScript();
        view->refresh(*view->shown.structure());
        view->handleRibbon(RibbonGesture::hover({0, 0}));
    };
    struct Tables {
        std::vector<std::string> statements, liveScript;
        std::vector<std::int32_t> residueOfAtom, residueNumber;
        std::string someResidues, polymerSubject, pointedLabel;
        bool operator==(const Tables&) const = default;
    };
    // Returns copies, so a set of tables taken now can be compared after a later drive has had its
    // chance to change the static ones.
    const auto tables = [] {
        return Tables{InteractionTest::statements,    InteractionTest::liveScript,   InteractionTest::residueOfAtom,
                      InteractionTest::residueNumber, InteractionTest::someResidues, InteractionTest::polymerSubject,
                      InteractionTest::pointedLabel};
    };
    // Recognisable values are planted instead of clearing the tables, so that a write which
    // happened to empty a table would also be noticed.
    const Tables planted{{"planted"}, {"planted line"}, {7}, {8}, "planted residues", "planted subject", "planted"};
    const auto plant = [&] {
        InteractionTest::statements = planted.statements;
        InteractionTest::liveScript = planted.liveScript;
        InteractionTest::residueOfAtom = planted.residueOfAtom;
        InteractionTest::residueNumber = planted.residueNumber;
        InteractionTest::someResidues = planted.someResidues;
        InteractionTest::polymerSubject = planted.polymerSubject;
        InteractionTest::pointedLabel = planted.pointedLabel;
    };

    // The tables and the installed observer are static, so a recording left by another test would
    // invalidate the first half; the test stops here if there is one.
    ASSERT_EQ(SessionObserver::current(), nullptr);
    plant();
    drive();
    EXPECT_TRUE(tables() == planted);

    // The same drive with a recording changes every table, and its end uninstalls it.
    SetUp();
    {
        // The block sets the recording's lifetime: it installs itself when constructed and is
        // removed at the closing brace, before the tables are read.
        const InteractionTest::Recording recording;
        EXPECT_EQ(SessionObserver::current(), &recording);
        drive();
    }
    EXPECT_EQ(SessionObserver::current(), nullptr);
    const Tables recorded = tables();
    EXPECT_NE(recorded.statements, planted.statements);
    // Checked before the last drive, which adds lines to the session's script but must not reach
    // the table.
    EXPECT_EQ(recorded.liveScript, view->scene.scene().script);
    EXPECT_EQ(recorded.residueOfAtom.size(), 660u);
    EXPECT_EQ(recorded.residueNumber.front(), 1);
    EXPECT_EQ(recorded.someResidues, "residues 21 and 22 and 23 and 24 and 25 of chain A");
    EXPECT_EQ(recorded.polymerSubject, "the protein");
    EXPECT_EQ(recorded.pointedLabel, view->sequence.pointed()->label);
    // Runs on the same window as the recorded drive, so this also shows that a session which was
    // once recorded stops writing when the recording is gone.
    drive();
    EXPECT_TRUE(tables() == recorded) << "nothing is recorded once the recording ends";
}

} // namespace
} // namespace quib::testing
