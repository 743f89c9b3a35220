#include "QUIBStyle/Script/SessionRecovery.hpp"

#include <system_error>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"

namespace quib {

namespace {

bool isUTF8(const std::string& bytes) { return text::isAscii(bytes) || text::encode(text::decode(bytes)) == bytes; }

} // namespace

std::filesystem::path SessionRecovery::defaultBase() { return files::applicationSupportFolder().parent_path(); }

std::filesystem::path SessionRecovery::fileURL(const std::filesystem::path& base) {
    return base / "QUIB" / "recovered.quib";
}

bool SessionRecovery::write(const std::vector<std::string>& lines, const std::filesystem::path& base) {
    std::vector<std::string> rendered;
    for (const std::string& line : lines)
        if (auto statement = Canon::tryParse(line)) rendered.push_back(statement->render(ScriptLocale::enGB));
    if (rendered.empty()) {
        clear(base);
        return false;
    }
    std::string body = text::join(rendered, "\n");
    try {
        body = Script::parse(body).text();
    } catch (const std::exception&) {
        // Lines that parse alone but not as a script are kept as rendered.
    }
    std::error_code error;
    std::filesystem::create_directories(base / "QUIB", error);
    if (error) return false;
    try {
        files::writeAtomically(fileURL(base), body + "\n");
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> SessionRecovery::read(const std::filesystem::path& base) {
    return readFile(fileURL(base));
}

std::optional<std::vector<std::string>> SessionRecovery::readFile(const std::filesystem::path& file) {
    std::string contents;
    try {
        contents = files::readWhole(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!isUTF8(contents)) return std::nullopt;
    std::vector<Statement> statements;
    try {
        statements = Script::parse(contents).statements();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (statements.empty()) return std::nullopt;
    std::vector<std::string> lines;
    for (const Statement& s : statements) lines.push_back(s.render(ScriptLocale::enGB));
    return lines;
}

std::string SessionRecovery::describe(const std::vector<std::string>& lines) {
    std::vector<std::string> loaded;
    for (const std::string& line : lines) {
        auto statement = Canon::tryParse(line);
        if (statement && statement->verb == Verb::load && statement->object)
            loaded.push_back(statement->object->text());
    }
    return std::to_string(lines.size()) + " statement(s), " +
           (loaded.empty() ? "no structure" : text::join(loaded, ", "));
}

void SessionRecovery::clear(const std::filesystem::path& base) {
    std::error_code ignored;
    std::filesystem::remove(fileURL(base), ignored);
}

} // namespace quib
