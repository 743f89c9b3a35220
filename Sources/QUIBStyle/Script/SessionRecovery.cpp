/*
 * Stores a session's statements as script text under a base folder and reads them back. Writing
 * passes from write through text to writeText; reading passes from read through readLines, which
 * parses the file, to statements, which unwraps the parsed lines. Failures to write or read come
 * back as false or an empty optional without the cause, so callers cannot tell a missing file from
 * an unreadable one.
 */
#include "QUIBStyle/Script/SessionRecovery.hpp"

#include <system_error>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Script.hpp"

namespace quib {

std::filesystem::path SessionRecovery::defaultBase() { return files::applicationSupportFolder().parent_path(); }

std::filesystem::path SessionRecovery::fileURL(const std::filesystem::path& base) {
    return base / "QUIB" / "recovered.quib";
}

std::optional<std::string> SessionRecovery::text(const std::vector<Statement>& statements) {
    if (statements.empty()) return std::nullopt;
    std::string body;
    for (const Statement& statement : statements) {
        body += statement.render(ScriptLocale::enGB);
        body += '\n';
    }
    return body;
}

bool SessionRecovery::write(const std::vector<Statement>& statements, const std::filesystem::path& base) {
    const auto body = text(statements);
    if (!body) {
        // With nothing to save, the earlier copy is removed, so that a later read does not bring
        // back statements the session no longer has.
        clear(base);
        return false;
    }
    return writeText(*body, base);
}

bool SessionRecovery::writeText(const std::string& text, const std::filesystem::path& base) {
    std::error_code error;
    // A folder that already exists sets no error, so the error code is tested and not the return
    // value, which would be false in that case.
    std::filesystem::create_directories(base / "QUIB", error);
    if (error) return false;
    try {
        files::writeAtomically(fileURL(base), text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::optional<std::vector<Statement>> SessionRecovery::read(const std::filesystem::path& base) {
    const auto lines = readLines(fileURL(base));
    if (!lines) return std::nullopt;
    return statements(*lines);
}

std::vector<Statement> SessionRecovery::statements(const std::vector<Script::Line>& lines) {
    std::vector<Statement> statements;
    statements.reserve(lines.size());
    // Dereferenced without a test: each line passed in must hold a statement, which readLines
    // ensures for its own results.
    for (const Script::Line& line : lines) statements.push_back(*line.statement);
    return statements;
}

std::optional<std::vector<Script::Line>> SessionRecovery::readLines(const std::filesystem::path& file) {
    std::string contents;
    try {
        contents = files::readWhole(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!text::isUTF8(contents)) return std::nullopt;
    std::vector<Script::Line> statements;
    try {
        // Lines without a statement are dropped here, which is what lets statements dereference
        // the rest. An exception from the parser rejects the whole file, including lines already
        // collected.
        for (Script::Line& line : Script::parse(contents).lines)
            if (line.statement) statements.push_back(std::move(line));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (statements.empty()) return std::nullopt;
    return statements;
}

std::string SessionRecovery::describe(const std::vector<Statement>& statements) {
    std::vector<std::string> loaded;
    // Loads are listed in script order and repeats are kept, while the count covers statements of
    // every verb: two loads of 1abc and a show give "3 statement(s), 1abc, 1abc".
    for (const Statement& statement : statements)
        if (statement.verb == Verb::load && statement.object) loaded.push_back(statement.object->text());
    return std::to_string(statements.size()) + " statement(s), " +
           (loaded.empty() ? "no structure" : text::join(loaded, ", "));
}

void SessionRecovery::clear(const std::filesystem::path& base) {
    std::error_code ignored;
    // The overload with an error code reports failure through it instead of throwing.
    std::filesystem::remove(fileURL(base), ignored);
}

} // namespace quib
