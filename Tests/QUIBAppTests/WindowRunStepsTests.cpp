/*
 * Calls the steps a shell window takes for typed statements and checks the script lines, cards and
 * replay records each one leaves. Most tests hand the window a ready-made echo or a parsed
 * statement, so that one step runs without the rest of a submitted line's path; a few use submit
 * or runEcho to cover the whole path. The fixture moves the process into its own work folder,
 * because style sheets are looked up from the working directory. Where a test has several parts,
 * it swaps in freshWindow() so that the script, cards and map of one part cannot colour the next.
 */
#include "ShellFixture.hpp"

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Panels/ContextBar.hpp"

namespace quib::testing {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = QUIB_TEST_FIXTURES;

// A window working in a folder of its own, so style sheets can be laid in
// its "styles" folder.
class WindowSteps : public ShellTest {
protected:
    // The base sets up first, since the folders made here lie under its `folder`.
    void SetUp() override {
        ShellTest::SetUp();
        // The working directory belongs to the whole process, so the old one is kept before the
        // move for TearDown to put back.
        savedWork = fs::current_path();
        fs::create_directories(folder / "work" / "styles");
        fs::current_path(folder / "work");
    }
    // Steps out of the work folder before the base tears down, so that the base's cleanup runs
    // from the original directory.
    void TearDown() override {
        fs::current_path(savedWork);
        ShellTest::TearDown();
    }
    // Writes a one-sheet JSON file whose id, name and file name are all `name`. The text is pasted
    // in without escaping, so neither the name nor the lines may hold a quote or a backslash.
    void sheet(const std::string& name, const std::vector<std::string>& lines) {
        std::string json = R"({"id":")" + name + R"(","name":")" + name + R"(","version":"1","statements":[)";
        // The comma goes before each line but the first, so {"a", "b"} becomes "a","b" and an
        // empty list leaves an empty array.
        for (std::size_t k = 0; k < lines.size(); ++k) json += (k ? ",\"" : "\"") + lines[k] + "\"";
        files::writeAtomically(folder / "work" / "styles" / (name + ".json"), json + "]}");
    }
    // Loads a fixture under the name that statements will use for it. A failed ASSERT here returns
    // from this helper alone, and the calling test runs on.
    void load(const std::string& fixture, const std::string& as) {
        ASSERT_TRUE(view->loadStructure(fixtures / fixture, std::nullopt, as)) << fixture;
        // Drops whatever the load itself wrote, so later card checks see just the step being
        // tested.
        view->cards.reset();
    }
    // Card bodies in card order, without the leading label, such as "Not run: ", that cardTexts()
    // shows.
    std::vector<std::string> noteTexts() const {
        std::vector<std::string> texts;
        for (const auto& card : view->cards) texts.push_back(card.body.text());
        return texts;
    }
    fs::path savedWork;
};

// An echo as if the lines had been typed, with both optional parts left empty. It lets a test
// choose exactly which lines a step sees.
CommandLayer::Echo echoOf(std::vector<std::string> lines) {
    return CommandLayer::Echo{"typed", std::move(lines), std::nullopt, std::nullopt};
}

TEST_F(WindowSteps, AStyleSheetAddsItsStatementsWithoutACardAndABadOneIsRefusedAsMissing) {
    sheet("publication", {"colour the protein in grey", "show the ligand as sticks", "colour the ligand in orange"});
    sheet("hiding", {"hide the water"});
    view->applyStyleSheets(echoOf({"use the publication style"}));
    EXPECT_TRUE(view->cards.empty());
    // The sheet's lines arrive in sheet order. The `use` line is absent because this step adds the
    // sheet's statements alone; a submitted `use` is recorded as well, after them.
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"colour the protein in grey", "show the ligand as sticks",
                                                       "colour the ligand in orange"}));
    // One mutation for each of the three sheet lines, and none for the `use`.
    EXPECT_EQ(view->scene.mutations(), 3);
    EXPECT_EQ(view->contents().scriptStatementCount, 3);

    view = freshWindow();
    // The hiding sheet does exist on disk, but its `hide` statement keeps it from being accepted,
    // so it gets the same wording as a sheet that is not there. The third line is no `use` and
    // gives no card from this step.
    view->applyStyleSheets(echoOf({"use the hiding style", "use the absent style", "show the protein"}));
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Not run: No style sheet called hiding.",
                                                     "Not run: No style sheet called absent."}));
    // A refused sheet adds nothing, and the `show` line in the echo is not run here either.
    EXPECT_TRUE(view->script.cards().empty());
}

