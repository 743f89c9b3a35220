/*
 * Checks what a window writes to its script, command cards, log and scene when it takes in a
 * structure, with ubiquitin as the sample. Lines are submitted before or after adopt, and the
 * resulting script, captured stderr and scene script are compared. Defaults written by adopt
 * become script lines of their own, while clauses grafted onto a typed line reach the scene alone.
 * Motifs come in later through adoptMotifs, which adds a colour line only if the author typed
 * none.
 */
#include "ShellFixture.hpp"

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib::testing {
namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

using OpeningLook = ShellTest;

// Empty pieces are dropped so that a trailing newline adds no entry and the size can be compared
// with the script's. Each piece is copied into its own string, since the callers pass a temporary
// that is gone once their statement ends.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view line : text::splitWords(text, "\n"))
        if (!line.empty()) out.emplace_back(line);
    return out;
}

TEST_F(OpeningLook, EmittedDefaultsStandInTheScriptCardsAndLogInOneOrder) {
    const Structure ubiquitin = StructureFile::read(fixtures / "mmcif" / "1ubq.cif");
    ::testing::internal::CaptureStderr();
    view->adopt(ubiquitin, "1UBQ");
    const std::vector<std::string> logged = lines(::testing::internal::GetCapturedStderr());
    const std::vector<std::string> script = scriptLines();
    ASSERT_FALSE(script.empty());
    // Asserted rather than expected, because the loop below indexes the log by the script's
    // positions.
    ASSERT_EQ(logged.size(), script.size());
    for (std::size_t k = 0; k < script.size(); ++k) EXPECT_EQ(logged[k], "default   " + script[k]);
    EXPECT_EQ(view->cards.size(), script.size());
    EXPECT_EQ(view->defaultColourLine(), std::optional<std::string>(script.back()));
    EXPECT_EQ(view->contents().scriptStatementCount, static_cast<std::int64_t>(script.size()));
}

TEST_F(OpeningLook, WhatTheScriptSaysIsKeptAndMissingClausesAreGraftedInTheSceneOnly) {
    view->submit("show the protein as cartoon");
    const Structure ubiquitin = StructureFile::read(fixtures / "mmcif" / "1ubq.cif");
    ::testing::internal::CaptureStderr();
    view->adopt(ubiquitin, "1UBQ");
    const std::vector<std::string> logged = lines(::testing::internal::GetCapturedStderr());
    const std::vector<std::string> script = scriptLines();
    EXPECT_EQ(std::count_if(script.begin(), script.end(), [](const std::string& l) { return l.starts_with("show"); }),
              1);
    EXPECT_EQ(script.front(), "show the protein as cartoon");
    // Only the two ends of the log line are matched, so clauses the rejected default carried after
    // "cartoon" are left open.
    EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                           [](const std::string& l) {
                               return l.starts_with("default   kept `show the protein as cartoon") &&
                                      l.ends_with("` out: the script already says it");
                           }),
              logged.end());
    EXPECT_NE(std::find(logged.begin(), logged.end(), "default   with shadows kept on `show the protein as cartoon`"),
              logged.end());
    const auto& sceneScript = view->scene.scene().script;
    EXPECT_NE(std::find(sceneScript.begin(), sceneScript.end(), "show the protein as cartoon with shadows"),
              sceneScript.end());
}

TEST_F(OpeningLook, APredictedModelGetsItsOwnColouring) {
    Structure experimental = StructureFile::read(fixtures / "mmcif" / "1ubq.cif");
    // The two structures differ in their method alone.
    Structure predicted = experimental;
    predicted.method = ExperimentalMethod::predicted;
    view->adopt(experimental, "A");
    const auto experimentalColour = view->defaultColourLine();
    // A new window keeps the first structure's default lines out of the second script, where they
    // would count as already said.
    view = freshWindow();
    view->adopt(predicted, "B");
    EXPECT_NE(view->defaultColourLine(), experimentalColour);
}

TEST_F(OpeningLook, MotifsColourTheProteinUnlessTheAuthorChoseAColouring) {
    // Nothing to adopt: nothing changes, not even the revision.
    view->adoptMotifs();
    EXPECT_EQ(view->shown.revision(), 0);

    struct Case {
        std::vector<std::string> typed;
        bool appended;
    };
    for (const Case& c : std::vector<Case>{{{}, true}, {{"colour the protein by chain"}, false}}) {
        view = freshWindow();
        view->adopt(StructureFile::read(fixtures / "mmcif" / "1ubq.cif"), "1UBQ");
        for (const std::string& line : c.typed) view->submit(line);
        // The bus is put into a known state after adopt and submit, so what is read from it below
        // is the work of adoptMotifs.
        bus->sequenceColouringChosen = false;
        bus->sequenceColouring = SequenceColouring::chemistry;
        bus->reorientRequested = false;
        view->annotations.takeMotifs({{3, "P-loop"}}, {}, "computed");
        const std::int64_t revision = view->shown.revision();
        const std::size_t before = view->script.cards().size();
        view->adoptMotifs();
        EXPECT_GT(view->shown.revision(), revision);
        EXPECT_EQ(view->shown.structure()->motifs, view->annotations.motifMap());
        // A default colouring does not count as the author's choice: with nothing typed, the
        // script still grows by one. After the typed chain colouring it keeps its length.
        EXPECT_EQ(view->script.cards().size(), before + (c.appended ? 1 : 0));
        if (c.appended) {
            EXPECT_EQ(scriptLines().back(), "colour the protein by motif");
        }
        EXPECT_EQ(bus->sequenceColouring.get() == SequenceColouring::motif, c.appended);
        EXPECT_TRUE(bus->reorientRequested);
    }
}

} // namespace
} // namespace quib::testing
