#pragma once

// The session's events, told to the one observer installed from outside the product.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {

struct Structure;

// A point and a rectangle in points, origin at the top left, y downwards.
struct ScreenPoint {
    double x = 0, y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};
struct ScreenBox {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
};

// What the session tells a watcher from outside it, such as the interaction
// harness. Every event does nothing by default, so a watcher takes only the
// ones it follows; with none installed the product computes nothing for them.
// Events come on the main actor.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    // The statement road: a text handed to submit or a statement a ribbon
    // site click added; the scene's script lines after every run and rebuild;
    // a structure adopted or refreshed in place (it lives only for the call);
    // the label the ribbon points at (empty when it points at nothing).
    virtual void statementRan(const std::string& /*text*/) {}
    virtual void scriptChanged(const std::vector<std::string>& /*script*/) {}
    virtual void structureAdopted(const Structure& /*structure*/) {}
    virtual void labelPointed(const std::string& /*label*/) {}

    // The camera: a change of the turn drag arrived, a turn sentence was sent
    // or withdrawn, the window recorded a camera sentence, a turn drag was
    // released at an orientation.
    enum class CameraMove { dragArrived, dragSentence, sentence, released };
    virtual void cameraMoved(CameraMove /*move*/, const std::optional<Quat>& /*orientation*/) {}
    // A named piece of main-actor work took these milliseconds.
    virtual void mainActorHeld(const std::string& /*work*/, double /*milliseconds*/) {}

    // The canvas appeared on screen for the first time, with what only it can
    // do; it is closing, and what it handed over goes with it.
    struct CanvasReach {
        std::function<void(float factor)> zoomBy;
    };
    virtual void canvasAppeared(const CanvasReach& /*reach*/) {}
    virtual void canvasClosing() {}
    // The canvas engine framed a build: its centre and radius.
    virtual void sceneFramed(const std::array<float, 4>& /*centreAndRadius*/) {}
    // The key the canvas previews, with the atoms that preview outlines (none
    // when the engine has nothing to outline yet).
    virtual void haloPreviewed(const std::optional<std::string>& /*key*/, std::optional<std::int64_t> /*atoms*/) {}
    // The pointer rested at a pixel (none when it left the canvas): why it
    // found nothing, or that it found an atom.
    struct PointerRest {
        std::optional<std::pair<int, int>> pixel;
        std::optional<std::string> whyNot;
        bool foundAtom = false;
    };
    virtual void pointerRested(const PointerRest& /*rest*/) {}
    // A canvas click answered: why it made no statement, or none when it did.
    virtual void clickAnswered(const std::optional<std::string>& /*whyNot*/) {}
    // The lasso path drawn so far, in points.
    virtual void lassoDrawn(std::int64_t /*points*/) {}
    // The centres of the site marks placed, in overlay points and drawing order.
    virtual void siteMarksPlaced(const std::vector<ScreenPoint>& /*centres*/) {}

    // The window: where a part lies, in window coordinates (the reset link
    // in global ones); none when the part is hidden.
    enum class Part { commandCapsule, findField, commandField, canvas, resetLink, firstStartChip };
    virtual void partPlaced(Part /*part*/, const std::optional<ScreenBox>& /*frame*/) {}
    // The sequence ribbon's first track row and the columns it shows; where
    // a click on the row landed (its x and width in the row's own
    // coordinates) with the columns shown then.
    struct RowClick {
        double x = 0, width = 0;
        std::int64_t column = 0, columns = 0;
    };
    virtual void ribbonRowPlaced(const ScreenBox& /*row*/, const SequenceWindow::ClosedRange& /*shown*/) {}
    virtual void ribbonRowClicked(const RowClick& /*click*/, const SequenceWindow::ClosedRange& /*shown*/) {}
    // A margin meter read: the model meter with its activity, or the GPU meter.
    enum class Meter { model, gpu };
    virtual void meterRead(Meter /*meter*/, double /*activity*/) {}
    // The ligand card published its drawing's frame and each depicted atom
    // where it is drawn, in window points; a release on the card, on its
    // drawing or on a halo, and whether it hit an atom; the margin's answer to
    // an atom picked on it: the phrases it opened, or why it was refused.
    struct NamedPoint {
        std::string name;
        ScreenPoint at;
    };
    virtual void ligandCardPublished(const ScreenBox& /*frame*/, const std::vector<NamedPoint>& /*atoms*/) {}
    virtual void ligandCardReleased(bool /*onDrawing*/, bool /*hit*/) {}
    virtual void ligandAtomAnswered(const std::string& /*atom*/, std::int64_t /*phrases*/,
                                    const std::optional<std::string>& /*refusal*/) {}

    // The observer installed now, or none.
    static SessionObserver* current() noexcept { return current_.load(std::memory_order_acquire); }

    // Installs an observer for its own lifetime and puts back the one it
    // replaced, so installations nest.
    class Installed {
    public:
        explicit Installed(SessionObserver& observer) noexcept
            : previous_(current_.exchange(&observer, std::memory_order_acq_rel)) {}
        ~Installed() { current_.store(previous_, std::memory_order_release); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        SessionObserver* previous_;
    };

private:
    static std::atomic<SessionObserver*> current_;
};

} // namespace quib