// A `use` that finds no sheet says which files it did not read for their
// size or nesting, and costs no more than a look at their sizes.
TEST_F(WindowSteps, AStyleSheetFileTooLargeOrTooDeepIsNamedWhenNoSheetIsFound) {
    // Named as the look-up reached it: from the working directory.
    const fs::path huge = fs::current_path() / "styles" / "huge.json";
    // 50 << 20 is 52,428,800 bytes, reported as 50 MB. The content is nothing but opening
    // brackets, which would also break the depth limit, so the message about size shows that size
    // is judged first.
    files::writeAtomically(huge, std::string(50u << 20, '['));
    view->applyStyleSheets(echoOf({"use the house style"}));
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Not run: No style sheet called house. Not read: " +
                                                     huge.string() +
                                                     " is 50 MB; style sheets are read up to 1 MB."}));
    // The same file again at 1000 bytes: well within the size limit, but nested 1000 deep against
    // the 16 allowed, so now the depth is what gets named.
    files::writeAtomically(huge, std::string(1000, '['));
    view = freshWindow();
    // This time the whole echo is run rather than the one step, and just the first card is
    // checked.
    runEcho({"use the house style"});
    const std::vector<std::string> cards = cardTexts();
    ASSERT_FALSE(cards.empty());
    // Matched from the file name onwards, so the folder in front of it does not matter.
    EXPECT_NE(cards.front().find("huge.json is nested deeper than 16 levels; style sheets are read to a depth of 16."),
              std::string::npos)
        << cards.front();
}

// A sheet line is held back only when the script's last word on that verb and
// subject is that very line: a later change of mind is answered by the sheet.
TEST_F(WindowSteps, ASheetLineTheScriptAlreadySaysLastIsHeldBack) {
    sheet("grey", {"colour the protein in grey", "colour the background in white"});
    view->submit("colour the protein in grey");
    view->submit("colour the background in white");
    view->submit("colour the background in black");
    view->applyStyleSheets(echoOf({"use the grey style"}));
    // The protein line equals the script's last word on the protein, so it is held back. The
    // background was last made black, so the sheet's white is added although white was said
    // earlier: three typed lines and one from the sheet.
    EXPECT_EQ(scriptLines(),
              (std::vector<std::string>{"colour the protein in grey", "colour the background in white",
                                        "colour the background in black", "colour the background in white"}));
    // A line of the script being replayed counts as said before any line is run.
    view = freshWindow();
    // The played line has not run, so the script is still empty, yet the protein line is held back
    // and just the background line is added.
    view->replay.play({Canon::parse("colour the protein in grey")}, {});
    view->applyStyleSheets(echoOf({"use the grey style"}));
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"colour the background in white"}));
}

// A sheet shipped only in the resource folder passes the run's early check
// and is applied, like one in the working folder.
TEST_F(WindowSteps, ASheetShippedWithTheApplicationIsNotRefusedBeforeItIsReached) {
    // A copy, not a reference: resourcesFolder() hands out the setting itself, and a reference
    // would follow the change made on the next line and leave nothing to restore.
    const auto savedResources = ShellView::resourcesFolder();
    ShellView::resourcesFolder() = folder / "resources";
    fs::create_directories(folder / "resources" / "styles");
    files::writeAtomically(
        folder / "resources" / "styles" / "shipped.json",
        R"({"id":"shipped","name":"shipped","version":"1","statements":["colour the protein in grey"]})");
    // Submitted rather than applied directly, because the early check is part of the full run.
    view->submit("use the shipped style");
    // Restored before the checks, since the folder is a setting shared beyond this window.
    ShellView::resourcesFolder() = savedResources;
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Recorded: effects"}));
    EXPECT_EQ(scriptLines(), (std::vector<std::string>{"colour the protein in grey", "use the shipped style"}));
}

