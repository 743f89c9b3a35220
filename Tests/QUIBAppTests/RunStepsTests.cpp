/*
 * Runs command lines through a window and checks what each leaves behind: notes on cards, script
 * lines, scene lines, measurements, assertions, alignments and mutations. A submitted line is run
 * and kept in the script, and rebuildFromScript replays that script from the start. Several tests
 * therefore append a statement directly and rebuild, which exercises replay without a first run.
 * Statements that carry a frozen record are shown from that record until replay.release lets them
 * resolve again. The tests take the card count before a step and read only the notes added after
 * it.
 */
#include "ShellFixture.hpp"

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

namespace quib::testing {
namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// Adds loading by command line and reading of notes to the shell fixture, so structures come in
// the way a typed line brings them and the load can be replayed too.
class RunSteps : public ShellTest {
protected:
    // Builds a line such as load "<path>" as b, leaving the "as" clause out when no name is given.
    // A failed ASSERT_TRUE returns from this helper only; the calling test runs on.
    void load(const std::string& file, const std::string& as = "") {
        view->submit("load \"" + (fixtures / file).string() + "\"" + (as.empty() ? "" : " as " + as));
        ASSERT_TRUE(view->shown.structure()) << file;
    }
    // Pass the card count taken before a step to get what that step said, or 0 for everything.
    // Effects cards are skipped, so positions in the result are not card positions.
    std::vector<std::string> notesSince(std::size_t first) const {
        std::vector<std::string> texts;
        for (std::size_t k = first; k < view->cards.size(); ++k)
            if (view->cards[k].body.kind() != CommandLayer::Card::Body::Kind::effects)
                texts.push_back(view->cards[k].body.text());
        return texts;
    }
};

TEST_F(RunSteps, MeasurementsAreKeptAnsweredAndFrozenOnReplay) {
    view->submit("measure radius of gyration of the protein");
    EXPECT_TRUE(view->measurements.all().empty()); // nothing loaded: nothing said either
    load("mmcif/1ubq.cif");
    view->submit("measure radius of gyration of the protein");
    ASSERT_EQ(view->measurements.all().size(), 1u);
    // The table counts the measurement made, not the lines typed: the first line measured nothing
    // and has no row.
    EXPECT_EQ(view->contents().tableRowCount, 1);
    ASSERT_TRUE(view->cards.liveAnswer());
    EXPECT_TRUE(view->cards.liveAnswer()->isFrozen);
    // The record has the form "value · criteria", the same form as the handmade "11.7 Å · as
    // before" below.
    EXPECT_EQ(view->cards.liveAnswer()->value + " · " + view->cards.liveAnswer()->criteria,
              view->measurements.all()[0].frozenRecord());

    // A replayed measurement with its record is shown as written, not measured again.
    Statement frozen = Canon::parse("measure radius of gyration of the protein");
    frozen.bindings = {FreezeBinding(std::nullopt, "11.7 Å · as before", "2026-01-01")};
    view->script.append(frozen);
    // Taken before the rebuild, so that the note looked for must come from the replay.
    const std::size_t first = view->cards.size();
    view->rebuildFromScript();
    // The line typed before the load stayed in the script and finds a structure now, which makes
    // two. The frozen statement adds none.
    EXPECT_EQ(view->measurements.all().size(), 2u); // the two earlier, unfrozen lines only
    const std::vector<std::string> notes = notesSince(first);
    EXPECT_NE(std::find(notes.begin(), notes.end(), FrozenRecords::note(frozen)), notes.end());
    EXPECT_EQ(view->contents().tableRowCount, 2);

    // Releasing the subject sets its record aside for the replay, so the third line is measured as
    // well and the count goes from 2 to 3.
    view->replay.release(FrozenRecords::subject(frozen));
    view->rebuildFromScript();
    EXPECT_EQ(view->measurements.all().size(), 3u);
}

TEST_F(RunSteps, AnInteractionMeasurementShowsItsSideChainsInTheSceneOnly) {
    load("mmcif/1cbs.cif");
    const std::size_t lines = view->script.cards().size();
    const std::size_t first = view->cards.size();
    view->submit("measure hydrogen bonds between the protein and the ligand");
    const std::vector<std::string> notes = notesSince(first);
    ASSERT_FALSE(notes.empty());
    // rfind with position 0 can match only at the start, so 0 means the note begins with this
    // prefix.
    EXPECT_EQ(notes.front().rfind("default · show sidechains touching ", 0), 0u) << notes.front();
    EXPECT_EQ(view->script.cards().size(), lines + 1); // the measure line alone
    const auto& sceneScript = view->scene.scene().script;
    EXPECT_TRUE(std::any_of(sceneScript.begin(), sceneScript.end(),
                            [](const std::string& l) { return l.starts_with("show sidechains touching"); }));
    ASSERT_TRUE(view->cards.liveAnswer());
    EXPECT_TRUE(view->cards.liveAnswer()->isFrozen); // the answer is the measurement's, not the implied line's

    // Sidechains an earlier line of the script shows are not shown again (the binding-site recipe's order).
    const auto implied = [&] {
        // The scene script is fetched anew on each call, because the submits between the two
        // counts change it.
        const auto& now = view->scene.scene().script;
        return std::count_if(now.begin(), now.end(),
                             [](const std::string& l) { return l == "show sidechains touching the ligand as sticks"; });
    };
    const auto before = implied();
    view->submit("show sidechains touching the ligand as sticks");
    view->submit("measure the interactions between the protein and the ligand");
    // The typed line accounts for the one added. A second copy implied by the measurement would
    // make it two.
    EXPECT_EQ(implied(), before + 1) << "the line typed, and no implied copy of it";
}

TEST_F(RunSteps, AnnotateSaysWhyNothingWasRecorded) {
    // Both lines run without a load, so each gets its own refusal, in the order typed. The first
    // two cards are these refusals, with nothing ahead of them.
    runEcho({"annotate residue 5 as hinge", "annotate residue 6 as hinge"});
    EXPECT_EQ(view->cards.front().body.text(),
              "`annotate residue 5 as hinge` could not be recorded: no structure is loaded");
    EXPECT_EQ(view->cards.all().at(1).body.text(),
              "`annotate residue 6 as hinge` could not be recorded: no structure is loaded");
}

// The columns of the ribbon that carry an asserted text, by author number.
std::map<std::int64_t, std::string> assertedColumns(const ShellView& view) {
    std::map<std::int64_t, std::string> columns;
    // Without a ribbon the result is empty, which compares the same as a ribbon with no asserted
    // column.
    if (!view.sequence.ribbon()) return columns;
    // Columns without an author number share the key -1, so the last of them would overwrite the
    // others.
    for (const RibbonColumn& column : view.sequence.ribbon()->columns)
        if (column.assertedAs) columns[column.authorNumber.value_or(-1)] = *column.assertedAs;
    return columns;
}

TEST_F(RunSteps, AnAssertionIsKeptWithItsRecordNoteAndRibbonTrackAndNamesNothing) {
    load("mmcif/1cbs.cif");
    std::size_t first = view->cards.size();
    view->submit("annotate residues 1 to 3 as the n terminus");
    ASSERT_EQ(view->annotations.assertions().size(), 1u);
    const AssertedAnnotation& claim = view->annotations.assertions().front();
    EXPECT_EQ(claim.structureID(), view->shown.name().value_or("?"));
    // Each residue is held as chain, author number, component and an optional last part that is
    // empty here. The record below writes the same three as PRO1/A, ASN2/A, PHE3/A.
    EXPECT_EQ(claim.residues(), (std::vector<AssertedResidue>{{"A", 1, "PRO", std::nullopt},
                                                              {"A", 2, "ASN", std::nullopt},
                                                              {"A", 3, "PHE", std::nullopt}}));
    const std::vector<std::string> notes = notesSince(first);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "the n terminus: 3 residue(s)"), notes.end());
    // The script carries the record, so a replay shows the same residues.
    const FreezeBinding record(std::nullopt, "v1 · 3 residue(s): PRO1/A, ASN2/A, PHE3/A",
                               AssertedAnnotation::stampToday());
    EXPECT_EQ(view->script.cards().back().statement.bindings, std::vector<FreezeBinding>{record});
    // Records are keyed by the canonical wording of the statement: "residues 1 to 3" was typed,
    // and the key reads "residues from 1 to 3".
    EXPECT_EQ(view->annotations.records().at("annotate residues from 1 to 3 as the n terminus"), record);
    // Names come from `call`, never from an assertion.
    EXPECT_FALSE(view->scene.scene().names.contains("the n terminus"));
    const std::map<std::int64_t, std::string> terminus = {{1, "the n terminus"}, {2, "the n terminus"},
                                                          {3, "the n terminus"}};
    EXPECT_EQ(assertedColumns(*view), terminus);
    EXPECT_TRUE(view->sequence.ribbon()->availableTracks.contains(RibbonTrack::asserted));
    // A mutation keeps the residues' rows, and so the track.
    view->submit("mutate residue 10 of chain A to alanine");
    EXPECT_EQ(assertedColumns(*view), terminus);

    // A later claim wins the residues both name; the ligand is no ribbon column.
    view->submit("annotate residue 3 as the lid");
    view->submit("annotate the ligand as the site");
    ASSERT_EQ(view->annotations.assertions().size(), 3u);
    // The ligand claim is kept like any other, as residue 200 of chain A, although the ribbon has
    // no column to show it in.
    EXPECT_EQ(view->annotations.assertions().back().residues(),
              (std::vector<AssertedResidue>{{"A", 200, "REA", std::nullopt}}));
    EXPECT_EQ(assertedColumns(*view),
              (std::map<std::int64_t, std::string>{{1, "the n terminus"}, {2, "the n terminus"}, {3, "the lid"}}));

    // Undo rebuilds from the script: the claims left are replayed from their
    // records and stay; the one undone leaves the ribbon with it.
    view->undoLastStatement();
    // These two undos take away the ligand claim and then the lid, so residue 3 goes back to the n
    // terminus.
    view->undoLastStatement();
    EXPECT_EQ(view->annotations.assertions().size(), 1u);
    EXPECT_EQ(assertedColumns(*view), terminus);
    // The third undo takes the mutation, which lies between the claims in the script, and the
    // fourth takes the n terminus claim itself.
    view->undoLastStatement();
    view->undoLastStatement();
    EXPECT_TRUE(view->annotations.assertions().empty());
    EXPECT_TRUE(assertedColumns(*view).empty());
    EXPECT_FALSE(view->sequence.ribbon()->availableTracks.contains(RibbonTrack::asserted));
}

