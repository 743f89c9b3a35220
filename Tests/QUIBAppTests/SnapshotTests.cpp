/*
 * Checks the pure pieces behind snapshots and launch arguments: reading a size, splitting a script
 * into lines, building a scene from them, grafting onto it, and echoing or looking up command-line
 * options. Most cases feed text straight in and compare the value returned, with no window or
 * session. The scene tests use the mutation count as their measure of whether a line or graft took
 * effect. One test covers the stored ids and visible names of the feature tabs.
 */
#include <gtest/gtest.h>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Session/FeatureTab.hpp"
#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

TEST(SnapshotTests, SizesAreTwoWholePositiveNumbersBetweenAnyLetterCaseX) {
    const struct {
        const char* text;
        // The text is split at x in either case and empty pieces are dropped, so doubled or outer
        // x's are harmless, but exactly two numbers must remain. Zero, signs below zero,
        // fractions, spaces and numbers too large to hold all give no size, as does the
        // multiplication sign.
        std::optional<SizeInPoints> size;
    } cases[] = {
        {"1440x900", SizeInPoints{1440, 900}},
        {"1440X900", SizeInPoints{1440, 900}},
        {"1440xx900", SizeInPoints{1440, 900}},
        {"x1440x900x", SizeInPoints{1440, 900}},
        {"+1440x900", SizeInPoints{1440, 900}},
        {"1x1", SizeInPoints{1, 1}},
        {"1440by900", std::nullopt},
        {"1440x", std::nullopt},
        {"0x900", std::nullopt},
        {"-5x900", std::nullopt},
        {"1440x900x2", std::nullopt},
        {"1440\u00d7900", std::nullopt},
        {"1280.5x800", std::nullopt},
        {" 1440x900", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999x1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSize(c.text), c.size) << c.text;
}

TEST(SnapshotTests, ScriptLinesDropOnlyBlankPiecesAndKeepTheRestAsTheyStand) {
    // Lines split at the newline alone, so a carriage return stays on its line and a lone one
    // counts as text. Ideographic and no-break spaces count as blank.
    EXPECT_EQ(Snapshot::keptLines("load 1ubq\n\n  \t\nshow the protein  \r\n\u3000\u00a0\n\r"),
              (std::vector<std::string>{"load 1ubq", "show the protein  \r", "\r"}));
    EXPECT_TRUE(Snapshot::keptLines("\n \n\t").empty());
    EXPECT_FALSE(Snapshot::scriptLines("/nonexistent/script.quib"));
}

TEST(SnapshotTests, ASceneOfBlankOrUnparsableLinesCountsNothing) {
    // The structure is static and shared between tests, so it is cleared first; the last check can
    // then show that a scene without a load line leaves it empty.
    Snapshot::snapshotStructure.reset();
    EXPECT_EQ(Snapshot::buildScene({}).mutations(), 0);
    const JournalledScene scene = Snapshot::buildScene({"florp the wibble", "show the protein as cartoon"});
    EXPECT_EQ(scene.mutations(), 1);
    EXPECT_FALSE(Snapshot::snapshotStructure);
}

TEST(SnapshotTests, GraftsMatchTheLowerCasedObjectAndSkipStatementsWithoutOne) {
    // One scene runs through all three calls, so a count that stays at 1 means the later grafts
    // added nothing. The statement's object is lower-cased before the lookup but the key is not,
    // so a key written with capitals never matches.
    const std::vector<Statement> statements{Canon::parse("show the Protein as cartoon")};
    JournalledScene scene;
    applyGrafts({{"show the protein", {}}}, statements, scene);
    EXPECT_EQ(scene.mutations(), 1) << "the key is the verb and the lower-cased object";
    applyGrafts({{"show The Protein", {}}, {"colour the protein", {}}}, statements, scene);
    EXPECT_EQ(scene.mutations(), 1);
    applyGrafts({{"hide ", {}}, {"hide", {}}}, {Statement(Verb::hide)}, scene);
    EXPECT_EQ(scene.mutations(), 1);
}

TEST(SnapshotTests, StoreShotFailuresSayWhy) {
    EXPECT_EQ(StoreShotFailure::scriptNoLongerParses("hide water").description(),
              "the store screenshot's own script no longer parses: hide water. The picture would silently change, "
              "so it is refused rather than written.");
    for (const std::string& line : Snapshot::storeShotScript()) EXPECT_NO_THROW(Canon::parse(line)) << line;
}

TEST(SnapshotTests, ArgumentEchoAndRepeatedOptions) {
    EXPECT_EQ(ArgvEcho::listForm({"quib", "--run", "a b"}), "[\"quib\", \"--run\", \"a b\"]");
    const std::vector<std::string> arguments{"--run", "one", "--run", "--run", "two", "--run"};
    // Each occurrence of the option takes whatever follows it, even another copy of itself. The
    // third --run is therefore the second one's value and also an option whose value is "two"; the
    // last has nothing after it and adds nothing.
    EXPECT_EQ(LaunchArguments::values(arguments, "--run"), (std::vector<std::string>{"one", "--run", "two"}));
    EXPECT_EQ(LaunchArguments::value(arguments, "--run"), "one");
    EXPECT_EQ(LaunchArguments::value(arguments, "--Run"), std::nullopt);
}

TEST(FeatureTabTests, TheContactsTabKeepsItsIdAndTheEmptySentenceIsOne) {
    // The raw value is the stored id and differs from the label on show, so looking up "contacts"
    // must fail.
    EXPECT_EQ(FeatureTab::fromRawValue("plip"), FeatureTab(FeatureTab::plip));
    EXPECT_FALSE(FeatureTab::fromRawValue("contacts"));
    EXPECT_FALSE(FeatureTab::fromRawValue("Chat"));
    const FeatureTab plip = FeatureTab::plip;
    EXPECT_EQ(plip.label(), "contacts");
    EXPECT_EQ(plip.title(), "contacts");
    EXPECT_EQ(FeatureTab(FeatureTab::header).title(), "pdb header");
    EXPECT_EQ(FeatureTab(FeatureTab::matrix).requirement(),
              "a PAE matrix from AlphaFold for a predicted model, or the wwPDB validation report for a deposited one.");
}

} // namespace
} // namespace quib
