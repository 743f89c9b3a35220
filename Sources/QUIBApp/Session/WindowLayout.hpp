#pragma once

// What the main window derives from its session and does with each request of the bus, without a widget.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"

namespace quib {

// The parts of the canvas the window's panels cover, in points, as the
// layout last measured them: their trailing width and bottom height.
struct ChromeCover {
    ChromeCover() = delete;
    static inline double trailing = 0;
    static inline double bottom = 0;
    // Hands them to the live canvas, if there is one; the canvas engine sets
    // it, so the layout needs no engine.
    static inline std::function<void()> changed;
};

// The main window's layout rules and derived values. The widgets only place
// what these decide; everything here runs on the main actor.
struct WindowLayout {
    WindowLayout() = delete;

    // Sizes in points.
    static constexpr double marginColumnWidth = 304;
    static constexpr double stripPadding = 8, stripSpacing = 24;
    static constexpr double ribbonWholeChain = 80, ribbonPartOfChain = 112, ribbonHeader = 28;
    static constexpr double searchWellWidth = 288;
    // The capsule's width bounds and corner radius are the shell's.
    static constexpr double capsuleOpacity = 0.92;

    // The scene the canvas, the margin and the overlay line show: the
    // window's own, except that a screenshot of an empty session shows the
    // snapshot's scene.
    static const SceneState& shownScene(const ScriptSession& view);
    // What the one-line bar is asked to choose from: the road's (overlayInput) and the window's own.
    static OverlayLine::Input overlayInput(const ShellView& view);
    // The colouring the script's latest colouring of the protein names: the
    // last card colouring something whose text holds "protein" decides,
    // enabled or not; none when its sentence is not one of the ruler's.
    static std::optional<SequenceColouring> scriptColourMode(const ScriptWorkspace& script);

    static bool showsMarginColumn(const ShellView& view);
    static bool showsBottomStrip(const ShellView& view);
    static bool showsRibbonBlock(const ShellView& view);
    // Without its header when a screenshot is rendered.
    static double ribbonBlockHeight(const std::optional<SequenceWindow>& window, bool snapshot);

    // The measured strip height and margin width, handed to the window's
    // state, the canvas insets (re-applied to the engine, if there is one)
    // and the bus. A margin that left the screen measures none.
    static void bottomStripMeasured(ShellView& view, double height);
    static void marginMeasured(ShellView& view, std::optional<double> width);

    static std::string_view workspaceName(Workspace workspace);
    // "the protein" becomes the loaded structure's polymer subject.
    static std::string withSubject(std::string sentence, const std::optional<Structure>& structure);
};

// Wraps a window's answer so that, once it has run, `changed` (when set) is
// called and the window redraws.
inline auto thenChanged(std::function<void()> changed) {
    return [changed = std::move(changed)](auto act) {
        return [act, changed](auto&&... values) {
            act(std::forward<decltype(values)>(values)...);
            if (changed) changed();
        };
    };
}

// What the canvas hands back to the window: clicks, lassos, drags on
// residues and context-menu actions arrive as statements, the pointer's
// camera gestures as camera sentences, and the figure's findings as values.
struct CanvasCallbacks {
    std::function<void(const std::string&)> onStatement;
    std::function<void(const Statement&)> onCameraSentence;
    std::function<void(const std::vector<std::string>&)> onRendererNotice;
    std::function<void(const std::string&)> onExportRefused;
    std::function<void(const std::vector<std::string>&)> onOpenResidues;
    std::function<void(std::vector<std::uint8_t>)> onRibbonColours;
    std::function<void(std::optional<Ramp>)> onRibbonScale;
    std::function<void()> onCameraReset;
    std::function<void()> onResetSession;
    std::function<void(std::optional<std::string> name, std::string detail)> onSelection;
    std::function<void(std::optional<std::string>)> onMeasurePending;
    std::function<void(std::optional<OverlayLine::Pointed>)> onPointed;

    // The window's answers, each followed by `changed` so the window redraws.
    static CanvasCallbacks of(ShellView& view, std::function<void()> changed);
};

// The window's answer to the requests of the bus, one per field, and its
// first-appearance reader of the launch recipe and fill-in. The window lends
// what only a widget can do.
struct WindowRequests {
    WindowRequests() = delete;

    struct Hooks {
        std::function<void()> focusCommandBar;
        std::function<void()> focusSearch;
        std::function<void()> themeChanged;
        // Where the draft line goes; none writes nothing.
        std::ostream* err = nullptr;
    };

    static constexpr std::string_view exportOutsideCanvas =
        "Ctrl+E exports the figure, and the figure is in the Canvas. Switch to it (Ctrl+1) and export from there.";

    // True when the window's state may have changed and wants redrawing.
    static bool answer(ShellView& view, const FileRequests::Change& change, const Hooks& hooks);
    // "--recipe N" asks for the recipe's lines, "--fillin N" for the template.
    static void readLaunchRecipe(FileRequests& requests, const std::vector<std::string>& arguments);
    // A tool with a sentence runs it through the command bar; a mode becomes the tool.
    static void useTool(ShellView& view, Shell::Tool tool);
};

} // namespace quib
