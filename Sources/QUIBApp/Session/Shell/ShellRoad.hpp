#pragma once

// The statement road's part of the window: scene, script, the cards a run leaves, undo, replay and the recovery copy.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBApp/Session/Shell/ShellCards.hpp"
#include "QUIBApp/Session/Shell/ShellLaunchSettings.hpp"
#include "QUIBApp/Session/Shell/ShellMeasurements.hpp"
#include "QUIBApp/Session/Shell/ShellReplay.hpp"
#include "QUIBApp/Session/Shell/ShellUtterance.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"
#include "QUIBStyle/Script/ScriptWorkspace.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

struct ShellRoad {
    using Float3 = std::array<float, 3>;
    template <class V>
    using ByText = std::map<std::string, V, std::less<>>;
    using Unattended = ShellLaunchSettings::Unattended;

    // The ground colour the script states, written on every publish; the
    // canvas engine reads it as its own, so the road needs no engine.
    static const std::optional<Colour>& statedGround() noexcept { return statedGround_; }

    // The text the road compiles next (the command bar's, when typed) and
    // the echo compile made of it, which run carries out.
    ShellUtterance utterance;
    // What the session holds, as the window's layout reads it; counted by
    // adoption, the steps that add lines or rows, and a reset.
    const SessionContents& contents() const noexcept { return contents_; }
    // A structure adopted, of so many models.
    void structureCounted(std::int64_t frames) {
        contents_.hasStructure = true;
        contents_.frameCount = frames;
    }
    JournalledScene scene;
    ScriptWorkspace script{ScriptLocale::enGB};
    // The cards the runs leave, and what the margin and the overlay line show of them.
    ShellCards cards{scene};
    // The script lines the run under way added for its loads.
    const std::vector<std::int64_t>& loadedInThisRun() const noexcept { return loadedInThisRun_; }
    // What the `measure` lines measured, and the measuring tool's first pick.
    ShellMeasurements measurements;
    // The axis the view spins about, set by the `spin` lines; none when still.
    const std::optional<Float3>& spinAxis() const noexcept { return spinAxis_; }
    // The script being replayed, the subjects released and the lines undone.
    ShellReplay replay;
    // The save panel and the unattended run's settings, installed by the launch (or a test).
    ShellLaunchSettings launch;

    // Each line of an echo with its statement, as the window reads it (a
    // bare number after `load` is a name); none for a line that is no statement.
    using LineStatements = std::vector<std::optional<Statement>>;
    static LineStatements lineStatements(const CommandLayer::Echo& echo);
    // A step that takes an echo whole reads it as lineStatements does, for a step run on its own.
    std::vector<Statement> statements(const CommandLayer::Echo& echo) const { return statements(lineStatements(echo)); }
    std::vector<Statement> statements(const LineStatements& said) const;
    // Every verb whose statements act in the viewport: all but `export`.
    static const std::set<Verb>& runnableVerbs();
    void reportUnrunVerbs(const CommandLayer::Echo& echo) { reportUnrunVerbs(lineStatements(echo)); }
    void reportUnrunVerbs(const LineStatements& said);
    static std::string whatItSets(const ExportClause& line);
    void applySpin(const std::vector<Statement>& statements);

    // The recovery copy.
    void writeRecovery();
    // While one lives, the lines run write no recovery copy each; the last
    // to end writes one for them all, if one was due. A copy renders the
    // whole script, so a line each would make a long replay cost the square
    // of its length.
    class ReplayingLines {
    public:
        explicit ReplayingLines(ShellRoad& road) : road_(road) { ++road_.replaying_; }
        ~ReplayingLines() {
            if (--road_.replaying_ == 0 && std::exchange(road_.recoveryDue_, false)) road_.writeRecovery();
        }
        ReplayingLines(const ReplayingLines&) = delete;
        ReplayingLines& operator=(const ReplayingLines&) = delete;

    private:
        ShellRoad& road_;
    };
    // The user's application-support base ($XDG_DATA_HOME), or none.
    static std::optional<std::filesystem::path> recoveryBase();
    // The folder after the first `--recovery-dir`; none when it is missing or last.
    static std::optional<std::filesystem::path> recoveryOverride();
    // Why that folder cannot hold the copy, said at launch: it, or the QUIB
    // folder the copy goes in, is a file. None when it can, or none is given.
    static std::optional<std::string> recoveryOverrideProblem();
    // Launch options that keep the copy from being written unless a folder is given.
    static const std::vector<std::string>& optionsWithoutRecovery();

protected:
    int replaying_ = 0;
    bool recoveryDue_ = false;
    void publish();
    // The run's loads: each line added, and all forgotten once the run ends or fails.
    void loadedInRun(std::int64_t line) { loadedInThisRun_.push_back(line); }
    void forgetRunLoads() { loadedInThisRun_.clear(); }
    // The spin stopped without a line: by a rebuild, which runs the `spin` lines again, or a reset.
    void stopSpin() { spinAxis_.reset(); }
    // The scene's statements counted again, once lines have run or been added, and the measurement rows.
    void scriptCounted() { contents_.scriptStatementCount = scene.statementCount(); }
    void tableCounted(std::size_t rows) { contents_.tableRowCount = static_cast<std::int64_t>(rows); }
    void resetContents() { contents_ = SessionContents{}; }
    // Where this launch writes the copy, or none.
    static std::optional<std::filesystem::path> writeTarget();

private:
    static inline std::optional<Colour> statedGround_;
    SessionContents contents_;
    std::vector<std::int64_t> loadedInThisRun_;
    std::optional<Float3> spinAxis_;
};

} // namespace quib
