/*
 * Checks the recovery copy of a session: writing it, reading it back, clearing it and describing
 * it. Statements are parsed from text, written as canonical lines below a base folder, and
 * compared either as raw bytes or after a round trip through read. The fixture points
 * XDG_DATA_HOME at a fresh temporary folder before it asks for the default base, and the file
 * tests depend on that order. The main promise under test is that a failed write leaves the
 * earlier copy untouched.
 */
#include "QUIBStyle/Script/SessionRecovery.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "QUIBCore/Files.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib {
namespace {

namespace fs = std::filesystem;

std::vector<Statement> statementsOf(const std::vector<std::string>& lines) {
    std::vector<Statement> statements;
    for (const std::string& line : lines) statements.push_back(Canon::parse(line));
    return statements;
}

// Passes an absent result through unchanged, so a test can tell "nothing to recover" from an empty
// list of statements.
std::optional<std::vector<std::string>> linesOf(const std::optional<std::vector<Statement>>& statements) {
    if (!statements) return std::nullopt;
    std::vector<std::string> lines;
    for (const Statement& statement : *statements) lines.push_back(statement.render(ScriptLocale::enGB));
    return lines;
}

// Each test gets its own XDG_DATA_HOME, so nothing touches the user's folder.
class SessionRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // folder's name is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "quib-recovery-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The old value is copied before setenv, because the pointer from getenv may stop being
        // valid once the variable changes.
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // Must come after setenv, as the default base follows XDG_DATA_HOME.
        base = SessionRecovery::defaultBase();
    }
    void TearDown() override {
        if (saved)
            ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // A test may end early with the folder still read-only, and its contents could then not be
        // removed, so the permissions are restored first. Errors are ignored because some tests
        // never create the folder.
        std::error_code ignored;
        fs::permissions(base / "QUIB", fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string stored() const { return files::readWhole(SessionRecovery::fileURL(base)); }
    void store(const std::string& text) const {
        fs::create_directories(base / "QUIB");
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the caller goes on. Binary mode keeps the bytes exactly as given.
        std::ofstream(SessionRecovery::fileURL(base), std::ios::binary) << text;
    }
    std::size_t filesInFolder() const {
        // Counts each entry, so a leftover temporary file shows up whatever its name is.
        return std::size_t(std::distance(fs::directory_iterator(base / "QUIB"), fs::directory_iterator()));
    }

    fs::path folder, base;
    std::optional<std::string> saved;
};

TEST_F(SessionRecoveryTest, TheCopyLivesInTheApplicationSupportFolder) {
    // Also shows that the default base is the XDG_DATA_HOME folder itself.
    EXPECT_EQ(SessionRecovery::fileURL(base), folder / "QUIB" / "recovered.quib");
    EXPECT_EQ(SessionRecovery::fileURL(base).parent_path(), files::applicationSupportFolder());
}

TEST_F(SessionRecoveryTest, WriteGivesEachStatementItsCanonicalLineAndCreatesTheFolder) {
    // A statement's frozen record stays out of the copy.
    std::vector<Statement> frozen = statementsOf({"show residues from 3 to 9 as sticks"});
    frozen[0].bindings.push_back(FreezeBinding(std::string("residues 3 to 9"), "A:3-9", std::string("2024-01-01")));
    struct Case {
        std::vector<Statement> statements;
        bool written;
        std::string file; // empty: no file afterwards
        std::vector<std::string> read;
    };
    // The second case shows that lines are rendered anew rather than copied: "color the ligand
    // red" comes back as "colour the ligand in red".
    const Case cases[] = {
        {frozen, true, "show residues from 3 to 9 as sticks\n", {"show residues from 3 to 9 as sticks"}},
        {statementsOf({"load 1abc", "color the ligand red"}),
         true,
         "load 1abc\ncolour the ligand in red\n",
         {"load 1abc", "colour the ligand in red"}},
        {{}, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.empty() ? "no statements" : c.file);
        // Removing the whole folder makes write create it again in each case that has statements.
        fs::remove_all(base / "QUIB");
        if (!c.written) store("load 9old\n"); // an earlier copy, which goes
        // With no statements, write returns false and removes the earlier copy. A write that fails
        // also returns false but keeps that copy, so the return value alone does not tell whether
        // a file remains.
        EXPECT_EQ(SessionRecovery::write(c.statements, base), c.written);
        if (c.file.empty()) {
            EXPECT_FALSE(fs::exists(SessionRecovery::fileURL(base)));
            EXPECT_EQ(SessionRecovery::read(base), std::nullopt);
        } else {
            EXPECT_EQ(stored(), c.file);
            EXPECT_EQ(linesOf(SessionRecovery::read(base)), c.read);
        }
    }
}

TEST_F(SessionRecoveryTest, ReadFindsNothingToRecoverInAnythingButAScript) {
    struct Case {
        std::string name;
        std::optional<std::string> file;
        std::optional<std::vector<std::string>> read;
    };
    // Reading is all or nothing: one line that does not parse discards the valid line before it.
    // The malformed bytes sit in comment lines, which shows that the encoding is checked over the
    // whole file and not just in the statements. A file holding no statements counts as nothing to
    // recover, not as an empty session.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"only comments", "# quib 0.1 \u00B7 locale en-GB\n# nothing\n\n", std::nullopt},
        {"not a script", "show the protein\nfrobnicate the wibble\n", std::nullopt},
        {"not UTF-8", "show the protein\n# caf\xE9\n", std::nullopt},
        {"an overlong form", "show the protein\n# \xC0\xAF\n", std::nullopt},
        {"comments and blanks are left out", "# kept\n\nload 1abc\n\nshow water\n",
         std::vector<std::string>{"load 1abc", "show water"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, without which the "missing" case could depend on its
        // place in the table.
        SessionRecovery::clear(base);
        if (c.file) store(*c.file);
        EXPECT_EQ(linesOf(SessionRecovery::read(base)), c.read);
    }
}

TEST_F(SessionRecoveryTest, AFailedWriteLeavesTheEarlierCopyWhole) {
    ASSERT_TRUE(SessionRecovery::write(statementsOf({"load 1abc", "show the protein as cartoon"}), base));
    const std::string before = stored();

    // The disk fills up in the middle of the new copy.
    std::vector<std::string> many(2000, "show the protein as cartoon");
    many.front() = "load 2xyz";
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. Keeping the hard limit lets an ordinary process raise the
    // soft one again afterwards.
    const rlimit small{1024, limit.rlim_max};
    // By default, passing the size limit raises SIGXFSZ and ends the process. With the signal
    // ignored, the write call returns an error that the code can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later, so that the limit and the signal handler are
    // restored before any expectation can write output of its own.
    const bool written = SessionRecovery::write(statementsOf(many), base);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(filesInFolder(), 1u); // no temporary left behind

    // The folder cannot be written to (a permission only binds a non-root user).
    if (::geteuid() != 0) {
        // Without write permission the existing copy can still be read, but no file can be created
        // or renamed in the folder.
        fs::permissions(base / "QUIB", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(SessionRecovery::write(statementsOf({"load 3new"}), base));
        // Restored before the check so that the rest of the test runs with a normal folder.
        fs::permissions(base / "QUIB", fs::perms::owner_all);
        EXPECT_EQ(stored(), before);
    }

    // The folder cannot be made: a file stands where it would go.
    const fs::path blocked = folder / "blocked";
    // A plain file is passed as the base, so no folder can be created beneath it, even by root.
    std::ofstream(blocked) << "x";
    EXPECT_FALSE(SessionRecovery::write(statementsOf({"load 1abc"}), blocked));
}

TEST_F(SessionRecoveryTest, ClearIgnoresAMissingFile) {
    // Clearing is tried before any file exists and again after it has been removed; neither call
    // may throw.
    SessionRecovery::clear(base);
    ASSERT_TRUE(SessionRecovery::write(statementsOf({"load 1abc"}), base));
    SessionRecovery::clear(base);
    EXPECT_FALSE(fs::exists(SessionRecovery::fileURL(base)));
    SessionRecovery::clear(base);
}

// A plain TEST, as no file is touched. It needs a suite name different from the fixture's, because
// GoogleTest does not allow TEST and TEST_F in one suite.
TEST(SessionRecovery, DescribeCountsEveryLineAndNamesTheLoads) {
    struct Case {
        std::vector<std::string> lines;
        std::string description;
    };
    // The count covers all statements, loads included, so three lines with two loads give 3 and
    // then both names in script order.
    const Case cases[] = {
        {{}, "0 statement(s), no structure"},
        {{"show water", "hide the ligand", "colour the ligand red"}, "3 statement(s), no structure"},
        {{"load 1abc", "show the protein as cartoon"}, "2 statement(s), 1abc"},
        {{"load 1abc", "show water", "load 2xyz"}, "3 statement(s), 1abc, 2xyz"},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionRecovery::describe(statementsOf(c.lines)), c.description);
}

} // namespace
} // namespace quib