TEST_F(WindowSteps, ComparingReportsTheRMSDAndMovesNeither) {
    // Clears the cards first, so that each answer holds the notes of its own comparison alone.
    const auto compare = [&](const std::string& line) {
        view->cards.reset();
        view->runComparison(Canon::parse(line));
        return noteTexts();
    };
    EXPECT_EQ(compare("compare first to second"),
              (std::vector<std::string>{"compare first to second: both must be loaded first"}));
    load("mmcif/1aki.cif", "first");
    EXPECT_EQ(compare("compare first to second"),
              (std::vector<std::string>{"compare first to second: both must be loaded first"}));
    EXPECT_EQ(compare("compare first"), (std::vector<std::string>{"compare first: nothing to compare it with"}));
    load("mmcif/1aki.cif", "second");
    // Both names hold the same file, so the RMSD must come out as zero and all 129 residues pair
    // with themselves.
    EXPECT_EQ(compare("compare first to second"),
              (std::vector<std::string>{"first vs second — RMSD 0.00 Å over 129 residue pairs"}));
    // A zero RMSD cannot show whether anything was moved, so the alignment flag of each structure
    // is checked instead.
    EXPECT_FALSE(view->members.set().structure("first")->isAligned());
    EXPECT_FALSE(view->members.set().structure("second")->isAligned());
}

TEST_F(WindowSteps, SharpeningAMapIsRefusedOnceAndReflectionsAreTransformedAgain) {
    // Each file opened as the map unsharpened, as a load line opens it.
    const auto opened = [this](const fs::path& file) {
        // Zero goes to both the read and the open, so the map starts at sharpenB() 0 while the
        // scene asks for 50.
        view->map.open(MapFile::read(file, MapKind::twoFoFc, 24, 0).map, file, 0);
    };
    // Applied to the scene directly, which leaves it to the test when the sharpening step runs.
    view->scene.apply(Canon::parse("sharpen the map by 50"));
    opened(fixtures / "maps" / "3pqr.ccp4");
    // Run twice on purpose. The refusal leaves sharpenB() at the 50 asked for, and the second run
    // adds no second card.
    view->reapplySharpening();
    view->reapplySharpening();
    EXPECT_EQ(cardTexts(), (std::vector<std::string>{"Not run: `sharpen` needs structure factors. 3pqr.ccp4 is a map, "
                                                     "not reflections, so there is nothing to transform again."}));
    EXPECT_EQ(view->map.sharpenB(), 50.0f);

    view = freshWindow();
    view->scene.apply(Canon::parse("sharpen the map by 50"));
    opened(fixtures / "maps" / "1cbs_map.mtz");
    // Read before the step, so that a new volume shows as a higher generation.
    const std::int64_t before = view->map.generation();
    view->reapplySharpening();
    ASSERT_EQ(view->cards.size(), 1u);
    // rfind with position 0 asks whether the text starts with the prefix; what follows it is left
    // open.
    EXPECT_EQ(view->cards[0].body.text().rfind("Re-transformed at 50 Å²: ", 0), 0u) << view->cards[0].body.text();
    EXPECT_TRUE(view->map.volume());
    EXPECT_GT(view->map.generation(), before);
    EXPECT_EQ(view->map.sharpenB(), 50.0f);

    // The reflections' file gone since it was opened: the map stays as it was.
    view = freshWindow();
    view->scene.apply(Canon::parse("sharpen the map by 50"));
    // A copy, so that it can be deleted after opening without touching the shared fixture.
    fs::copy_file(fixtures / "maps" / "1cbs_map.mtz", folder / "missing.mtz");
    opened(folder / "missing.mtz");
    fs::remove(folder / "missing.mtz");
    view->reapplySharpening();
    ASSERT_EQ(view->cards.size(), 1u);
    EXPECT_EQ(view->cards[0].body.text().rfind("Could not re-transform missing.mtz: ", 0), 0u);
    EXPECT_TRUE(view->map.volume());
    // Unlike the refusal of a plain map above, a failed read leaves the old value in place.
    EXPECT_EQ(view->map.sharpenB(), 0.0f); // the next run tries again
}

