/*
 * Tests the state a Session carries from one line to the next. Lines go in through canonicalise,
 * which returns the canonical text and may update the working structure, the loaded structures,
 * the last result and the names given to results. The order of the calls in each test is therefore
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Session.hpp"

namespace quib {
namespace {

TEST(Session, WorkOnSetsTheWorkingStructureAndQualifiesBareNouns) {
    // "work on" changes the session and yields no statement, so its canonical text is empty. The
    // words match in any case, and the name keeps its own.
    Session session(ScriptLocale::enGB);
    EXPECT_EQ(session.canonicalise("  Work On 1ABC  "), "");
    EXPECT_EQ(session.workingStructure, "1ABC");
    EXPECT_EQ(session.canonicalise("show the ligand"), "show the ligand of 1ABC");
    // These lines gain no "of 1ABC": the protein stays as typed, the second already names a
    // structure, and a load brings in its own.
    for (const char* line : {"show the protein", "show the ligand of 2xyz", "load 1abc"})
        EXPECT_EQ(session.canonicalise(line), Canon::statement(line, ScriptLocale::enGB)) << line;
    EXPECT_THROW(session.canonicalise("work on"), GrammarError);
}

TEST(Session, LoadsAreRecordedAndWorkOnFindsTheLongerName) {
    // A load is recorded under its "as" name, or else under the file name with its quotes; "load
    // the ligand" leaves no record. "work on protein" then resolves to the recorded "the protein".
    Session session(ScriptLocale::enGB);
    session.canonicalise("load 1abc as the protein");
    session.canonicalise("load \"model.cif\"");
    session.canonicalise("load the ligand");
    EXPECT_EQ(session.structures(), (std::vector<std::string>{"the protein", "\"model.cif\""}));
    session.canonicalise("work on protein");
    EXPECT_EQ(session.workingStructure, "the protein");
    session.canonicalise("work on the protein");
    EXPECT_EQ(session.workingStructure, "the protein");
}

TEST(Session, ResultsAreNamedAndPronounsNeedOne) {
    Session session(ScriptLocale::enGB);
    try {
        session.canonicalise("call that site");
        ADD_FAILURE() << "named nothing";
    } catch (const GrammarError& error) {
        EXPECT_EQ(error.kind(), GrammarError::Kind::danglingReference);
    }
    try {
        session.canonicalise("colour it red");
        ADD_FAILURE() << "coloured nothing";
    } catch (const GrammarError& error) {
        EXPECT_EQ(error.kind(), GrammarError::Kind::danglingReference);
        EXPECT_EQ(error.text(), "it");
    }
    // The refused lines must leave no trace, neither a result nor a name.
    EXPECT_FALSE(session.lastResult);
    EXPECT_TRUE(session.names.empty());

    const std::string selected = session.canonicalise("select the ligand");
    EXPECT_EQ(session.lastResult, selected);
    session.canonicalise("show the protein");
    session.canonicalise("colour the protein in red");
    // Showing and colouring do not replace the last result; a measurement does, further down, and
    // "call that site" then moves the name to it.
    EXPECT_EQ(session.lastResult, selected);
    session.canonicalise("call that site");
    EXPECT_EQ(session.names.at("site"), selected);
    const std::string measured = session.canonicalise("measure the distance between residue 10 and residue 20");
    session.canonicalise("call that site");
    EXPECT_EQ(session.names.at("site"), measured);
    EXPECT_EQ(session.canonicalise("colour it red"), Canon::statement("colour it red", ScriptLocale::enGB));
}

} // namespace
} // namespace quib
