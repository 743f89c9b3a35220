// Opening statement scripts and foreign command scripts in the window.

#include <iostream>

#include "QUIBApp/Session/ScriptText.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Script/MeasurementFreezing.hpp"

namespace quib {

namespace fs = std::filesystem;

// There is no sandbox here, so an unreadable file is simply unreadable: no
// access scope is begun or ended.
void ScriptSession::openScript(const fs::path& url) {
    const std::string file = url.filename().string();
    const ScriptText read = ScriptText::read(url);
    if (!read.text) {
        std::cerr << text::escapedControls("script    " + file + " could not be read" + read.refusal) << "\n";
        cards.problem(file + " could not be read" + read.refusal + ".", "Not run");
        return;
    }
    Script parsedScript;
    try {
        parsedScript = Script::parse(*read.text);
    } catch (const std::exception&) {
        cards.note(file + " is not a valid QUIB script.");
        return;
    }
    const std::vector<Statement> all = parsedScript.statements();
    replay.releaseOnly(FrozenRecords::reResolved(all));
    std::cerr << text::escapedControls("script    " + file + " \u00b7 " + std::to_string(all.size()) + " statements")
              << "\n";

    ReplayBindings bindings;
    for (const Statement& statement : all)
        if (!statement.bindings.empty()) bindings.insert_or_assign(statement, statement.bindings.front());
    replay.play(all, std::move(bindings));

    const ReplayingLines replaying(*this);
    // Each line runs as the statement it was read as: the file's text is not read again.
    for (const Script::Line& line : parsedScript.lines) {
        if (!line.statement) continue;
        utterance.type(line.statement->render(ScriptLocale::enGB));
        const std::string said = utterance.text();
        const std::optional<CommandLayer::Echo> echo = echoOfRead(*line.statement, line.read);
        compile(echo ? &*echo : nullptr);
        runFiled(said);
    }
    replay.stop();
}

// The translation is shown as a plan and runs only on the user's Run: the
// script is someone else's, its load lines read paths and start fetches, and
// no sandbox stands between them and the user's files.
void ScriptSession::openForeignScript(const fs::path& url, const ForeignScriptImporter& importer,
                                      const std::string& dialect, const std::string& refusal) {
    const std::string file = url.filename().string();
    const ScriptText read = ScriptText::read(url);
    if (!read.text) {
        cards.problem(file + " could not be read" + read.refusal + ".", "Not run");
        return;
    }
    ForeignScriptImporter::Converted converted;
    try {
        converted = importer.convert(*read.text);
    } catch (const Error& error) {
        cards.note(file + " is not a " + refusal + " this can translate: " + error.description());
        return;
    } catch (const std::exception& error) {
        cards.note(file + " is not a " + refusal + " this can translate: " + error.what());
        return;
    }
    cards.note(file + ": " + std::to_string(converted.statementCount) + " statement(s) translated from " + dialect +
               ".");
    for (const std::string& skipped : converted.skipped)
        cards.note("not translated: " + text::escapedControls(skipped));
    ForeignPlan plan{file, dialect, ForeignScriptImporter::statementLines(converted)};
    if (plan.lines.empty()) {
        foreignPlan_.reset();
        return;
    }
    cards.add(CommandLayer::Card(ForeignPlan::cardTitle, CommandLayer::Card::Body::note(plan.cardText()),
                                 std::vector<CommandLayer::Chip>{}));
    // The notes above end the overlay line's story otherwise: the last word is how to run the plan.
    cards.answer(OverlayLine::Answered::said(plan.prompt()));
    foreignPlan_ = std::move(plan);
}

void ScriptSession::runForeignPlan() {
    if (!foreignPlan_) return;
    const std::vector<std::string> lines = std::move(foreignPlan_->lines);
    foreignPlan_.reset();
    const ReplayingLines replaying(*this);
    for (const std::string& line : lines) {
        utterance.type(line);
        compile();
        runFiled(line);
    }
}

void ScriptSession::openPymolScript(const fs::path& url) {
    openForeignScript(url, pymolImporter_, "PyMOL", "PyMOL script");
}

void ScriptSession::openChimeraXScript(const fs::path& url) {
    openForeignScript(url, chimeraXImporter_, "ChimeraX", "ChimeraX file");
}

} // namespace quib
