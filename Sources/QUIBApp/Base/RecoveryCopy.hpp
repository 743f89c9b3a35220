#pragma once

// The session's recovery copy on disk, with a crashed session's earlier copy kept aside.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Base/RecoveryWriter.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// Keeps a crashed session's copy from being lost to the next launch. The
// first time this process is about to write or remove the copy in a base,
// an existing copy is first moved aside (renamed, same folder); recovery
// replays the copy this process moved aside when there is one. The window's copies go
// through one writer thread for the process (handOff); whatever reads,
// moves or removes a copy on the main actor finishes its writes first.
struct RecoveryCopy {
    RecoveryCopy() = delete;

    static std::filesystem::path earlierFile(const std::filesystem::path& base);
    // Moves an existing copy aside, once per base and process. Errors leave the copy where it is.
    static void protectEarlier(const std::filesystem::path& base);
    // The copy this process moved aside when there is one, else the current
    // (an earlier copy this process did not make is an older session's);
    // none when neither holds a statement. The same reading rules as the current copy.
    // Each statement's line comes with the text it was read from.
    static std::optional<std::vector<Script::Line>> read(const std::filesystem::path& base);
    static void clearEarlier(const std::filesystem::path& base);
    // The writer thread's work: writes the text, or removes the copy for
    // none. False only when a text could not be written.
    static bool writeCopy(const RecoveryWriter::Copy& copy);
    // Hands the statements' copy (none removes it), in SessionRecovery's
    // form, to the process's writer and returns without waiting for the disk.
    static void handOff(const std::vector<Statement>& statements, const std::filesystem::path& base);
    // Waits until every copy handed over is on disk; false when a write
    // failed since the last wait. Quitting and closing a window wait here.
    static bool finishWrites();
    // Forgets which bases were protected, as a new process would.
    static void forgetProtectedBases();
};

} // namespace quib
