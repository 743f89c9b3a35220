#include "QUIBApp/Base/RecoveryCopy.hpp"

#include <memory>
#include <set>
#include <system_error>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Script/SessionRecovery.hpp"

namespace quib {

namespace {

std::set<std::filesystem::path>& protectedBases() {
    static std::set<std::filesystem::path> bases;
    return bases;
}

// The process's writer, made at the first hand-off; main actor only.
std::unique_ptr<RecoveryWriter>& sharedWriter() {
    static std::unique_ptr<RecoveryWriter> writer;
    return writer;
}

bool writeText(const std::string& body, const std::filesystem::path& base) {
    std::error_code error;
    std::filesystem::create_directories(base / "QUIB", error);
    if (error) return false;
    try {
        files::writeAtomically(SessionRecovery::fileURL(base), body);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

std::filesystem::path RecoveryCopy::earlierFile(const std::filesystem::path& base) {
    return base / "QUIB" / "recovered-earlier.quib";
}

void RecoveryCopy::protectEarlier(const std::filesystem::path& base) {
    if (!protectedBases().insert(base).second) return;
    std::error_code error;
    const auto current = SessionRecovery::fileURL(base);
    if (!std::filesystem::exists(current, error)) return;
    std::filesystem::rename(current, earlierFile(base), error);
}

std::optional<std::vector<std::string>> RecoveryCopy::read(const std::filesystem::path& base) {
    std::error_code error;
    if (std::filesystem::exists(earlierFile(base), error))
        if (auto lines = SessionRecovery::readFile(earlierFile(base))) return lines;
    return SessionRecovery::read(base);
}

void RecoveryCopy::clearEarlier(const std::filesystem::path& base) {
    std::error_code ignored;
    std::filesystem::remove(earlierFile(base), ignored);
}

std::optional<std::string> RecoveryCopy::text(const std::vector<Statement>& statements) {
    if (statements.empty()) return std::nullopt;
    std::string body;
    for (const Statement& statement : statements) {
        body += statement.render(ScriptLocale::enGB);
        body += '\n';
    }
    return body;
}

bool RecoveryCopy::write(const std::vector<Statement>& statements, const std::filesystem::path& base) {
    const auto body = text(statements);
    if (!body) {
        SessionRecovery::clear(base);
        return false;
    }
    return writeText(*body, base);
}

bool RecoveryCopy::writeCopy(const RecoveryWriter::Copy& copy) {
    if (!copy.text) {
        SessionRecovery::clear(copy.base);
        return true;
    }
    return writeText(*copy.text, copy.base);
}

void RecoveryCopy::handOff(const std::vector<Statement>& statements, const std::filesystem::path& base) {
    auto& writer = sharedWriter();
    if (!writer) writer = std::make_unique<RecoveryWriter>(&RecoveryCopy::writeCopy);
    writer->handOff({base, text(statements)});
}

bool RecoveryCopy::finishWrites() { return sharedWriter() ? sharedWriter()->flush() : true; }

void RecoveryCopy::forgetProtectedBases() { protectedBases().clear(); }

} // namespace quib
