/*
 * Checks what the margin beside the canvas shows: row wrapping, meters, header rows, contact
 * groups, ligand and validation texts, and the notes under script lines. The plain tests feed
 * tables of cases to functions that need no window. The MarginInputsTest cases mostly load a
 * structure, submit statements and read the result back through MarginInputs. MarginInputs::of
 * keeps computed lists in a MarginMemo supplied by the caller, so a test passes the same memo
 * again to see whether those lists are reused or brought up to date.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "QUIBApp/Canvas/CanvasSelection.hpp"
#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Window/MarginInputs.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

const std::filesystem::path marginFixtures = QUIB_TEST_FIXTURES;

using Size = FlowWrap::Size;

// Counts the frames in each row, taking a change of y as the start of a new one. Frames at y 20,
// 20, 34, 34 and 48 give {2, 2, 1}.
std::vector<int> rowsOf(const std::vector<FlowWrap::Frame>& frames) {
    std::vector<int> rows;
    // Differs from the y of any frame placed here, so the first frame opens a row and rows.back()
    // has something to refer to.
    double y = -1;
    for (const auto& f : frames) {
        if (f.y != y) rows.push_back(0);
        y = f.y;
        ++rows.back();
    }
    return rows;
}

TEST(FlowWrapTests, WrapsStrictlyAndGivesWideItemsARowOfTheirOwn) {
    struct Case {
        const char* name;
        std::vector<Size> items;
        std::optional<double> width;
        Size measured;
        std::vector<int> rows;
    };
    const std::vector<Size> five(5, Size{40, 10});
    // With a gap of 4, two items of 40 end at 84 and a third would end at 128, past 100, so it
    // starts a new row; three rows of 10 and two gaps make 38. The measured width is the width
    // offered, even when an item overhangs it, and 0 when none is offered. 40 + 4 + 44 is exactly
    // 88 and still fits.
    const std::vector<Case> cases = {
        {"five of 40 in 100", five, 100, {100, 3 * 10 + 8}, {2, 2, 1}},
        {"the third ends at 128 past 88", five, 88, {88, 38}, {2, 2, 1}},
        {"ending exactly on the edge stays", {{40, 10}, {44, 10}}, 88, {88, 10}, {2}},
        {"no width: one a row", {{40, 10}, {40, 12}}, std::nullopt, {0, 26}, {1, 1}},
        {"wider than the row overhangs alone", {{20, 10}, {150, 14}, {20, 10}}, 100, {100, 42}, {1, 1, 1}},
        {"nothing", {}, 100, {100, 0}, {}},
        {"tallest item sets the row", {{10, 5}, {10, 20}, {90, 7}}, 50, {50, 31}, {2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlowWrap::measure(c.items, c.width, 4), c.measured) << c.name;
        // Placing needs a box with a width, so the case without one is only measured.
        if (!c.width) continue;
        const auto frames = FlowWrap::place({10, 20, *c.width, 500}, c.items, 4);
        EXPECT_EQ(rowsOf(frames), c.rows) << c.name;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            EXPECT_EQ(frames[k].width, c.items[k].width) << c.name << " is never shrunk";
            // The first item of a row starts at the left edge of the box, including one too wide
            // for it.
            if (k == 0 || frames[k].y != frames[k - 1].y) {
                EXPECT_EQ(frames[k].x, 10) << c.name;
            }
        }
    }
    const auto placed = FlowWrap::place({0, 0, 100, 100}, five, 4);
    // The second item starts after 40 and a gap of 4. The third drops below a row 10 high plus the
    // same gap, to y 14.
    EXPECT_EQ(placed[1], (FlowWrap::Frame{44, 0, 40, 10}));
    EXPECT_EQ(placed[2], (FlowWrap::Frame{0, 14, 40, 10}));
}

TEST(MarginMeterTests, ModelCellsAndReadings) {
    // Three cells a colour, cool to hot.
    for (int n = 0; n < 12; ++n) EXPECT_EQ(MarginMeters::colourIndex(n), n / 3) << n;
    std::vector<int> lit;
    // Half of twelve cells is six, so cells 0 to 5 are lit and cell 6 is not.
    for (int n = 0; n < 12; ++n)
        if (MarginMeters::lit(0.5, n)) lit.push_back(n);
    EXPECT_EQ(lit, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    EXPECT_FALSE(MarginMeters::model(0, 0, 0, false)) << "never used and unavailable: no meter";
    struct Case {
        std::int64_t calls;
        double activity, duration;
        bool available;
        std::string reading, access;
        bool border;
    };
    // An activity of exactly 1 reads "asking", while 0.99 already shows the last duration, given
    // in seconds and shown as whole milliseconds (0.8504 becomes 850 ms). Without any call the
    // reading is the availability itself. The last row has no calls and is unavailable, but still
    // gets a meter because its activity is above 0. Unlit cells are drawn in the border colour
    // exactly when the source is unavailable.
    const std::vector<Case> cases = {
        {1, 0.99, 0.5, false, "500 ms", "unavailable", true},   {1, 1.0, 0.5, false, "asking", "asking", true},
        {3, 0.2, 0.8504, true, "850 ms", "ready", false},       {0, 0, 0, true, "ready", "ready", false},
        {0, 0.4, 0, false, "unavailable", "unavailable", true},
    };
    for (const Case& c : cases) {
        const auto face = MarginMeters::model(c.calls, c.activity, c.duration, c.available);
        ASSERT_TRUE(face) << c.reading;
        EXPECT_EQ(face->reading, c.reading);
        EXPECT_EQ(face->accessibilityValue, c.access) << c.reading;
        EXPECT_EQ(face->unlitInBorder, c.border) << c.reading;
        EXPECT_EQ(face->level, c.activity);
    }
}

TEST(MarginMeterTests, GpuTextAgainstTheFrameBudget) {
    EXPECT_NEAR(MarginMeters::budget(120), 8.3333, 1e-3);
    EXPECT_EQ(MarginMeters::budget(0), 1000) << "a screen reporting 0 counts as 1";
    EXPECT_NEAR(MarginMeters::budget(std::nullopt), 16.667, 1e-3) << "no screen: 60";
    struct Case {
        std::optional<double> raster;
        double fps, traced;
        std::string reading;
        int litCells;
    };
    // The level is the raster time over the budget, and a cell that is only partly reached counts
    // as lit: 4.2 of 8.33 ms is 0.504, or 6.05 cells, so seven light up. 20 ms is over its budget
    // and lights all twelve. A raster time of 0 together with a traced time reads as settling and
    // lights none; with both times present, the traced one is rounded and added at the end.
    const std::vector<Case> cases = {
        {4.2, 120, 0, "4.2 of 8.3 ms", 7},
        {20, 60, 0, "20.0 of 16.7 ms", 12},
        {std::nullopt, 60, 0, "not timed yet", 0},
        {0.0, 60, 12.34, "settling, 12.3 ms a sample", 0},
        {4.2, 120, 31.6, "4.2 of 8.3 ms \u00b7 settling 32 a sample", 7},
    };
    for (const Case& c : cases) {
        const auto gpu = MarginMeters::gpuText(c.raster, MarginMeters::budget(c.fps), c.traced);
        EXPECT_EQ(gpu.reading, c.reading);
        int lit = 0;
        // Adds up booleans, so the sum is the number of lit cells.
        for (int n = 0; n < 12; ++n) lit += MarginMeters::lit(gpu.level, n);
        EXPECT_EQ(lit, c.litCells) << c.reading;
    }
}

TEST(HeaderSheetTests, ResolutionAndTheRFreeRuleOfDepositedEntries) {
    const Structure ubiquitin = StructureFile::read(marginFixtures / "mmcif" / "1ubq.cif");
    const Structure haemoglobin = StructureFile::read(marginFixtures / "mmcif" / "4hhb.cif");
    // Returns "(none)" when there is no such row, which keeps a missing row apart from one whose
    // value is "not reported".
    const auto value = [](const std::vector<HeaderSheet::Row>& rows, std::string_view label) -> std::string {
        for (const auto& row : rows)
            if (row.label == label) return row.value;
        return "(none)";
    };
    ASSERT_TRUE(ubiquitin.header && haemoglobin.header);
    const auto ubq = HeaderSheet::rows(*ubiquitin.header), hhb = HeaderSheet::rows(*haemoglobin.header);
    EXPECT_EQ(value(ubq, "resolution"), "1.80 A");
    EXPECT_EQ(value(ubq, "R-work"), "0.176");
    // R-work without R-free still gets an R-free row saying so; the reverse case further down gets
    // no R-work row.
    EXPECT_EQ(value(ubq, "R-free"), "not reported");
    EXPECT_EQ(value(hhb, "resolution"), "1.74 A");
    EXPECT_EQ(value(hhb, "R-work"), "0.135");
    EXPECT_EQ(value(hhb, "R-free"), "not reported");
    EXPECT_EQ(value(hhb, "method"), "X-RAY DIFFRACTION");

    // A header with nothing set gives no rows. The fields filled in below then give four: title,
    // R-free, depositors and citation.
    PDBHeader made;
    EXPECT_TRUE(HeaderSheet::rows(made).empty());
    made.rFree = 0.2f;
    made.title = "";
    made.depositors = {"A", "B", "C"};
    // Only the year and DOI are set, and the parts left empty add no stray separators to the
    // citation.
    made.citation = PDBHeader::Citation{};
    made.citation->year = 1987;
    made.citation->doi = "10.1/x";
    const auto rows = HeaderSheet::rows(made);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (HeaderSheet::Row{true, "title", ""})) << "an empty title is still a block";
    EXPECT_EQ(rows[1], (HeaderSheet::Row{false, "R-free", "0.200"})) << "no R-work row with only R-free";
    EXPECT_EQ(rows[2].value, "A, B, C");
    EXPECT_EQ(rows[3].value, "(1987) \u00b7 doi:10.1/x");
}

TEST(ContactGroupsTests, GroupsByKindInOrderOfFirstAppearance) {
    const auto row = [](std::string kind, std::string subject) {
        ContactTable::Row r;
        r.kind = std::move(kind);
        r.subject = std::move(subject);
        return r;
    };
    // The third row joins the group the first one opened, so A stays ahead of B and its rows keep
    // their order. A head is the kind, two spaces and the number of rows.
    const auto groups = ContactGroups::grouped({row("A", "1"), row("B", "2"), row("A", "3")});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(ContactGroups::head(groups[0]), "A  2");
    EXPECT_EQ(groups[0].second[1].subject, "3");
    EXPECT_EQ(ContactGroups::head(groups[1]), "B  1");
    EXPECT_EQ(ContactGroups::distance(3.456f), "3.46 A");
    EXPECT_EQ(ContactGroups::distance(12.0f), "12.00 A");
}

class MarginInputsTest : public testing::ShellTest {};

TEST_F(MarginInputsTest, RetinoicAcidContactsGroupByTheProfilesKindsOncePerRevision) {
    ASSERT_TRUE(view->loadStructure(marginFixtures / "mmcif" / "1cbs.cif", std::nullopt, std::nullopt));
    MarginMemo memo;
    const MarginInputs in = MarginInputs::of(*view, memo);
    ASSERT_FALSE(in.contacts->empty());
    std::vector<std::string> heads;
    for (const auto& group : ContactGroups::grouped(*in.contacts)) heads.push_back(ContactGroups::head(group));
    // Kinds follow the profile, each with the number of its rows.
    std::vector<std::string> expected;
    // Builds the expected heads from the profile's own order by counting rows for each kind. A
    // kind without contacts gets no head.
    for (const Interactions::Kind& kind : *in.interactions) {
        const auto n = std::count_if(in.contacts->begin(), in.contacts->end(),
                                     [&](const ContactTable::Row& r) { return r.kind == kind.name; });
        if (n) expected.push_back(kind.name + "  " + std::to_string(n));
    }
    EXPECT_EQ(heads, expected);
    // Fifteen characters cover the name and one space, leaving the count out of the comparison.
    EXPECT_EQ(heads.front().substr(0, 15), "hydrogen bonds ");
    ASSERT_FALSE(in.ligands->empty());
    EXPECT_EQ(in.ligands->front().code, "REA");

    // A second rebuild at the same revision reuses the lists.
    const auto* before = in.contacts->data();
    const MarginInputs again = MarginInputs::of(*view, memo);
    EXPECT_EQ(again.contacts->data(), before);
    view->shown.forgetInteractions(); // a ligand definition arrived
    const MarginInputs fresh = MarginInputs::of(*view, memo);
    // After the interactions are forgotten only the contents have to agree; the list may have been
    // built anew.
    EXPECT_EQ(*fresh.contacts, *again.contacts);
}

TEST_F(MarginInputsTest, TheLigandIndexIsClampedWhereverItIsRead) {
    ASSERT_TRUE(view->loadStructure(marginFixtures / "mmcif" / "1cbs.cif", std::nullopt, std::nullopt));
    MarginMemo memo;
    // Called only to fill the memo, whose ligand list gives the highest valid index below.
    MarginInputs::of(*view, memo);
    int changes = 0;
    const MarginCallbacks calls = MarginCallbacks::of(*view, [&] { ++changes; });
    // Index 7 is past the end of the list and has to come out as the last ligand, with the change
    // reported once.
    calls.onLigandIndex(7);
    EXPECT_EQ(view->ligands.index(), std::int64_t(memo.ligands.size()) - 1);
    EXPECT_EQ(changes, 1);
    calls.onFilter(std::string("ligand"));
    EXPECT_EQ(view->panels.marginFilter, "ligand");
    calls.onPointed(std::pair<std::string, std::string>{"the ligand", "line 3"});
    ASSERT_TRUE(view->sequence.pointed());
    EXPECT_EQ(view->sequence.pointed()->evidence, "line 3");
}

TEST_F(MarginInputsTest, WhatIsInForceFollowsEveryStatementAndItsUndo) {
    ASSERT_TRUE(view->loadStructure(marginFixtures / "mmcif" / "1cbs.cif", std::nullopt, std::nullopt));
    MarginMemo memo;
    // The rows and subjects as they would be read afresh from the scene.
    const auto agrees = [&](const char* step) {
        const MarginInputs in = MarginInputs::of(*view, memo);
        const SceneState& scene = view->scene.scene();
        EXPECT_EQ(in.subjects, MarginState::subjects(scene.script)) << step;
        EXPECT_EQ(in.state, MarginState::rows(scene, &*view->shown.structure())) << step;
    };
    agrees("loaded");
    view->submit("colour the protein by rainbow");
    view->submit("show the ligand as sticks");
    agrees("two appended");
    view->submit("colour the ligand by nonsense scheme");
    agrees("a scheme the structure cannot take");
    view->undoLastStatement();
    view->undoLastStatement();
    agrees("two undone");
    // The script returns to a length it had before, but with a different last line, so lists kept
    // by length alone would be wrong here.
    view->submit("hide the water");
    agrees("appended after the undo");
    EXPECT_FALSE(memo.schemes.empty()) << "each scheme is tried once and kept";
}

TEST_F(MarginInputsTest, CardsShowUnderTheLineTheirActAddedOrElseInTheChatLog) {
    ASSERT_TRUE(view->loadStructure(marginFixtures / "mmcif" / "1cbs.cif", std::nullopt, std::nullopt));
    const auto chatAnswers = [&] {
        std::vector<std::string> answers;
        for (const ChatExchange& exchange : MarginInputs::chatOf(*view))
            answers.push_back(exchange.asked + " | " + exchange.answer);
        return answers;
    };
    view->submit("show the ligand as sticks");
    // Chain A has no residue 9999. The line still enters the script, as the next assertion checks,
    // and its empty result is explained under it.
    view->submit("show residue 9999 of chain A as sticks");
    const auto& script = view->scene.scene().script;
    ASSERT_EQ(script.back(), "show residue 9999 of chain A as sticks");
    const std::int64_t last = std::int64_t(script.size()) - 1;
    // Not const, because operator[] below adds an empty entry for a line that has no notes, which
    // then reads as empty.
    auto notes = MarginInputs::notesOf(*view, script);
    ASSERT_EQ(notes[last].size(), 1u) << "the explanation of the empty result";
    // The explanation is the last card but one; another card follows it.
    EXPECT_EQ(notes[last].front(), view->cards[view->cards.size() - 2].body.text());
    EXPECT_TRUE(notes[last - 1].empty()) << "a plain report of effects says nothing the line does not";

    // A line that added nothing to the script answers in the chat log, after the exchanges before it.
    view->submit("show the ligand at");
    view->chat.open("how many chains?", "one");
    const auto answers = chatAnswers();
    ASSERT_GE(answers.size(), 2u);
    EXPECT_TRUE(answers[answers.size() - 2].starts_with("show the ligand at | Not understood")) << answers.front();
    EXPECT_EQ(answers.back(), "how many chains? | one");
    // Cards no act has filed yet come last, under their own title.
    view->cards.note("a late arrival");
    EXPECT_EQ(chatAnswers().back(), "Data | a late arrival");

    // A note leaves its line once the line is gone or reads otherwise.
    view->undoLastStatement();
    EXPECT_FALSE(MarginInputs::notesOf(*view, view->scene.scene().script).contains(last));
    // The new statement takes the position the undone one had, and must not inherit its note.
    view->submit("show the protein as cartoon");
    EXPECT_FALSE(MarginInputs::notesOf(*view, view->scene.scene().script).contains(last));
}

// Each line carries the statement the scene holds for it, so the margin never
// reads a line's text again. A snapshot's file keeps lines its scene holds no
// statement for (a comment, a line that does not read), and its scene holds
// the opening look's beside them: each line carries the one it read as.
TEST_F(MarginInputsTest, EachLineCarriesItsStatementFromTheSceneOrFromWhatTheSnapshotRead) {
    ASSERT_TRUE(view->loadStructure(marginFixtures / "mmcif" / "1cbs.cif", std::nullopt, std::nullopt));
    // A replayed measurement keeps its record on a line of its own under it.
    Statement frozen = Canon::parse("measure radius of gyration of the protein");
    // The binding is what gives the measurement a second line in the script, so the script has one
    // line more than the scene has statements.
    frozen.bindings = {FreezeBinding(std::nullopt, "11.7 \u00c5 \u00b7 as before", "2026-01-01")};
    view->script.append(frozen);
    view->script.append(Canon::parse("colour the ligand in orange"));
    // The statements were appended to the script directly, so the scene has to be rebuilt before
    // it shows them.
    view->rebuildFromScript();
    MarginMemo memo;
    const SceneState& scene = view->scene.scene();
    const MarginInputs in = MarginInputs::of(*view, memo);
    ASSERT_EQ(in.script, scene.script);
    ASSERT_EQ(in.statements.size(), in.script.size());
    // `next` walks the scene's statements and moves on only at lines that are not continuations.
    // Ending at the list's size shows that no statement was left without a line.
    std::size_t next = 0, bindings = 0;
    for (std::size_t k = 0; k < in.script.size(); ++k) {
        if (MarginScript::isContinuation(in.script[k])) {
            ++bindings;
            EXPECT_FALSE(in.statements[k]) << in.script[k];
        } else {
            ASSERT_TRUE(in.statements[k]) << in.script[k];
            EXPECT_EQ(*in.statements[k], scene.statements[next++]) << in.script[k];
        }
    }
    EXPECT_EQ(next, scene.statements.size());
    EXPECT_EQ(bindings, 1u);
    EXPECT_EQ(MarginTokens::swatch(*in.statements.back()), ColourParser::parse("orange"));

    // Of these three lines only the last reads as a statement.
    const std::vector<std::string> file{"# the ligand, in orange", "florp the wibble", "colour the ligand in orange"};
    std::vector<std::optional<Statement>> read;
    // Also fills `read` with one slot per line of the file, empty where the line gave no
    // statement.
    const JournalledScene shot = Snapshot::buildScene(file, &read);
    const MarginInputs fixed = MarginInputs::of(*view, memo, &file, &read, &shot.scene());
    EXPECT_EQ(fixed.script, file);
    ASSERT_EQ(fixed.statements.size(), 3u);
    EXPECT_FALSE(fixed.statements[0]);
    EXPECT_FALSE(fixed.statements[1]);
    ASSERT_TRUE(fixed.statements[2]);
    EXPECT_EQ(*fixed.statements[2], shot.scene().statements.front());
    // A fixed scene with no fixed script shows that scene's own lines and statements.
    const MarginInputs ofScene = MarginInputs::of(*view, memo, nullptr, nullptr, &shot.scene());
    EXPECT_EQ(ofScene.script, shot.scene().script);
    ASSERT_EQ(ofScene.statements.size(), 1u);
    EXPECT_EQ(*ofScene.statements[0], shot.scene().statements.front());
}

TEST_F(MarginInputsTest, TheRamachandranTabMarksTheResiduesTheSelectionNames) {
    ASSERT_TRUE(view->loadStructure(marginFixtures / "mmcif" / "1cbs.cif", std::nullopt, std::nullopt));
    MarginMemo memo;
    EXPECT_TRUE(MarginInputs::of(*view, memo).ramaSelected.empty());
    view->submit("select residues 45 to 47 of chain A");
    const std::set<std::int64_t> selected = MarginInputs::of(*view, memo).ramaSelected;
    std::vector<std::int64_t> numbers;
    // The set holds positions in the structure's residue list, not residue numbers, so they are
    // translated here. A residue without an author number becomes -1 and fails the comparison.
    for (const std::int64_t residue : selected)
        numbers.push_back(view->shown.structure()->residues[std::size_t(residue)].authSeqID.value_or(-1));
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{45, 46, 47}));
    // The canvas's plot marks the same residues: both read one computation.
    EXPECT_EQ(selected, CanvasSelection::selectedResidues(view->scene.scene(), *view->shown.structure()));
    view->submit("select nothing");
    EXPECT_TRUE(MarginInputs::of(*view, memo).ramaSelected.empty());
}

TEST(LigandChooserTests, CounterAndWrapAroundNeverLeaveTheList) {
    struct Case {
        std::int64_t index, count;
        std::string counter;
        std::int64_t previous, next;
    };
    // The index is brought into range first and only then stepped, wrapping at both ends. With
    // three ligands, 4 counts as the last: "3 of 3", previous 1, next 0. Likewise -2 counts as the
    // first, so previous wraps to 2.
    const std::vector<Case> cases = {
        {0, 3, "1 of 3", 2, 1},  {2, 3, "3 of 3", 1, 0}, {1, 3, "2 of 3", 0, 2}, {4, 3, "3 of 3", 1, 0},
        {-2, 3, "1 of 3", 2, 1}, {0, 2, "1 of 2", 1, 1}, {1, 2, "2 of 2", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LigandChooser::counter(c.index, c.count), c.counter) << c.index;
        EXPECT_EQ(LigandChooser::previous(c.index, c.count), c.previous) << c.index;
        EXPECT_EQ(LigandChooser::next(c.index, c.count), c.next) << c.index;
    }
    // An empty list still gives index 0.
    EXPECT_EQ(LigandChooser::clamp(5, 0), 0);
    EXPECT_EQ(LigandChooser::depictionNote("ATP", std::nullopt), "reading the dictionary entry for ATP\u2026");
    EXPECT_EQ(LigandChooser::depictionNote("ATP", std::string("not found")), "no depiction for ATP: not found");
    EXPECT_EQ(LigandChooser::missingAtomRefusal("O9", 401, ""), "O9 is not in residue 401 of chain ");
    EXPECT_EQ(LigandChooser::missingAtomNotice("O9", "ATP"),
              "O9 is in the ATP dictionary and not in this file, so there is nothing to select");
}

// Makes a report with one residue per value, numbered from 1 in the order given. An empty value
// stands for a residue the report has no RSRZ for.
ValidationReport reportOf(std::vector<std::optional<float>> rsrz) {
    ValidationReport report;
    std::int64_t n = 1;
    for (const auto& value : rsrz) {
        ValidationReport::Residue r;
        // Tests the number this residue is about to get, so it has to stay ahead of the increment
        // on the next line. The second residue gets a blank chain.
        r.chain = n == 2 ? "" : "A";
        r.number = n++;
        r.name = "ALA";
        r.rsrz = value;
        report.residues.push_back(r);
    }
    return report;
}

TEST(MatrixFacesTests, FacePrecedenceAndItsSentences) {
    const ValidationReport none = reportOf({std::nullopt, std::nullopt});
    // Six of the seven residues have a value. Only 3.5 is above 2, since the two values of exactly
    // 2.0 do not count.
    const ValidationReport some = reportOf({2.0f, std::nullopt, 3.5f, 2.0f, -1.0f, 0.5f, 1.0f});
    EXPECT_EQ(MatrixFaces::face(true, some), MatrixFaces::Face::matrix) << "a matrix wins over a report";
    EXPECT_EQ(MatrixFaces::face(false, some), MatrixFaces::Face::rsrz);
    EXPECT_EQ(MatrixFaces::face(false, none), MatrixFaces::Face::noRSRZ);
    EXPECT_EQ(MatrixFaces::face(false, std::nullopt), MatrixFaces::Face::none);

    EXPECT_EQ(MatrixFaces::rsrzCaption(some), "6 residues with an RSRZ \u00b7 1 above 2, the wwPDB's own threshold "
                                              "\u00b7 1 modelled residues have none and are not plotted");
    // Keeps the five highest of the six values, so the residue at -1.0 drops out.
    const auto worst = MatrixFaces::worst(some);
    ASSERT_EQ(worst.size(), 5u);
    EXPECT_EQ(worst[0].number, 3);
    EXPECT_EQ(worst[1].number, 1) << "equal values keep report order";
    EXPECT_EQ(worst[2].number, 4);
    EXPECT_EQ(worst[0].id, "A|3");
    EXPECT_EQ(worst[0].phrase, "residue 3 of chain A");

    // The sentence depends on the method: unknown, one that involves diffraction, where missing
    // values are unexpected, or another one, where they are explained.
    EXPECT_EQ(MatrixFaces::noRSRZ(2, std::nullopt),
              "2 modelled residues, and the wwPDB report carries an RSRZ for none of them. That is the report's own "
              "content, not a failure to read it.");
    EXPECT_EQ(MatrixFaces::noRSRZ(2, std::string("X-ray Diffraction")),
              "2 modelled residues, and no RSRZ for any of them, although this is a X-ray Diffraction structure. "
              "That is the report's own content.");
    EXPECT_EQ(MatrixFaces::noRSRZ(2, std::string("ELECTRON MICROSCOPY")),
              "2 modelled residues, and no RSRZ for any of them: this is a ELECTRON MICROSCOPY structure, and a "
              "real-space R-factor Z-score measures fit to a density from diffraction. The wwPDB report carries "
              "none for a method that produces no such density.");
    // Five labels at quarters of the span, as whole numbers with the unit on the last only. A span
    // of 0 repeats the same label and must not divide by zero.
    EXPECT_EQ(MatrixFaces::ticks(MatrixFaces::span(31.75f)),
              (std::array<std::string, 5>{"0", "8", "16", "24", "32 \u00c5"}));
    EXPECT_EQ(MatrixFaces::ticks(MatrixFaces::span(0)), (std::array<std::string, 5>{"0", "0", "0", "0", "0 \u00c5"}));
}

TEST(MarginScriptTests, LaunchTabFilterNotesAndPlotClicks) {
    std::ostringstream err;
    EXPECT_EQ(MarginScript::requestedTab({"quib", "--tab", "matrix"}, &err), FeatureTab::matrix);
    // A flag without a value falls back to chat silently. A name that is not known, and "Matrix"
    // is not because case matters, also falls back but writes a message. The stream is shared, so
    // its emptiness is checked before that last call.
    EXPECT_EQ(MarginScript::requestedTab({"quib", "--tab"}, &err), FeatureTab::chat);
    EXPECT_TRUE(err.str().empty());
    EXPECT_EQ(MarginScript::requestedTab({"--tab", "Matrix"}, &err), FeatureTab::chat);
    EXPECT_EQ(err.str(), "tab       no panel is called Matrix \u2014 the names are chat, rama, matrix, header, "
                         "ligand, plip. Showing chat, which is not what was asked for.\n");
    EXPECT_TRUE(MarginScript::expandRequested({"quib", "--script", "x", "--expand"}));

    const std::vector<std::string> script = {"load 1cbs", "show the Ligand as sticks", "  frozen", "colour it red"};
    // The filter ignores case, so "ligand" finds "Ligand".
    const auto kept = MarginScript::visibleLines(script, std::string("ligand"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, 1) << "numbered in the whole script";
    EXPECT_EQ(MarginScript::visibleLines(script, std::nullopt).size(), 4u);
    EXPECT_TRUE(MarginScript::visibleLines({}, std::string("x")).empty());
    EXPECT_TRUE(MarginScript::isContinuation(script[2]));
    EXPECT_EQ(MarginScript::notesLabel(1, false), "1 note");
    EXPECT_EQ(MarginScript::notesLabel(3, false), "3 notes");
    EXPECT_EQ(MarginScript::notesLabel(3, true), "hide");

    // Choosing a single residue becomes a subject to open, with no statement to run; any other
    // selection comes back unchanged as a statement.
    const auto open = MarginScript::ramaRewrite("select residue 45 of chain A");
    EXPECT_EQ(open.open, (std::vector<std::string>{"residue 45 of chain A"}));
    EXPECT_FALSE(open.statement);
    const auto other = MarginScript::ramaRewrite("select chain A");
    EXPECT_TRUE(other.open.empty());
    EXPECT_EQ(other.statement, "select chain A");
}

TEST(MarginScript, TheRamachandranTabFitsThePlotUnderItsWidthAndAboveTheCaption) {
    struct Case {
        double width, height, caption;
        MarginScript::RamaFit fit;
    };
    // The side is the smaller of the width and the height less the caption and 4, but at least 80:
    // 200 - 20 - 4 gives 176, and a caption of 34 gives 162. At a height of 300 that limit is 276,
    // so the width of 248 decides and 26 is left for the lists.
    const std::vector<Case> cases = {
        {248, 600, 20, {248, 600 - 248 + 26 - 40 - 12}}, // tall: as wide as the tab, the rest for the lists
        {248, 200, 20, {176, 0}},                        // short: the caption's room comes off the side
        {248, 300, 20, {248, 26}},                       // a little room for the lists
        {248, 200, 34, {162, 0}},                        // a taller caption, once it is measured
        {248, 100, 20, {80, 0}},                         // under caption + 84: never below 80
        {60, 50, 20, {80, 0}},                           // whatever the width; spare never below 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarginScript::ramaFit(c.width, c.height, c.caption), c.fit)
            << c.width << " x " << c.height << ", caption " << c.caption;
}

TEST_F(MarginInputsTest, AStatementHoldingALineBreakOrControlCharacterIsRefusedWhole) {
    for (const std::string text : {"colour it red\nhide everything", "show\x1b[2J the ligand", "hide\rall"}) {
        // Cleared so that the single card expected below can only come from this text.
        view->cards.reset();
        view->submit(text);
        // Nothing at all is added, not even the part before the line break, which would read as a
        // statement by itself.
        EXPECT_TRUE(view->scene.scene().script.empty()) << text;
        ASSERT_EQ(view->cards.size(), 1u) << text;
        EXPECT_EQ(view->cards.back().body.kind(), CommandLayer::Card::Body::Kind::error);
    }
    EXPECT_FALSE(MarginScript::refusal("  load 1cbs\r\n")) << "white space at the ends is trimmed as before";
    // A tab within the line is accepted, unlike the other control characters tried above.
    EXPECT_FALSE(MarginScript::refusal("colour\tit red"));
    EXPECT_NE(MarginScript::refusal("a\nb")->find("line break"), std::string::npos);
}

} // namespace
} // namespace quib