TEST_F(WindowSteps, ComputationsNeedAStructureAndEachLineGivesOneNote) {
    view->runComputations(echoOf({"compute the sasa"}));
    EXPECT_TRUE(view->cards.empty());
    load("mmcif/1ubq.cif", "1ubq");
    // The middle line is no `compute`, so three lines give two notes, and the one that cannot be
    // computed still gets its explanation.
    view->runComputations(echoOf({"compute the sasa", "show the protein", "compute the contacts"}));
    EXPECT_EQ(noteTexts(), (std::vector<std::string>{
                               "SASA 4873 Å² over everything · Shrake–Rupley, 1.4 Å probe (water)",
                               "compute the contacts NOT RUN — v1 computes SASA, secondary structure, Ramachandran and "
                               "hydrogens from a `compute` statement; contacts, clashes and hydrogen bonds come from "
                               "`measure`, which freezes its criteria into the script. `the contacts` is none of "
                               "those."}));
}

TEST_F(WindowSteps, ComputingHydrogensCountsThemAndLeavesTheStructureAsRead) {
    load("mmcif/1ubq.cif", "1ubq");
    const std::int64_t atoms = view->shown.structure()->atomCount();
    view->runComputations(echoOf({"compute hydrogens", "compute the sasa"}));
    // 413 + 209 = 622. The SASA after it is the same 4873 as without hydrogens, so the first
    // computation does not feed the second.
    EXPECT_EQ(noteTexts(),
              (std::vector<std::string>{
                  "622 hydrogens over everything · 413 determined by geometry, 209 rotatable at a default torsion · "
                  "computed, NOT added to the structure: the figure and an exported file still have the atoms the "
                  "file came with · riding hydrogens at idealised geometry; rotatable H placed at a staggered "
                  "default, not optimised — no Asn/Gln/His flips and no protonation-state decision",
                  "SASA 4873 Å² over everything · Shrake–Rupley, 1.4 Å probe (water)"}));
    EXPECT_EQ(view->shown.structure()->atomCount(), atoms);
}

TEST_F(WindowSteps, ReResolvingWithNothingFrozenSaysSo) {
    view->reResolve(Canon::parse("re-resolve the pocket"));
    EXPECT_EQ(noteTexts(), (std::vector<std::string>{"Nothing in this script holds a frozen record for the pocket, so "
                                                     "there is nothing to re-resolve."}));
    // The subject is marked as released even though no record was there to release.
    EXPECT_TRUE(view->replay.released().contains("the pocket"));
}

TEST_F(WindowSteps, ReResolvingReleasesEveryRecordOfTheSubject) {
    // Parses a line and attaches the record by hand, so that no structure has to be loaded and
    // resolved.
    auto frozen = [](const std::string& line, const std::string& record) {
        Statement statement = Canon::parse(line);
        statement.bindings = {FreezeBinding("the pocket", record)};
        return statement;
    };
    view->script.append(frozen("show the pocket", "A:1-5"));
    view->script.append(frozen("colour the pocket in red", "A:1-5"));
    view->script.append(Canon::parse("show the protein"));
    ReplayBindings replayed;
    // One replay record for the pocket and one for another subject, which must survive the
    // release.
    replayed.insert_or_assign(Canon::parse("show the pocket"), FreezeBinding("the pocket", "A:1-5"));
    replayed.insert_or_assign(Canon::parse("show the protein"), FreezeBinding("the protein", "A:1-76"));
    view->replay.play({}, std::move(replayed));
    // The rebuild renews records from the assertions it replays; these lines assert nothing.
    view->reResolve(Canon::parse("re-resolve the pocket"));
    // The 2 are the two script lines that carry the pocket's record; the replay's own copy is not
    // a third. The last note is taken because the rebuild may write others before it.
    EXPECT_EQ(noteTexts().back(), "Re-resolved the pocket against the structure as it is now: 0 of 2 record(s) "
                                  "replaced, the rest released rather than guessed at.");
    const auto& cards = view->script.cards();
    EXPECT_TRUE(cards[0].statement.bindings.empty());
    EXPECT_TRUE(cards[1].statement.bindings.empty());
    // Two replay records went in and the protein's is the one left.
    EXPECT_EQ(view->replay.bindings().size(), 1u);
    EXPECT_TRUE(view->replay.bindings().contains("show the protein"));
}

