/*
 * Checks how script statements that had no effect are reported, and how clauses that cannot be
 * honoured are refused. Script lines are parsed by Canon, then passed to UnappliedStatements,
 * which returns notices of a verb and a reason, or to UnknownClause, which returns a refusal text
 * or nothing. Atom resolution is replaced by small callables that return a fixed outcome, so no
 * structure is loaded here. Many expectations compare full sentences, so a change of wording in
 * the library has to be matched here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/UnappliedStatements.hpp"
#include "QUIBStyle/Script/UnknownClause.hpp"

using namespace quib;

namespace {

using Notice = UnappliedStatements::Notice;
using EmptyOrCount = UnappliedStatements::EmptyOrCount;

// For lines that are expected to parse: one statement comes back for each, in order. Lines that
// may not parse go through `readable` instead.
std::vector<Statement> parsed(const std::vector<std::string>& lines) {
    std::vector<Statement> statements;
    for (const std::string& line : lines) statements.push_back(Canon::parse(line));
    return statements;
}

// The lines that read as statements, as a script's text enters.
std::vector<Statement> readable(const std::vector<std::string>& lines) {
    std::vector<Statement> statements;
    // A line that gives no statement is skipped, so the result can be shorter than the input: the
    // four lines of the still-figure script leave three statements.
    for (const std::string& line : lines)
        if (auto statement = Canon::tryParse(line)) statements.push_back(std::move(*statement));
    return statements;
}

// Stands in for real atom resolution: both arguments are ignored and each subject gets the same
// outcome. The outcome is captured by value because the callable outlives this function's
// parameter.
UnappliedStatements::Resolver always(EmptyOrCount outcome) {
    return [outcome](const ObjectPhrase&, const std::optional<std::string>&) { return outcome; };
}

} // namespace

TEST(UnappliedStatements, AStillFigureGetsOneSpinNotice) {
    const std::vector<Statement> script =
        readable({"spin about y", "show the ligand", "no such statement", "spin about x"});
    // Two spins in the script must give one notice, not two. The flag decides whether there is
    // anything to report: the same script with `true` gives none.
    const std::vector<Notice> notices = UnappliedStatements::forStill(script, false);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].verb, "spin");
    EXPECT_TRUE(UnappliedStatements::forStill(script, true).empty());
    EXPECT_TRUE(UnappliedStatements::forStill(readable({"show the ligand"}), false).empty());
    // The reason points to no export format, since there is no moving one.
    EXPECT_EQ(UnappliedStatements::lines(notices),
              std::vector<std::string>{"spin      not applied \u2014 a still figure cannot spin. It turns in the app's "
                                       "viewport; everything else in this script was applied."});
    EXPECT_EQ(notices[0].reason.find("movie"), std::string::npos);
}

// The verb is padded to nine columns and followed by one space. "reResolve" and "annotated" fill
// the nine exactly, while the eleven letters of "measurement" stay whole and push the text to the
// right. In the spin line above, four letters get five spaces of padding plus that one.
TEST(UnappliedStatements, LinesPadTheVerbToNineWithoutCutting) {
    EXPECT_EQ(UnappliedStatements::lines({{"reResolve", "x"}, {"annotated", "y"}, {"measurement", "z"}}),
              (std::vector<std::string>{"reResolve not applied \u2014 x", "annotated not applied \u2014 y",
                                        "measurement not applied \u2014 z"}));
}

// Runs single statements against a fixed resolver outcome. The outcome is given even where the
// subject should not be resolved, so a statement wrongly sent to the resolver would show up as an
// unexpected notice.
TEST(UnappliedStatements, EmptyAndRefusedSubjects) {
    struct Case {
        const char* line;
        EmptyOrCount outcome;
        std::vector<Notice> notices;
    };
    // A zero count draws a notice for `show`, a count of 12 draws none, and a refusal passes its
    // reason on. For `count`, zero is a valid answer and stays silent, but a refusal is still
    // reported. Notices quote the statement in canonical form, so "colour the ligand red" comes
    // back as `colour the ligand in red`.
    const std::vector<Case> cases{
        {"show the ligand",
         EmptyOrCount::count(0),
         {{"show", "`the ligand` selects no atoms, so `show the ligand` left the figure as it was"}}},
        {"show the ligand", EmptyOrCount::count(12), {}},
        {"colour the ligand red",
         EmptyOrCount::refused("no ligand here"),
         {{"colour", "`colour the ligand in red` \u2014 no ligand here"}}},
        {"count the water", EmptyOrCount::count(0), {}},
        {"count the water", EmptyOrCount::refused("no model"), {{"count", "`count the water` \u2014 no model"}}},
        // Statements that change no atoms are never resolved.
        {"colour the background white", EmptyOrCount::count(0), {}},
        {"select nothing", EmptyOrCount::count(0), {}},
        {"hide the labels", EmptyOrCount::refused("no"), {}},
        {"hide the cartoon", EmptyOrCount::count(0), {}},
        {"load 1abc", EmptyOrCount::count(0), {}},
        {"turn the view 90 degrees about y", EmptyOrCount::count(0), {}},
        {"spin", EmptyOrCount::count(0), {}},
        {"show the symmetry mates", EmptyOrCount::count(0), {}},
        {"call that the rim", EmptyOrCount::count(0), {}},
        // A background without a colour is resolved like any subject.
        {"colour the background by chain",
         EmptyOrCount::count(0),
         {{"colour", "`the background` selects no atoms, so `colour the background by chain` left the figure as "
                     "it was"}}},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the trace is what names the line that failed.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(UnappliedStatements::forEmptyResolution(parsed({c.line}), always(c.outcome)), c.notices);
    }
}

TEST(UnappliedStatements, TheResolverGetsTheFirstFrozenResolution) {
    Statement statement = Canon::parse("show the pocket");
    // Two bindings are set so that the test can tell which is handed over: the resolver must see
    // "A:45-52" and not "B:1".
    statement.bindings = {FreezeBinding(std::nullopt, "A:45-52"), FreezeBinding(std::nullopt, "B:1")};
    std::vector<std::pair<std::string, std::optional<std::string>>> seen;
    // Records what it is asked instead of looking anything up. Returning a count of one keeps the
    // subject from being treated as empty or refused.
    const auto resolve = [&](const ObjectPhrase& object, const std::optional<std::string>& frozen) {
        seen.emplace_back(object.text(), frozen);
        return EmptyOrCount::count(1);
    };
    UnappliedStatements::forEmptyResolution({statement, Canon::parse("show the ligand")}, resolve);
    // Calls arrive in script order, and a statement without bindings passes no frozen text.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::optional<std::string>>>{{"the pocket", "A:45-52"},
                                                                                     {"the ligand", std::nullopt}}));
}

TEST(UnappliedStatements, WhatActsOnTheFigureRatherThanOnAtoms) {
    // Near pairs mark the boundary. "show the map" acts on no atoms, but "show the residues near
    // the map" does act on atoms, since the map only narrows its subject. Likewise "hide the
    // cartoon" is true, while "show the protein as cartoon" is false.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"hide cartoon", true},
        {"hide the cartoon", true},
        {"hide the labels", true},
        {"colour the background white", true},
        {"colour the background in black", true},
        {"show the unit cell", true},
        {"hide the unit cell", true},
        {"show the symmetry mates", true},
        {"hide the symmetry mates", true},
        {"show the ramachandran", true},
        {"show the map", true},
        {"contour the map at 1.5 sigma", true},
        {"hide the difference map", true},
        {"slice the map through the ligand", true},
        {"sharpen the map by 50", true},
        {"show the residues near the map", false},
        {"turn the view 90 degrees about y", true},
        {"show the protein as cartoon", false},
        {"colour the protein in red", false},
        {"hide the ligand", false},
        {"show the residues named CYS as sticks", false},
    };
    for (const auto& [line, acts] : cases)
        EXPECT_EQ(UnappliedStatements::actsOnNoAtoms(Canon::parse(line)), acts) << line;
}

TEST(UnknownClause, KnownDecorations) {
    using Kind = Modifier::Kind;
    struct Case {
        Modifier modifier;
        bool known;
    };
    // The modifiers are built directly, without the parser. Trailing words do not spoil a match,
    // as "soft shadows please" is still known, and a clause with nothing after "with" is not
    // known.
    const std::vector<Case> cases{
        {Modifier(Kind::withDecoration, "with teal carbons", {"teal", "carbons"}), true},
        {Modifier(Kind::withDecoration, "with soft shadows please", {"soft shadows please"}), true},
        {Modifier(Kind::withDecoration, "with their names", {"names"}), true},
        {Modifier(Kind::withDecoration, "with wobbles", {"wobbles"}), false},
        {Modifier(Kind::withDecoration, "with", {}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnknownClause::isKnownDecoration(c.modifier), c.known) << c.modifier.canonical;
}

TEST(UnknownClause, RefusalsQuoteTheClauseAndTheSubject) {
    // An empty result means there is no objection. The verb matters as well as the clause: `label`
    // lets "with wobbles" through, while `show` below refuses it.
    EXPECT_FALSE(UnknownClause::refusal(Canon::parse("show the ligand as sticks with outlines")));
    EXPECT_FALSE(UnknownClause::refusal(Canon::parse("label the ligand with wobbles")));
    EXPECT_FALSE(UnknownClause::refusal(Canon::parse("select the ligand")));
    // Of the two clauses only the unknown one is quoted; the known `with outlines` before it must
    // neither trigger a refusal nor hide the second.
    EXPECT_EQ(UnknownClause::refusal(Canon::parse("show the protein with outlines with wobbles")),
              "`with wobbles` is neither a decoration QUIB draws nor a filter it computes. Applied as written it "
              "would style EVERY the protein, which is what it did until now \u2014 a figure of the whole protein "
              "captioned as a subset. Decorations: `with outlines`, `with <colour> carbons`, `with N \u00c5 carve "
              "around X`. Filters: `buried`, `exposed`, `with SASA above N`, `within N \u00c5 of X`.");
    Statement noObject = Canon::parse("colour the protein with wobbles");
    // Removing the object after parsing reaches the wording for a statement without a subject,
    // where "atom" stands in its place.
    noObject.object.reset();
    // The empty default turns a missing refusal into an ordinary test failure, because the search
    // then finds nothing, instead of reading an empty optional.
    EXPECT_NE(UnknownClause::refusal(noObject).value_or("").find("style EVERY atom, "), std::string::npos);
    // A select takes filters, so even a decoration word is refused.
    EXPECT_EQ(UnknownClause::refusal(Canon::parse("select the protein with outlines")),
              "`with outlines` is not a filter QUIB knows. It would otherwise have selected EVERY the protein \u2014 "
              "the whole point of the clause discarded. Computed filters that do work: `buried`, `exposed`, `with "
              "SASA above N`, `not well supported by density`, `within N \u00c5 of X`.");
}
