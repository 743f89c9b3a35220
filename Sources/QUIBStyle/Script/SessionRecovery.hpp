#pragma once

// The copy of the session's statements kept on disk so an unsaved session survives a crash.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Script.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// A copy of the session's statements kept on disk so that an unsaved session
// survives a crash: `<base>/QUIB/recovered.quib`, one canonical British line
// per statement, no stamp line. The copy is replaced atomically, so a reader
// sees the old copy or the whole new one. Nothing here throws.
struct SessionRecovery {
    SessionRecovery() = delete;

    // The folder that holds the user's application-support folder:
    // $XDG_DATA_HOME, by default ~/.local/share.
    static std::filesystem::path defaultBase();
    static std::filesystem::path fileURL(const std::filesystem::path& base);

    // The copy's text for the statements: each one's line, without its frozen
    // records; none when there are none.
    static std::optional<std::string> text(const std::vector<Statement>& statements);
    // Writes the statements' copy; with none, clears the copy and returns
    // false. False too when the folder or the file cannot be written, and
    // then the earlier copy stays as it was.
    static bool write(const std::vector<Statement>& statements, const std::filesystem::path& base);
    // Writes a copy's text as it stands, with the same failures as write.
    static bool writeText(const std::string& text, const std::filesystem::path& base);
    // The statements the copy holds, read once from its text. None when there
    // is nothing to recover: no file, unreadable, not UTF-8, not a script, or
    // a script without statements.
    static std::optional<std::vector<Statement>> read(const std::filesystem::path& base);
    // The same reading of any copy file, such as one moved aside, each
    // statement's line with the text it was read from, so a replay need not
    // read it again.
    static std::optional<std::vector<Script::Line>> readLines(const std::filesystem::path& file);
    // The statements of lines readLines gave, in their order.
    static std::vector<Statement> statements(const std::vector<Script::Line>& lines);
    // "2 statement(s), 1abc" — the loaded objects, or "no structure".
    static std::string describe(const std::vector<Statement>& statements);
    // Errors, a missing file among them, are ignored.
    static void clear(const std::filesystem::path& base);
};

} // namespace quib