TEST_F(WindowSteps, ARebuildNeitherComparesNorReleasesAgain) {
    load("mmcif/1aki.cif", "first");
    load("mmcif/1aki.cif", "second");
    // Appended without being run, so the rebuild is the first thing that could act on either line.
    view->script.append(Canon::parse("compare first to second"));
    view->script.append(Canon::parse("re-resolve the pocket"));
    view->rebuildFromScript();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(view->cards.empty()) << cardTexts().front();
}

TEST_F(WindowSteps, OnlyTheFirstExportLineIsReported) {
    const std::string opening = "`export` does not write a file by itself. It ";
    const std::string coordinates = opening + "sets the format and what to write; Ctrl+E writes the coordinates.";
    // Each card says only what its own line names.
    const std::string figure = opening + "names no preset, size or format; Ctrl+E writes the figure.";
    const std::string sized = opening + "sets the size; Ctrl+E writes the figure.";
    const std::string preset = opening + "sets the preset and format; Ctrl+E writes the figure.";
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> notes;
    };
    // Each row pairs an echo with its notes. In the third, the later `export as pdb` goes
    // unreported, and the figure wording comes from the bare first line.
    const std::vector<Case> cases = {
        {{"export as pdb", "show the protein"}, {coordinates}},
        {{"export"}, {figure}},
        {{"export", "export as pdb"}, {figure}},
        {{"export at 1200x900"}, {sized}},
        {{"export as a slide as pdf"}, {preset}},
        {{"show the protein"}, {}},
    };
    for (const Case& c : cases) {
        view = freshWindow();
        view->reportUnrunVerbs(echoOf(c.lines));
        EXPECT_EQ(noteTexts(), c.notes) << c.lines.front();
    }
    // Pins the number of runnable verbs, so adding or removing one means changing this line too.
    EXPECT_EQ(ShellView::runnableVerbs().size(), 25u);
}

TEST_F(WindowSteps, TallyCountsInTheUnitTheObjectNames) {
    EXPECT_FALSE(view->tally(Canon::parse("count the chains")));
    load("mmcif/1ubq.cif", "1ubq");
    struct Case {
        std::string line;
        std::optional<std::string> sentence;
    };
    // The chain's 134 residues are 76 of protein and 58 waters, so the waters count towards the
    // chain's total although they make no second chain.
    const std::vector<Case> cases = {
        // One chain, A: its waters are filed under a label chain of their own, which is no chain of the file.
        {"count the chains", "1 chain (134 residues, 660 atoms)"},
        {"count the waters", "58 waters (58 atoms)"},
        {"show the chains", std::nullopt},
    };
    for (const Case& c : cases) {
        view->cards.reset();
        EXPECT_EQ(view->tally(Canon::parse(c.line)), c.sentence) << c.line;
        // The last row follows two that did leave a tally, so it also shows that an old tally is
        // not carried over.
        EXPECT_EQ(view->cards.lastTally().has_value(), c.sentence.has_value()) << c.line;
    }
}