TEST_F(RunSteps, AFrozenAssertionIsRecordedAgainOnlyWhileItsSubjectReadsAsItsRecord) {
    load("mmcif/1cbs.cif");
    struct Case {
        std::string record;
        std::size_t kept;
    };
    // The ligand resolves to REA200/A. The first record says the same and its claim is kept; the
    // second names GLY5/A, so the claim is dropped while its note is still shown.
    for (const Case& c : std::vector<Case>{{"v1 · 1 residue(s): REA200/A", 1}, {"v1 · 1 residue(s): GLY5/A", 0}}) {
        SCOPED_TRACE(c.record);
        // Removes the annotate line left by the previous case, so each replay holds a single
        // claim. The size is tested first because back() on an empty list is undefined. No rebuild
        // is needed here, as one follows below.
        while (view->script.cards().size() > 0 && view->script.cards().back().statement.verb == Verb::annotate)
            view->script.undoLast();
        Statement frozen = Canon::parse("annotate the ligand as the site");
        frozen.bindings = {FreezeBinding(std::nullopt, c.record, "2026-01-01")};
        view->script.append(frozen);
        const std::size_t first = view->cards.size();
        view->rebuildFromScript();
        const std::vector<std::string> notes = notesSince(first);
        EXPECT_NE(std::find(notes.begin(), notes.end(), FrozenRecords::note(frozen)), notes.end());
        EXPECT_EQ(view->annotations.assertions().size(), c.kept);
        EXPECT_TRUE(view->annotations.records().empty()); // the script already carries its record
    }
    // Re-resolved, it is recorded afresh.
    view->replay.release("the site");
    view->rebuildFromScript();
    ASSERT_EQ(view->annotations.assertions().size(), 1u);
    // The script still carries the GLY5/A record of the last case, so this text can only come from
    // resolving the ligand again.
    EXPECT_EQ(view->annotations.records().at("annotate the ligand as the site").resolution,
              "v1 · 1 residue(s): REA200/A");
}

