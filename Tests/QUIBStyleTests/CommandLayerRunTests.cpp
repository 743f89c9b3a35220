/*
 * Checks what running an echo does to a journalled scene and which card comes back. An echo with a
 * problem turns into a card and leaves the journal alone; one with lines has each applied in turn,
 * except a lone count, which is answered instead. The caller may pass functions that count atoms,
 * word a tally or supply a frozen binding, and the card's title, body and chips depend on what
 * they return. Most echoes are built by hand here, so that running is tested apart from compiling.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"

using namespace quib;

namespace {

using Card = CommandLayer::Card;
using Body = CommandLayer::Card::Body;
using Chip = CommandLayer::Chip;
using Echo = CommandLayer::Echo;
using Problem = CommandLayer::Echo::Problem;

// Gives the canonical en-GB wording that a run expects in an echo's lines.
std::string rendered(const std::string& line) { return Canon::parse(line).render(ScriptLocale::enGB); }

// Builds an echo without a problem from readable lines, first putting each into canonical wording.
// The utterance is a fixed word, as these tests do not look at it.
Echo echoOf(const std::vector<std::string>& lines, std::optional<std::string> model = std::nullopt) {
    std::vector<std::string> canonical;
    for (const std::string& line : lines) canonical.push_back(rendered(line));
    return Echo{"typed", canonical, std::nullopt, std::move(model)};
}

// Atom counts by subject text; subjects not listed have no count.
CommandLayer::AtomsIn atomsBySubject(std::vector<std::pair<std::string, std::int64_t>> counts) {
    // The counts are captured by value because the returned function outlives this call. A subject
    // that is not listed gives nullopt, which is different from a listed count of 0.
    return [counts](const Statement& s) -> std::optional<std::int64_t> {
        for (const auto& [subject, n] : counts)
            if (s.object && s.object->text() == subject) return n;
        return std::nullopt;
    };
}

TEST(CommandLayerRun, ProblemsBecomeTheirCardsWithoutTouchingTheScene) {
    struct Case {
        Problem problem;
        std::optional<std::string> model;
        Card card;
    };
    // A question or refusal gets an authored chip only when the echo names a model. Text that was
    // not understood gets no chip even with a model, and a help answer is marked as computed.
    const Case cases[] = {
        {Problem::notUnderstood("frob"), "m", Card("Not understood", Body::error("frob"), {})},
        {Problem::question("which chain?"), "m",
         Card("Needs a criterion", Body::question("which chain?"), {Chip(Chip::Source::authored, "m")})},
        {Problem::question("which chain?"), std::nullopt,
         Card("Needs a criterion", Body::question("which chain?"), {})},
        {Problem::refused("not a figure"), "m",
         Card("Out of scope", Body::refusal("not a figure"), {Chip(Chip::Source::authored, "m")})},
        {Problem::refused("not a figure"), std::nullopt, Card("Out of scope", Body::refusal("not a figure"), {})},
        {Problem::answered("a\nb"), std::nullopt,
         Card("What you can say", Body::note("a\nb"), {Chip(Chip::Source::computed, "help")})},
    };
    for (const Case& c : cases) {
        JournalledScene journal;
        // The scene starts with one statement in it, so the comparison below would also catch a
        // run that cleared or rewrote the journal.
        journal.apply(Canon::parse("show the protein as cartoon"));
        const JournalledScene before = journal;
        const Echo echo{"typed", {}, c.problem, c.model};
        EXPECT_EQ(CommandLayer::run(echo, journal, ScriptLocale::enGB), c.card) << c.problem.text;
        EXPECT_EQ(journal, before);
    }
}

TEST(CommandLayerRun, AnEchoWithNothingToRunThrowsAndLeavesTheScene) {
    JournalledScene journal;
    // An echo with neither lines nor a problem breaks the precondition of run. It raises an error
    // rather than a card, and the journal must still be untouched.
    EXPECT_THROW(CommandLayer::run(Echo{"typed", {}, std::nullopt, std::nullopt}, journal, ScriptLocale::enGB),
                 CommandLayer::RunError);
    EXPECT_EQ(journal.mutations(), 0);
    EXPECT_EQ(CommandLayer::RunError::notRunnable().kind(), CommandLayer::RunError::Kind::notRunnable);
    EXPECT_FALSE(CommandLayer::RunError::notRunnable().description().empty());
}

TEST(CommandLayerRun, ABlankTranslatorReplyGivesANotUnderstoodCard) {
    const auto blank = [](const std::string&) -> std::optional<std::string> { return "\n  \n"; };
    // Goes through compile and run together: the blank reply becomes a problem that quotes the
    // typed text, and that problem becomes the card.
    const Echo echo = CommandLayer::compile("make it nice", {}, blank, "m");
    JournalledScene journal;
    const Card card = CommandLayer::run(echo, journal, ScriptLocale::enGB);
    EXPECT_EQ(card, Card("Not understood", Body::error("make it nice"), {}));
    EXPECT_EQ(journal.mutations(), 0);
}

TEST(CommandLayerRun, ALoneCountIsAnsweredNotApplied) {
    const std::string line = rendered("count the residues");
    const auto tally = [](const Statement& s) -> std::optional<std::string> {
        return s.verb == Verb::count ? std::optional<std::string>("76 residues") : std::nullopt;
    };
    const auto noTally = [](const Statement&) -> std::optional<std::string> { return std::nullopt; };
    const std::vector<Chip> countChip{Chip(Chip::Source::computed, "count")};
    // This card is expected both when the tally function returns nothing and when no function is
    // passed, so a missing count never reads as zero.
    const Card nothing("Nothing to count",
                       Body::note("there is no structure loaded, so \"" + line +
                                  "\" has nothing to count. Zero would be an answer, and it is not this one."),
                       countChip);
    struct Case {
        CommandLayer::TallyOf tallyOf;
        Card card;
    };
    const Case cases[] = {
        {tally, Card("Count", Body::note("76 residues"), countChip)}, {noTally, nothing}, {{}, nothing}};
    for (const Case& c : cases) {
        JournalledScene journal;
        EXPECT_EQ(CommandLayer::run(echoOf({"count the residues"}), journal, ScriptLocale::enGB, {}, c.tallyOf),
                  c.card);
        EXPECT_EQ(journal.mutations(), 0);
        // The question must not be written to the script either, so running the same count again
        // would leave no trace.
        EXPECT_TRUE(journal.scene().script.empty());
    }
}

TEST(CommandLayerRun, ACountBesideAnotherLineIsApplied) {
    JournalledScene journal;
    // As one of two lines the count is an ordinary statement: both lines become effects, in the
    // order given, and each counts as a mutation.
    const Card card = CommandLayer::run(echoOf({"count the residues", "show the ligand"}), journal, ScriptLocale::enGB);
    EXPECT_EQ(card.body.effects().size(), 2u);
    EXPECT_EQ(card.body.effects().front().verb(), Verb::count);
    EXPECT_EQ(journal.mutations(), 2);
}

TEST(CommandLayerRun, TitleFollowsTheAtomCounts) {
    struct Case {
        CommandLayer::AtomsIn atomsIn;
        const char* title;
    };
    // One subject with atoms is enough for "Applied", as with 0 and 5. If all counts are 0 or
    // unknown, or there is no counting function, the statements are only "Recorded".
    const Case cases[] = {
        {atomsBySubject({{"the protein", 0}, {"the ligand", 0}}), "Recorded"},
        {atomsBySubject({{"the protein", 0}, {"the ligand", 5}}), "Applied"},
        {atomsBySubject({}), "Recorded"},
        {{}, "Recorded"},
    };
    for (const Case& c : cases) {
        JournalledScene journal;
        const Card card =
            CommandLayer::run(echoOf({"show the protein", "show the ligand"}), journal, ScriptLocale::enGB, c.atomsIn);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.chips, std::vector<Chip>{Chip(Chip::Source::computed, "2 statement(s)")});
        ASSERT_EQ(card.body.kind(), Body::Kind::effects);
        // The effects on the card are the ones the scene holds, so the card shows what was stored,
        // not merely what was asked. They are stored under either title.
        EXPECT_EQ(card.body.effects(), journal.scene().effects);
        EXPECT_EQ(journal.mutations(), 2);
    }
}

TEST(CommandLayerRun, StylesTheRendererDoesNotDrawAreNamedOnceInOrder) {
    JournalledScene journal;
    const Card card = CommandLayer::run(
        echoOf({"show the ligand as volume", "show the protein as slice", "show water as volume"}, "m"), journal,
        ScriptLocale::enGB, atomsBySubject({{"the ligand", 9}}));
    // Volume is asked for first and twice, yet slice leads and volume appears once: the names are
    // gathered without repeats and do not follow the order of the lines. The chips run from the
    // statement count through the model to the styles left out.
    EXPECT_EQ(card.title, "Applied — slice, volume not drawn in v1");
    EXPECT_EQ(card.chips,
              (std::vector<Chip>{Chip(Chip::Source::computed, "3 statement(s)"), Chip(Chip::Source::authored, "m"),
                                 Chip(Chip::Source::computed, "not drawn in v1: slice, volume")}));

    JournalledScene other;
    // No atom counts are passed, yet the title still says "Applied": with a style that is not
    // drawn, the title does not fall back to "Recorded".
    const Card once =
        CommandLayer::run(echoOf({"show the ligand as volume", "show water as volume"}), other, ScriptLocale::enGB);
    EXPECT_EQ(once.title, "Applied — volume not drawn in v1");
    EXPECT_EQ(once.chips.back(), Chip(Chip::Source::computed, "not drawn in v1: volume"));
}

TEST(CommandLayerRun, AFrozenBindingReplacesTheParsedOnes) {
    const FreezeBinding frozen(std::string("the ligand"), "A:ATP 401", std::string("2026-01-02"));
    std::vector<Statement> seen;
    const auto binding = [&](const Statement& s) -> std::optional<FreezeBinding> {
        // Keeps a copy of each statement it is asked about, to show afterwards what the statement
        // looked like at that moment.
        seen.push_back(s);
        return frozen;
    };
    JournalledScene journal;
    const Card card = CommandLayer::run(echoOf({"show the ligand"}), journal, ScriptLocale::enGB, {}, {}, binding);
    ASSERT_EQ(card.body.effects().size(), 1u);
    EXPECT_EQ(card.body.effects()[0].bindings, std::vector<FreezeBinding>{frozen});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].bindings.empty()); // asked before the binding is attached
}

TEST(CommandLayerRun, ALineThatDoesNotParseStopsTheRunAndKeepsWhatWentBefore) {
    JournalledScene journal;
    // The lines are run one by one without undoing. The first is applied, the second cannot be
    // read and ends the run, and the third is never reached, which leaves one mutation and one
    // effect.
    const Echo echo{"typed", {rendered("show the ligand"), "frobnicate", rendered("show water")}, std::nullopt, "m"};
    EXPECT_EQ(CommandLayer::run(echo, journal, ScriptLocale::enGB),
              Card("Not understood", Body::error("frobnicate"), {}));
    EXPECT_EQ(journal.mutations(), 1);
    EXPECT_EQ(journal.scene().effects.size(), 1u);
}

TEST(CommandLayerRun, ChipSourcesReadBackByRawValue) {
    // Covers each source the type lists, so a new one is checked for a matching raw value without
    // a change here. The lookup is by exact case, so "Computed" finds nothing.
    for (const Chip::Source source : Chip::Source::allCases())
        EXPECT_EQ(Chip::Source::fromRawValue(source.rawValue()), source);
    EXPECT_FALSE(Chip::Source::fromRawValue("Computed"));
}

} // namespace