TEST_F(WindowSteps, FrozenResolutionPrefersTheReplayAndFreezesOnlyUnambiguousSubjects) {
    const Statement pocket = Canon::parse("show the pocket");
    const FreezeBinding replayed("the pocket", "A:1-5"), renewed("the pocket", "A:9-12");
    // With no replay record, the annotation's record is the answer.
    view->annotations.record("show the pocket", renewed);
    EXPECT_EQ(view->frozenResolution(pocket), renewed);
    ReplayBindings bindings;
    bindings.insert_or_assign(pocket, replayed);
    view->replay.play({}, std::move(bindings));
    // Both records are now present for the same statement, and the replayed one wins over the
    // renewed one.
    EXPECT_EQ(view->frozenResolution(pocket), replayed);

    view = freshWindow();
    load("mmcif/1cbs.cif", "1cbs");
    // Neither a replay nor an annotation holds a record here, so the pocket is resolved afresh
    // around the ligand REA.
    const auto bound = view->frozenResolution(pocket);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->subject, "the pocket");
    EXPECT_EQ(bound->stamp, "frozen " + AssertedAnnotation::stampToday() + ", protein within 5 Å of REA");
    EXPECT_FALSE(bound->resolution.empty());

    view = freshWindow();
    EXPECT_FALSE(view->frozenResolution(pocket)); // nothing loaded
    load("mmcif/1ubq.cif", "1ubq");
    EXPECT_FALSE(view->frozenResolution(pocket));                           // no ligand
    EXPECT_FALSE(view->frozenResolution(Canon::parse("show the protein"))); // nothing vague
}

TEST_F(WindowSteps, SymmetryMatesAreFrozenWithinTheirOwnRadius) {
    load("mmcif/1ubq.cif", "1ubq");
    // Without a radius the statement falls back to 5 Å; "within 8" overrides it. The expected
    // records come from the expander itself, so it is the radius that is pinned, not the list of
    // mates.
    const auto near = view->frozenResolution(Canon::parse("show the symmetry mates"));
    const auto far = view->frozenResolution(Canon::parse("show the symmetry mates within 8"));
    ASSERT_TRUE(near && far);
    EXPECT_EQ(near->resolution, SymmetryExpander::frozenRecord(*view->shown.structure(), 5.0));
    EXPECT_EQ(far->resolution, SymmetryExpander::frozenRecord(*view->shown.structure(), 8.0));
    // The stamp is the bare date here, without the "frozen" wording and the description that a
    // pocket's stamp carries.
    EXPECT_EQ(near->stamp, AssertedAnnotation::stampToday());
}

TEST_F(WindowSteps, TheLoadedLineCountsSitesAndTheMap) {
    // With nothing loaded, the given name is still passed through and the rest stays empty, zero
    // and false.
    EXPECT_EQ(view->loadedLine("nothing"), (OverlayLine::Loaded{"nothing", "", 0, false}));
    load("mmcif/1ubq.cif", "1ubq");
    view->map.open(MapFile::read(fixtures / "maps" / "3pqr.ccp4", MapKind::twoFoFc, 24, 0).map,
                   fixtures / "maps" / "3pqr.ccp4", 0);
    const OverlayLine::Loaded loaded = view->loadedLine("1ubq");
    // The expected values are taken from the sources the line draws on, so this checks that they
    // reach the line rather than what they are.
    EXPECT_EQ(loaded.provenance, ContextBar::provenance(*view->shown.structure(), std::nullopt));
    EXPECT_EQ(loaded.siteCount, static_cast<std::int64_t>(view->annotations.derivedSites().size()));
    EXPECT_TRUE(loaded.hasMap);
}

TEST_F(WindowSteps, TheLiveProblemOutlastsLaterNotesUntilDismissed) {
    view->cards.note("before the act");
    view->cards.beginAct();
    EXPECT_FALSE(view->cards.liveProblem());
    // The body goes in first and the label second, while LiveProblem below lists the label first.
    view->cards.problem("It broke.", "Not run");
    view->cards.note("a later note");
    EXPECT_EQ(view->cards.liveProblem(), (ShellCards::LiveProblem{"Not run", "It broke."}));
    view->cards.dismissProblem();
    EXPECT_FALSE(view->cards.liveProblem());
}

} // namespace
} // namespace quib::testing