TEST_F(RunSteps, ResiduesWithoutAnAuthorNumberAreCountedAndNeverFrozen) {
    load("mmcif/1cbs.cif");
    // As a file numbered by its label columns alone would read: the first
    // three residues and the ligand have no author number.
    Structure unnumbered = *view->shown.structure();
    for (Residue& residue : unnumbered.residues.mutate())
        if (residue.authSeqID && (*residue.authSeqID <= 3 || residue.compID == "REA")) residue.authSeqID.reset();
    // The edited copy replaces the shown structure under the same name, without passing through
    // the script.
    view->shown.place(unnumbered, view->shown.name());
    struct Case {
        std::string line;
        std::string said;
        std::size_t recorded;
    };
    // A subject whose residues all lack a number is reported just like one that matches nothing.
    // Only the protein, with numbered residues left over, is recorded, and its three others are
    // mentioned in the note.
    const std::vector<Case> cases = {
        {"annotate the ligand as the site", "`the site` resolved to no residues — nothing was recorded", 0},
        {"annotate residue 900 as nowhere", "`nowhere` resolved to no residues — nothing was recorded", 0},
        {"annotate the protein as the fold",
         "the fold: 134 residue(s), 3 with no author number and therefore not frozen", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Claims of earlier cases are dropped, so the count below belongs to this case alone.
        view->annotations.clearAssertions();
        runEcho({c.line});
        const std::vector<std::string> notes = notesSince(0);
        EXPECT_NE(std::find(notes.begin(), notes.end(), c.said), notes.end());
        EXPECT_EQ(view->annotations.assertions().size(), c.recorded);
        EXPECT_EQ(view->annotations.records().size(), c.recorded);
    }
    // Reads the record left by the protein case. That case has to stay last: after either of the
    // others the map is expected to be empty, and begin() could not be dereferenced.
    const std::string& record = view->annotations.records().begin()->second.resolution;
    EXPECT_TRUE(record.starts_with("v1 · 134 residue(s): ")) << record;
    EXPECT_TRUE(record.ends_with("; 3 residue(s) have no author number and were not recorded")) << record;
}

TEST_F(RunSteps, AlignAndUnalignKeepTheirEntryOnceTheLineIsInTheScript) {
    load("mmcif/1ubq.cif", "a");
    load("pdb/1ubq.pdb", "b");
    std::size_t first = view->cards.size();
    view->submit("align b to a");
    std::vector<std::string> notes = notesSince(first);
    ASSERT_FALSE(notes.empty());
    // Both files hold the same ubiquitin in different formats, so the fit is exact; 76 is also its
    // number of residues.
    EXPECT_EQ(notes.front(), "Aligned b to a — RMSD 0.00 Å over 76 atoms, chains A→A");
    // The rebuild after the run replays the appended line, so the entry stands.
    EXPECT_EQ(view->members.alignments().count("b"), 1u);

    first = view->cards.size();
    view->submit("unalign b");
    notes = notesSince(first);
    EXPECT_EQ(notes.front(), "Unaligned b — its coordinates were never moved, so this is exact.");
    EXPECT_TRUE(view->members.alignments().empty());
    view->submit("unalign b");
    // The line with nothing to undo still ends in an effects card. notesSince skips that card, so
    // the explanation is the last note although it is not the last card.
    EXPECT_EQ(view->cards.back().body.kind(), CommandLayer::Card::Body::Kind::effects);
    EXPECT_EQ(notesSince(first).back(), "b is not aligned, so there is nothing to undo");

    // Replayed with a member missing, each side is named.
    for (const auto& [line, text] :
         std::vector<std::pair<std::string, std::string>>{{"align c to a", "align c to a: c was never loaded"},
                                                          {"align a to c", "align a to c: c was never loaded"}}) {
        // Appending skips the first run, so the message comes from the replay. The first pass
        // lacks the member to be moved, the second its target. The earlier line stays in the
        // script during the second pass.
        view->script.append(Canon::parse(line));
        first = view->cards.size();
        view->rebuildFromScript();
        notes = notesSince(first);
        EXPECT_NE(std::find(notes.begin(), notes.end(), text), notes.end()) << line;
    }
}

TEST_F(RunSteps, SpinNotesItsAxisAndTheLastStatementDecides) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> notes;
        // Empty means that nothing spins after the last line.
        std::optional<ShellView::Float3> axis;
    };
    // A bare spin falls back to the y axis. In the last case both notes remain, but the later
    // statement settles the axis.
    const std::vector<Case> cases = {
        {{"spin about z"}, {"Spinning about z. `spin nothing` stops it."}, ShellView::Float3{0, 0, 1}},
        {{"spin"}, {"Spinning about y. `spin nothing` stops it."}, ShellView::Float3{0, 1, 0}},
        {{"spin about x", "spin nothing"},
         {"Spinning about x. `spin nothing` stops it.", "Stopped spinning."},
         std::nullopt},
    };
    for (const Case& c : cases) {
        view = freshWindow();
        runEcho(c.lines);
        // The whole list is compared, so an additional note would fail the test; the new window
        // for each case keeps earlier notes out.
        EXPECT_EQ(notesSince(0), c.notes) << c.lines.front();
        EXPECT_EQ(view->spinAxis(), c.axis) << c.lines.front();
    }
}

