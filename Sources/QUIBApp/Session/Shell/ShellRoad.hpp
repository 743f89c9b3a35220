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

#include "QUIBApp/Session/ReplayBindings.hpp"
#include "QUIBApp/Session/ShellServices.hpp"
#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"
#include "QUIBStyle/Script/ScriptWorkspace.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

struct ShellRoad {
    struct Tally {
        std::string value;
        std::string criteria;
        friend bool operator==(const Tally&, const Tally&) = default;
    };
    using Float3 = std::array<float, 3>;
    template <class V>
    using ByText = std::map<std::string, V, std::less<>>;
    struct LiveProblem {
        std::string head, text;
        friend bool operator==(const LiveProblem&, const LiveProblem&) = default;
    };
    // Set while a script runs unattended: there is no Ctrl+E, and the path
    // after --out, when given, is where the run writes the figure at its end.
    struct Unattended {
        std::optional<std::string> out;
        // The script file being run, as named on the command line.
        std::string script;
    };

    // Where the margin shows what a card said. A card of an act that added a
    // script line is a note under that line, which it keeps while the scene's
    // script holds the same text at that index; any other card is a chat log
    // entry, after the exchanges that came before it.
    struct LineSaid {
        std::string line;
        std::vector<std::string> notes;
        friend bool operator==(const LineSaid&, const LineSaid&) = default;
    };
    struct ChatSaid {
        std::size_t afterExchanges = 0;
        std::string asked, answer, source;
        friend bool operator==(const ChatSaid&, const ChatSaid&) = default;
    };
    // A line's state while what it asked for is still being fetched, and once it has come.
    static constexpr std::string_view saidMark = "said \u00b7 ";
    static constexpr std::string_view appliedMark = "applied \u00b7 ";
    // What a card says in the margin; none for a plain report of effects,
    // which the line itself already tells.
    static std::optional<std::string> saidBy(const CommandLayer::Card& card);
    // The ground colour the script states, written on every publish; the
    // canvas engine reads it as its own, so the road needs no engine.
    static inline std::optional<Colour> statedGround;

    // The text the road compiles next (the command bar's, when typed) and
    // the echo compile made of it, which run carries out.
    std::string utterance;
    std::optional<CommandLayer::Echo> pending;
    SessionContents contents;
    JournalledScene scene;
    ScriptWorkspace script{ScriptLocale::enGB};
    std::vector<CommandLayer::Card> cards;
    std::map<std::int64_t, std::vector<std::string>> rendererNotices;
    std::map<std::int64_t, LineSaid> saidAboutLines;
    std::vector<ChatSaid> saidInChat;
    std::size_t cardsFiled = 0;
    bool problemDismissed = false;
    std::optional<OverlayLine::Answered> liveAnswer;
    std::optional<Tally> lastTally;
    std::int64_t actBegan = 0;
    std::vector<std::int64_t> loadedInThisRun;
    std::vector<Statement> redoStack;
    std::vector<MeasureResult> measurements;
    std::optional<std::string> pendingMeasurement;
    std::optional<Float3> spinAxis;
    std::set<std::string, std::less<>> reResolved;
    ReplayBindings replayBindings;
    std::vector<Statement> replayStatements;
    std::optional<Unattended> unattended;
    // The save panel; none installed means nothing is ever saved.
    SaveChooser chooseSaveFile;

    void note(const std::string& text);
    void problem(const std::string& text, const std::string& head);
    // The newest problem of the current act, unless the user dismissed it.
    std::optional<LiveProblem> liveProblem() const;
    void recordNotices(const std::vector<std::string>& lines);
    // Files the cards not filed yet: under the scene's last line when the
    // script has grown past `scriptBefore` lines, else in the chat log as
    // answers to `asked`, after `exchanges` chat exchanges.
    void fileCards(std::size_t scriptBefore, const std::string& asked, std::size_t exchanges);
    // Files them under the line at `index` when it still reads `line`; false, and nothing filed, otherwise.
    bool fileCardsUnder(std::int64_t index, const std::string& line);
    // The notes under the line at `index`, which now reads `line`, made afresh when it read otherwise.
    std::vector<std::string>& notesUnder(std::int64_t index, const std::string& line);
    // The one renderer notice counting the annotations by kind; nothing for none.
    void announce(const std::vector<DerivedAnnotation>& annotations);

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
    // Where this launch writes the copy, or none.
    static std::optional<std::filesystem::path> writeTarget();
};

} // namespace quib
