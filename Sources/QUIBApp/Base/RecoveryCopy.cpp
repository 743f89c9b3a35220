/*
 * Sets an older copy aside by renaming it, picks which copy to read back, and sends new copies to
 * one shared writer. protectEarlier records the bases it succeeded for, and read consults that
 * record before trying the earlier file. These sets have no lock, so they belong to one thread;
 * writeCopy runs on the writer's thread and touches none of them.
 */
#include "QUIBApp/Base/RecoveryCopy.hpp"

#include <memory>
#include <set>
#include <system_error>

#include "QUIBStyle/Script/SessionRecovery.hpp"

namespace quib {

namespace {

std::set<std::filesystem::path>& protectedBases() {
    static std::set<std::filesystem::path> bases;
    return bases;
}

// The bases whose copy this process moved aside: an earlier copy in any
// other was left by an older session than the one the current copy holds.
std::set<std::filesystem::path>& movedAside() {
    static std::set<std::filesystem::path> bases;
    return bases;
}

// The process's writer, made at the first hand-off; main actor only.
std::unique_ptr<RecoveryWriter>& sharedWriter() {
    static std::unique_ptr<RecoveryWriter> writer;
    return writer;
}

} // namespace

std::filesystem::path RecoveryCopy::earlierFile(const std::filesystem::path& base) {
    return base / "QUIB" / "recovered-earlier.quib";
}

void RecoveryCopy::protectEarlier(const std::filesystem::path& base) {
    // The base is marked before the rename is tried, so a failure is not retried, and a later call
    // cannot move this session's own copy over the earlier one.
    if (!protectedBases().insert(base).second) return;
    std::error_code error;
    const auto current = SessionRecovery::fileURL(base);
    if (!std::filesystem::exists(current, error)) return;
    std::filesystem::rename(current, earlierFile(base), error);
    if (!error) movedAside().insert(base);
}

std::optional<std::vector<Script::Line>> RecoveryCopy::read(const std::filesystem::path& base) {
    std::error_code error;
    // An earlier file that is gone or yields no lines falls through to the current copy.
    if (movedAside().contains(base) && std::filesystem::exists(earlierFile(base), error))
        if (auto lines = SessionRecovery::readLines(earlierFile(base))) return lines;
    return SessionRecovery::readLines(SessionRecovery::fileURL(base));
}

void RecoveryCopy::clearEarlier(const std::filesystem::path& base) {
    std::error_code ignored;
    std::filesystem::remove(earlierFile(base), ignored);
}

bool RecoveryCopy::writeCopy(const RecoveryWriter::Copy& copy) {
    if (!copy.text) {
        SessionRecovery::clear(copy.base);
        return true;
    }
    return SessionRecovery::writeText(*copy.text, copy.base);
}

void RecoveryCopy::handOff(const std::vector<Statement>& statements, const std::filesystem::path& base) {
    auto& writer = sharedWriter();
    if (!writer) writer = std::make_unique<RecoveryWriter>(&RecoveryCopy::writeCopy);
    writer->handOff({base, SessionRecovery::text(statements)});
}

// Without a writer nothing was handed over, so there is nothing to wait for.
bool RecoveryCopy::finishWrites() { return sharedWriter() ? sharedWriter()->flush() : true; }

void RecoveryCopy::forgetProtectedBases() {
    protectedBases().clear();
    movedAside().clear();
}

} // namespace quib
