#pragma once

// The command layer between typed text and the figure state: compile to an echo, run it.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"
#include "QUIBStyle/Script/SceneState.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// Between a line of typed text and the figure state: compile turns text into
// an echo (the lines to run, or why not), run applies an echo to the scene and
// words the card. Every operation is a pure function of its arguments, apart
// from run's change to the scene it is handed.
struct CommandLayer {
    CommandLayer() = delete;

    using Names = std::set<std::string, std::less<>>;

    struct Echo {
        struct Problem {
            enum class Kind : std::uint8_t { notUnderstood, question, refused, answered };
            Kind kind = Kind::notUnderstood;
            std::string text;
            // Why the grammar refused the text, in its own words; only for a
            // text not understood that the grammar refused.
            std::optional<std::string> reason = std::nullopt;

            static Problem notUnderstood(std::string t, std::optional<std::string> why = std::nullopt) {
                return {Kind::notUnderstood, std::move(t), std::move(why)};
            }
            static Problem question(std::string t) { return {Kind::question, std::move(t)}; }
            static Problem refused(std::string t) { return {Kind::refused, std::move(t)}; }
            static Problem answered(std::string t) { return {Kind::answered, std::move(t)}; }
            // The text and, where the grammar refused it, its reason after a dash.
            std::string worded() const { return reason ? text + " \u2014 " + *reason : text; }
            // The reason is the grammar's reading of the text, so the text alone decides.
            friend bool operator==(const Problem& a, const Problem& b) { return a.kind == b.kind && a.text == b.text; }
        };

        std::string utterance;          // exactly as given, untrimmed
        std::vector<std::string> lines; // British spelling; empty whenever there is a problem
        std::optional<Problem> problem;
        std::optional<std::string> authoredWith; // set only on the translator's road
        // What each line reads as, one a line, when compile made the echo (none
        // for a line that does not read back); an echo made of bare lines has
        // none, and its lines are read when it is run.
        std::vector<std::optional<Statement>> statements = {};

        bool isRunnable() const noexcept { return !problem && !lines.empty(); }
        // Each line's statement, the lines read where the echo holds none;
        // none for a line that does not read as a statement.
        std::vector<std::optional<Statement>> lineStatements() const;
        // The statements are what the lines say, so the lines alone decide.
        friend bool operator==(const Echo& a, const Echo& b) {
            return a.utterance == b.utterance && a.lines == b.lines && a.problem == b.problem &&
                   a.authoredWith == b.authoredWith;
        }
    };

    // Given the trimmed text, the translator's reply, or none.
    using Translator = std::function<std::optional<std::string>(const std::string&)>;

    // Never throws and changes nothing; every outcome is in the echo.
    static Echo compile(std::string_view text, const Names& known, const Translator& translate = {},
                        std::optional<std::string> model = std::nullopt,
                        std::optional<double> cameraDistance = std::nullopt);
    // The same for text its caller has read already: `read` is what the
    // grammar made of the text as given, perhaps with the frozen records of
    // the lines under it (the echo carries none, as a line read back has
    // none), so text with nothing to trim is not read again.
    static Echo compile(std::string_view text, const Statement& read, const Names& known,
                        const Translator& translate = {}, std::optional<std::string> model = std::nullopt,
                        std::optional<double> cameraDistance = std::nullopt);
    // Whether the statement's object can name something.
    static bool resolves(const Statement& statement, const Names& known);
    // "zoom in" and the like as an absolute zoom sentence from the camera distance.
    static std::optional<std::string> relativeZoom(std::string_view text, std::optional<double> cameraDistance);
    // "show only X" as the two statement texts it stands for.
    static std::optional<std::vector<std::string>> showOnly(std::string_view text);
    static std::string angstroms(double value);
    static std::string coordinate(float value);
    static std::string placeholder(Workspace workspace);

    // Whether the window may run an echo as soon as it is compiled. Anything a
    // language model wrote, loads included, waits for the user: it is offered,
    // never run unasked.
    static bool runsAtOnce(const Echo& echo) noexcept { return echo.isRunnable() && !echo.authoredWith; }

