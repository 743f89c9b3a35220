// Saving the session to a script file, and resetting the window.

#include <system_error>

#include "QUIBApp/Base/RecoveryCopy.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBCore/Files.hpp"

namespace quib {

namespace {

namespace fs = std::filesystem;

// Loads of local files by quoted path; accession loads do not count.
bool loadsByPath(const std::string& line) {
    return line.starts_with("load \"") || line.find(" load \"") != std::string::npos;
}

} // namespace

void ScriptSession::saveSession(const std::optional<std::string>& name) {
    std::vector<std::string> lines;
    for (const Statement& statement : script.activeStatements()) lines.push_back(statement.render(ScriptLocale::enGB));
    const std::size_t count = lines.size();
    if (count == 0) {
        cards.problem("There is nothing to save yet: the session has no statements in it.", "Nothing to save");
        return;
    }
    // No one is there to choose a file, and the session is the script being run.
    if (const auto& unattended = launch.unattended())
        return cards.note("A batch run writes no session file: the script it runs, " + unattended->script +
                          ", is the session, and opening it brings it back.");
    if (!launch.chooseSaveFile()) return;
    const auto url = launch.chooseSaveFile()(
        proposedSessionName(name),
        std::to_string(count) + " statement(s) — the script is the session, and opening this file brings it back.");
    if (!url || url->empty()) return;
    const std::string file = url->filename().string();
    try {
        files::writeAtomically(*url, script.text() + "\n");
    } catch (const Error& error) {
        cards.problem("The session could not be written to " + file + ": " + error.description(), "Not saved");
        return;
    } catch (const std::exception& error) {
        cards.problem("The session could not be written to " + file + ": " + error.what(), "Not saved");
        return;
    }
    std::error_code ignored;
    // Through the writer, so a copy still pending cannot bring it back.
    if (auto base = recoveryBase(); base && fs::exists(*base, ignored)) RecoveryCopy::handOff({}, *base);
    std::size_t byPath = 0;
    for (const std::string& line : lines)
        if (loadsByPath(line)) byPath += 1;
    std::string sentence =
        "Saved " + std::to_string(count) + " statement(s) to " + file + ". Open it to bring this session back.";
    if (byPath > 0)
        sentence +=
            " It loads " + std::to_string(byPath) + " file(s) by path; keep them there, or reopening cannot find them.";
    cards.note(sentence);
}

void ScriptSession::resetSession() {
    resetContents();
    measurements.reset();
    fetches.reset();
    scene = JournalledScene{};
    script = ScriptWorkspace(ScriptLocale::enGB);
    utterance.clear();
    cards.reset();
    foreignPlan_.reset();
    shown.reset();
    ligands.reset();
    matrix.reset();
    forgetRunLoads();
    stopSpin();
    members.reset();
    replay.reset();
    map.reset();
    annotations.reset();
    defaultColourLine_.reset();
    pendingOpeningLook_.reset();
    deferringOpeningLook_ = false;
    sessionResets_ += 1;
}

void ShellView::resetSession() {
    bar.reset();
    panels.reset();
    sequence.reset();
    chat.clear();
    // The exchange counter keeps growing: a reply begun before the reset
    // carries an id no exchange of the new session can have.
    ScriptSession::resetSession();
}

} // namespace quib
