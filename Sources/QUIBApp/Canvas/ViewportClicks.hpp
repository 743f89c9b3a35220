#pragma once

// The canvas's clicks, lasso and context menu turned into statement text, read through a live id buffer.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Canvas/LayerHost.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Export/Shell.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

class CanvasEngine;

// What a click reads of the live canvas: the drawable's pixel size, the live
// id buffer and the camera ray. The engine in the window, a fake in tests.
class LivePicks {
public:
    virtual ~LivePicks() = default;
    virtual LayerHost::Size drawableSize() const = 0;
    // The atom drawn at the pixel, else that of the nearest atom pixel within
    // the tolerance; none before the first live frame.
    virtual std::optional<std::int64_t> idAt(int x, int y, int tolerance) = 0;
    // The atoms whose live id pixels lie inside the polygon, in pixels.
    virtual std::set<std::int64_t> idsInside(const std::vector<Vec2>& polygon) = 0;
    // The nearest drawn or surfaced atom the camera ray through the centre of
    // the pixel of a width × height image enters, hydrogens skipped.
    virtual std::optional<std::int64_t> rayAt(int x, int y, int width, int height, const Structure& structure) = 0;
};

// The engine's renderer, layer host, visibility bits and camera as LivePicks.
class EnginePicks final : public LivePicks {
public:
    explicit EnginePicks(CanvasEngine& engine) : engine_(engine) {}
    LayerHost::Size drawableSize() const override;
    std::optional<std::int64_t> idAt(int x, int y, int tolerance) override;
    std::set<std::int64_t> idsInside(const std::vector<Vec2>& polygon) override;
    std::optional<std::int64_t> rayAt(int x, int y, int width, int height, const Structure& structure) override;

private:
    CanvasEngine& engine_;
};

// Author residue numbers of one chain as a noun phrase, and whether a
// phrase built from a file's ids says what it was built to say.
struct SelectionPhrase {
    SelectionPhrase() = delete;
    // "residue 5 of chain A", "residues 4 and 6 of chain A", "residues 3 to 5
    // of chain A"; runs of three or more as ranges, each range its own phrase
    // and the numbers between them grouped, joined with " and " (a range
    // followed by "and 9" in one phrase is no statement); none for no numbers.
    // Past the statement language's limit of phrases joined so, the longest
    // ranges keep theirs and all other numbers follow in one list phrase.
    static std::optional<std::string> residues(const std::set<std::int64_t>& numbers, std::string_view chain);
    // Whether "select " + phrase selects exactly the atoms of the residues of
    // that author chain with those author numbers. Ids come from files and
    // the statement language has no quoting, so an id it would read as
    // something else (a blank, a "#", a grammar word) fails here and the
    // phrase is never sent.
    static bool selectsExactly(const std::string& phrase, const Structure& structure, std::string_view chain,
                               const std::set<std::int64_t>& numbers);
    // Whether "select " + phrase reads as a statement and resolves in the structure.
    static bool resolves(const std::string& phrase, const Structure& structure);
};

// The canvas's selection by pointing: a click selects and looks at a residue
// (or, with the measure tool, starts and completes a distance measurement),
// a lasso selects the residues of one chain inside it. Nothing changes the
// figure here: every outcome is statement text for the window's statement
// entry. Why a click made no statement goes to the session's watcher.
// Main actor only.
class ViewportClicks {
public:
    struct Callbacks {
        std::function<void(const std::string&)> onStatement;
        std::function<void(const std::vector<std::string>&)> onOpenResidues;
        std::function<void(const std::optional<std::string>&)> onMeasurePending;
        // A clicked residue whose chain id no statement can hold; the sentence says so.
        std::function<void(const std::string&)> onRefused;
    };
    // What the canvas holds when a click or a drag arrives.
    struct Inputs {
        LivePicks* picks = nullptr; // none without an engine
        const Structure* structure = nullptr;
        // The scene's statements, for the residues already open.
        const std::vector<Statement>* statements = nullptr;
    };
    static constexpr int pickTolerance = 4;

    explicit ViewportClicks(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

    Shell::Tool tool = Shell::Tool::select;

    // A click at a pixel of the drawable; adding when Ctrl was held.
    void handleViewportClick(int x, int y, bool adding, const Inputs& inputs);
    void clickSelect(std::optional<std::int64_t> residue, bool adding, const Inputs& inputs);
    std::optional<std::int64_t> measureFrom() const noexcept { return measureFrom_; }

    // The residue phrases shown as sticks by the script, in order, duplicates kept.
    static std::vector<std::string> openedResidues(const std::vector<Statement>& statements);

    // A drag moved to a point of the view, in points; kept only with the lasso tool.
    void lassoDragged(double x, double y);
    const std::vector<Vec2>& lasso() const noexcept { return lasso_; }
    // The drag ended over a view of that size in points.
    void finishLasso(const Inputs& inputs, double viewWidth, double viewHeight);

private:
    void refuse(const std::string& why);
    void send(const std::string& statement) const;
    void measure(std::int64_t residue, const Structure& structure);

    Callbacks callbacks_;
    std::optional<std::int64_t> measureFrom_;
    std::vector<Vec2> lasso_;
};

// The canvas's context menu: what it acts on and each entry's statement, as
// a menu of the toolkit is filled from it.
struct ViewportMenu {
    struct Entry {
        std::string title;
        std::string statement;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // "Selected: …" or "No selection — acting on …"; not actionable.
    std::string heading;
    std::string subject;
    std::string showTitle;
    std::vector<Entry> show;
    std::string colourTitle;
    std::vector<Entry> colour;
    Entry hide;
    Entry lookAt;
    Entry selectNothing;

    // The selected subject, else the structure's polymer, else "the protein".
    static ViewportMenu make(const std::optional<std::string>& selected, const Structure* structure);
};

} // namespace quib