    struct Chip {
        struct SourceCases {
            enum Value : std::uint8_t { computed, file, user, authored };
            static constexpr auto rawValues = std::to_array<std::string_view>({"computed", "file", "user", "authored"});
        };
        class Source : public RawValueEnum<Source, SourceCases> {
        public:
            using RawValueEnum::RawValueEnum;
        };

        Chip(Source source, std::string detail) : source(source), detail(std::move(detail)) {}
        Source source;
        std::string detail;
        friend bool operator==(const Chip& a, const Chip& b) = default;
    };

    struct Card {
        class Body {
        public:
            enum class Kind : std::uint8_t { effects, question, refusal, error, note };

            static Body effectsOf(std::vector<SceneEffect> effects) {
                return Body(Kind::effects, {}, std::move(effects));
            }
            static Body question(std::string t) { return Body(Kind::question, std::move(t)); }
            static Body refusal(std::string t) { return Body(Kind::refusal, std::move(t)); }
            static Body error(std::string t) { return Body(Kind::error, std::move(t)); }
            static Body note(std::string t) { return Body(Kind::note, std::move(t)); }

            Kind kind() const noexcept { return kind_; }
            // The payload of every case but effects; empty for effects.
            const std::string& text() const noexcept { return text_; }
            // The effects of an effects body; empty otherwise.
            const std::vector<SceneEffect>& effects() const noexcept { return effects_; }
            friend bool operator==(const Body& a, const Body& b) = default;

        private:
            Body(Kind kind, std::string text, std::vector<SceneEffect> effects = {})
                : kind_(kind), text_(std::move(text)), effects_(std::move(effects)) {}
            Kind kind_;
            std::string text_;
            std::vector<SceneEffect> effects_;
        };

        Card(std::string title, Body body, std::vector<Chip> chips)
            : title(std::move(title)), body(std::move(body)), chips(std::move(chips)) {}
        std::string title;
        Body body;
        std::vector<Chip> chips;
        friend bool operator==(const Card& a, const Card& b) = default;
    };

    class RunError : public Error {
    public:
        enum class Kind : std::uint8_t { notRunnable };
        static RunError notRunnable() { return RunError(); }
        Kind kind() const noexcept { return Kind::notRunnable; }
        friend bool operator==(const RunError& a, const RunError& b) { return a.kind() == b.kind(); }

    private:
        RunError() : Error("There is nothing to run: the echo has no statement and no problem.") {}
    };

    // Two ways a view may present an echo or a card; nothing here reads it.
    enum class Presentation : std::uint8_t { pill, expanded };

    // What run asks of the loaded structure, so the command layer never touches atoms.
    using AtomsIn = std::function<std::optional<std::int64_t>(const Statement&)>;
    using TallyOf = std::function<std::optional<std::string>(const Statement&)>;
    using FrozenBindingOf = std::function<std::optional<FreezeBinding>(const Statement&)>;

    // An echo with a problem becomes its card without touching the scene;
    // throws RunError::notRunnable for an echo with neither problem nor lines.
    static Card run(const Echo& echo, JournalledScene& on, ScriptLocale locale, const AtomsIn& atomsIn = {},
                    const TallyOf& tallyOf = {}, const FrozenBindingOf& frozenBinding = {});

    // Commands to the window rather than statements of the figure.
    struct TypedAction {
        enum class Kind : std::uint8_t { pan, sequence, undo, redo };
        Kind kind = Kind::undo;
        std::string direction; // pan: "left", "right", "up" or "down"
        bool open = false;     // sequence: open (true) or close the panel

        static TypedAction pan(std::string d) { return {Kind::pan, std::move(d), false}; }
        static TypedAction sequence(bool open) { return {Kind::sequence, {}, open}; }
        static TypedAction undo() { return {Kind::undo, {}, false}; }
        static TypedAction redo() { return {Kind::redo, {}, false}; }
        friend bool operator==(const TypedAction& a, const TypedAction& b) = default;
    };

    static const Names& panVerbs();
    static const Names& panDirections();
    static std::optional<TypedAction> typedAction(std::string_view text);
    // A pan word and a direction as an absolute pan sentence from the live camera.
    static std::optional<std::string> relativePan(std::string_view text, Vec3 target, Vec3 right, Vec3 up,
                                                  float halfHeight);
};

} // namespace quib