TEST_F(RunSteps, MutationsStartFromThePristineStructureInEveryModel) {
    load("mmcif/1l2y.cif");
    // A copy, so the comparison after each refused line does not depend on what the window holds
    // by then.
    const Structure pristine = *view->shown.pristine();
    struct Case {
        std::string line;
        std::string problem; // empty: applied
    };
    // One subject matches no residue and the other matches 20, where a mutation needs exactly one.
    const std::vector<Case> refused = {
        {"mutate residue 999 of chain A to alanine",
         "`mutate residue 999 of chain A to alanine` NOT APPLIED — `residue 999 of chain A` is not in this structure."},
        {"mutate chain A to alanine",
         "`mutate chain A to alanine` NOT APPLIED — `chain A` names 20 residues, and a mutation is one residue. "
         "Write one line each."},
    };
    for (const Case& c : refused) {
        view->submit(c.line);
        EXPECT_EQ(view->cards.back().title, "Not run") << c.line;
        bool found = false;
        for (const std::string& text : notesSince(0)) found = found || text == c.problem;
        EXPECT_TRUE(found) << c.line;
        // A refused mutation must leave the coordinates as they were, not just report the problem.
        EXPECT_EQ(*view->shown.structure(), pristine);
    }

    // Starts over so that the refused lines and their notes play no part in the successful run.
    view = freshWindow();
    load("mmcif/1l2y.cif");
    const std::int64_t revision = view->shown.revision();
    view->submit("mutate residue 3 of chain A to alanine");
    EXPECT_TRUE(view->shown.mutationsApplied());
    // The mutation is made on a separate structure; the pristine one stays available for the way
    // back.
    EXPECT_NE(*view->shown.structure(), *view->shown.pristine());
    EXPECT_GT(view->shown.revision(), revision);
    const std::vector<std::string> notes = notesSince(0);
    // One note covers all 38 models, and only its start is matched because more text may follow.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
        return n.rfind("TYR3 of chain A → ALA in each of 38 models", 0) == 0;
    })) << ::testing::PrintToString(notes);
    ASSERT_TRUE(view->cards.liveAnswer());
    EXPECT_EQ(view->cards.liveAnswer()->value, "TYR3 → ALA");

    // Switching the line off gives back the structure as loaded.
    const auto card = std::find_if(view->script.cards().begin(), view->script.cards().end(),
                                   [](const auto& c) { return c.statement.verb == Verb::mutate; });
    // Must stop the test on failure, as card is dereferenced in the next statement.
    ASSERT_NE(card, view->script.cards().end());
    // The line stays in the script but is switched off, so the rebuild replays everything except
    // the mutation.
    view->script.setEnabled(card->id, false);
    view->rebuildFromScript();
    EXPECT_FALSE(view->shown.mutationsApplied());
    EXPECT_EQ(*view->shown.structure(), *view->shown.pristine());
}

TEST_F(RunSteps, ASingleModelMutationNotesItsOwnSummary) {
    load("mmcif/1ubq.cif");
    view->submit("mutate residue 45 of chain A to alanine");
    ASSERT_TRUE(view->shown.mutationsApplied());
    const std::vector<std::string> notes = notesSince(0);
    ASSERT_FALSE(notes.empty());
    // With one model the summary must leave out the "in each of ... models" wording checked in the
    // test above.
    EXPECT_EQ(notes.back().find("in each of"), std::string::npos);
    EXPECT_EQ(notes.back().rfind("PHE45 of chain A → ALA", 0), 0u) << notes.back();
}

} // namespace
} // namespace quib::testing
