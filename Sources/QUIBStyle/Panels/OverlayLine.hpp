#pragma once

// The one contextual line over the canvas, chosen from six sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// The one contextual line over the canvas: of six sources, the one that
// matters most now. Pure values; the window gathers the input and the view
// draws the line.
struct OverlayLine {
    OverlayLine() = delete;

    // Ordered by precedence, lowest first.
    enum class Level : std::uint8_t { structure = 0, selection = 1, result = 2, pointer = 3, tool = 4, problem = 5 };
    static std::optional<Level> levelFromRawValue(int raw);

    // What the line offers besides its text.
    struct Controls {
        enum class Kind : std::uint8_t { structure, none, dismiss, cancel, verbs, provenance };
        Kind kind = Kind::none;
        std::int64_t sites = 0; // structure only
        bool hasMap = false;    // structure only
        // Verbs only: the subject as the statements name it, where the line
        // shows another reading of it ("Residue ILE 44 of chain A" for the
        // selection "residue 44 of chain A", which no statement could name);
        // empty when the line's subject is the phrase.
        std::string phrase = {};

        static Controls structureMenu(std::int64_t sites, bool hasMap) { return {Kind::structure, sites, hasMap, {}}; }
        static Controls of(Kind kind) { return {kind, 0, false, {}}; }
        static Controls verbsNaming(std::string phrase) { return {Kind::verbs, 0, false, std::move(phrase)}; }
        friend bool operator==(const Controls&, const Controls&) = default;
    };

    struct Line {
        Level level = Level::structure;
        std::string subject;
        std::string detail;
        Controls controls;
        bool isProblem() const { return level == Level::problem; }
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct ArmedTool {
        std::string name; // "lasso", "measure", ...
        std::optional<std::string> firstPick;
        // The prompt before anything is picked.
        std::string opening() const;
        friend bool operator==(const ArmedTool&, const ArmedTool&) = default;
    };

    struct Pointed {
        std::string label;
        std::optional<std::string> evidence;
        friend bool operator==(const Pointed&, const Pointed&) = default;
    };

    struct Answered {
        std::string value;
        std::string criteria;
        bool isFrozen = false;
        // A reported sentence cut at its earliest ": " or ". " into value and
        // criteria, unless more than 70 user-perceived characters precede it.
        static Answered said(std::string_view sentence);
        friend bool operator==(const Answered&, const Answered&) = default;
    };

    struct Selected {
        std::string phrase = {};
        std::string detail;
        std::optional<std::string> resolved;
        friend bool operator==(const Selected&, const Selected&) = default;
    };

    struct Loaded {
        std::string name;
        std::string provenance;
        std::int64_t siteCount = 0;
        bool hasMap = false;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };

    struct Input {
        std::optional<std::string> problem;
        std::optional<std::string> problemHead;
        std::optional<ArmedTool> tool;
        std::optional<Pointed> pointer;
        std::optional<Answered> result;
        std::optional<Selected> selection;
        std::optional<Loaded> structure;
        friend bool operator==(const Input&, const Input&) = default;
    };

    enum class Act : std::uint8_t { statement, edit, escape, click, pointerMove };

    // Precedence: problem, tool, pointer, result, selection, structure.
    static std::optional<Line> resolve(const Input& input);
    static bool clears(Act act);
};

} // namespace quib
