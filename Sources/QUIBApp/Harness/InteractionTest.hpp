#pragma once

// The interaction harness's launch switches and the process-wide tables it reads.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBApp/Harness/HarnessReports.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {

// Process-wide tables the interaction harness reads, fed from the session's
// events only while a harness run records. Plain data on the main actor.
struct InteractionTest {
    InteractionTest() = delete;

    // Keeps the tables below fed from the session's events for its lifetime;
    // a harness run holds one from its launch. Only the statements are
    // emptied when it starts and ends, so they never outgrow the run that
    // reads them.
    class Recording final : public SessionObserver {
    public:
        Recording() : installed_(*this) { statements.clear(); }
        ~Recording() override { statements.clear(); }
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

        void statementRan(const std::string& text) override;
        void scriptChanged(const std::vector<std::string>& script) override;
        void structureAdopted(const Structure& structure) override;
        void labelPointed(const std::string& label) override;
        void cameraMoved(CameraMove move, const std::optional<Quat>& orientation) override;
        void mainActorHeld(const std::string& work, double milliseconds) override;
        void canvasAppeared(const CanvasReach& reach) override;
        void canvasClosing() override;
        void sceneFramed(const std::array<float, 4>& centreAndRadius) override;
        void haloPreviewed(const std::optional<std::string>& key, std::optional<std::int64_t> atoms) override;
        void pointerRested(const PointerRest& rest) override;
        void clickAnswered(const std::optional<std::string>& whyNot) override;
        void lassoDrawn(std::int64_t points) override;
        void siteMarksPlaced(const std::vector<ScreenPoint>& centres) override;
        void partPlaced(Part part, const std::optional<ScreenBox>& frame) override;
        void ribbonRowPlaced(const ScreenBox& row, const SequenceWindow::ClosedRange& shown) override;
        void ribbonRowClicked(const RowClick& click, const SequenceWindow::ClosedRange& shown) override;
        void meterRead(Meter meter, double activity) override;
        void ligandCardPublished(const ScreenBox& frame, const std::vector<NamedPoint>& atoms) override;
        void ligandCardReleased(bool onDrawing, bool hit) override;
        void ligandAtomAnswered(const std::string& atom, std::int64_t phrases,
                                const std::optional<std::string>& refusal) override;

    private:
        SessionObserver::Installed installed_;
    };

    // The launch switches that start a harness run.
    static constexpr std::array<std::string_view, 6> switches = {"--interactiontest", "--dragtest",   "--movetest",
                                                                 "--resettest",       "--ligandtest", "--zoomtest"};
    // True when an argument is one of the switches.
    static bool asked(const std::vector<std::string>& arguments);
    // A recording installed for the run when the arguments ask for one; none otherwise.
    static std::unique_ptr<Recording> recordingFor(const std::vector<std::string>& arguments);

    using Rect = HarnessBox;
    using Point = HarnessPoint;

    // Every text handed to submit, and every statement a ribbon site click added, in order.
    static inline std::vector<std::string> statements;
    // The scene's script lines, replaced after every run and rebuild.
    static inline std::vector<std::string> liveScript;
    static inline std::vector<std::int32_t> residueOfAtom;
    static inline std::vector<std::int32_t> residueNumber;
    static inline std::string someResidues;
    static inline std::string polymerSubject;
    static inline std::string pointedLabel;
    static inline std::optional<Rect> commandCapsule;
    static inline std::optional<Rect> findField;
    static inline std::optional<Rect> commandField;
    // The sequence ribbon: its first track row's frame in window coordinates
    // with the columns it shows, and where the row says the last click
    // landed (its x and width in the row's own coordinates) with the columns
    // it showed then.
    using RowClick = SessionObserver::RowClick;
    static inline std::optional<Rect> sequenceRow;
    static inline SequenceWindow::ClosedRange sequenceShown;
    static inline std::optional<RowClick> lastRowClick;
    static inline SequenceWindow::ClosedRange lastShown;
    // The frame in the window of the start screen's first chip, written last.
    static inline Rect splashFirstChip{0, 0, 0, 0};
    // The camera gestures: changes of the turn drag that arrived, turn
    // sentences sent or withdrawn, the orientation at the last release, and
    // under --dragtest the worst main-actor milliseconds by what took them.
    static inline std::int64_t dragArrivals = 0;
    static inline std::int64_t dragSentences = 0;
    // Camera sentences the window recorded.
    static inline std::int64_t cameraSentences = 0;
    static inline std::optional<Quat> releasedOrientation;
    static inline std::map<std::string, double> mainActorWorst;
    // Under --passtiming, the traced frame with the longest GPU time the drag test heard of.
    static inline std::optional<PassFrame> worstPassFrame;
    // Keeps a frame's passes in worstPassFrame when it is the worst so far.
    static void keepWorstPassFrame(std::vector<PassTimer::Span> spans, double total);
    // With "--passtiming" among the arguments: empties worstPassFrame and
    // installs the renderer's pass-timing sink, which hands each frame to the
    // main actor to be kept there. Without it, changes nothing.
    static void listenForPassTimings(const std::vector<std::string>& arguments);
    // Prints the pass report of worstPassFrame.
    static void reportPassTimings();
    // The canvas engine: the centre and radius its last build framed, and
    // the key it previews with the atoms that preview outlines.
    static inline std::optional<std::array<float, 4>> fittedExtent;
    static inline std::optional<std::string> haloPreview;
    static inline std::int64_t haloAtoms = 0;

    // The resting pointer: its rests, those that found an atom, the pixel of
    // the last and why it found nothing.
    static inline std::int64_t pointerRests = 0;
    static inline std::int64_t pointerFoundAtoms = 0;
    static inline std::optional<std::pair<int, int>> pointerLastPixel;
    static inline std::optional<std::string> pointerWhyNot;
    // The canvas's frame in window coordinates; the title row's "reset" link in global ones.
    static inline std::optional<Rect> overlayFrame;
    static inline std::optional<Rect> resetLinkFrame;

    // The numbers after "--dragtest" and "--zoomtest"; none when the switch
    // is absent or its argument is not a number.
    static std::optional<double> dragTestSeconds(const std::vector<std::string>& arguments);
    static std::optional<double> zoomTestSeconds(const std::vector<std::string>& arguments);

    // Probes the canvas installs for a harness run.
    struct Centre {
        double x = 0, y = 0;
        std::int64_t count = 0;
    };
    struct Chrome {
        double trailing = 0, bottom = 0, shiftX = 0, shiftY = 0;
    };
    struct CentreProbe {
        std::function<std::optional<Point>()> pivot;
        std::function<std::optional<Centre>()> figure;
        std::function<std::optional<Rect>()> bounds;
        std::function<Point()> viewport;
        std::function<void(std::optional<double>)> holdScale;
        std::function<double()> scale;
        std::function<std::pair<std::int64_t, std::int64_t>()> resizes;
        std::function<Chrome()> chrome;
        std::function<std::optional<double>()> grain;
    };
    static inline std::optional<CentreProbe> centreProbe;
    static inline std::function<std::optional<Centre>()> figureCentre;
    static inline std::function<std::optional<std::pair<int, int>>()> idBufferSize;
    // The drawn pixel nearest a drawable pixel that picks an atom.
    static inline std::function<std::optional<std::pair<int, int>>(double, double)> nearestAtomPixel;
    static inline std::function<void(float)> zoomBy;
    static inline std::function<std::int64_t()> selectedAtoms;
    static inline std::function<std::optional<std::array<double, 3>>()> canvasCorner;
    static inline std::function<bool(const std::filesystem::path&)> saveShownFrame;
    // Sample counts whose settling picture the drag test has saved, so each is saved once a process.
    static inline std::set<std::int64_t> shotSamples;

    // The harness runs the launch switches start. The window side installs
    // the driver that performs them; without one a run has no window to
    // drive, says so and ends the process.
    using CameraSource = std::function<Camera()>;
    using AtomAt = std::function<bool(int x, int y)>;
    using ResidueAt = std::function<std::optional<std::int32_t>(int x, int y)>;
    // The window the interaction checks drive, as the widget code hands it over.
    class Window {
    public:
        virtual ~Window() = default;
    };
    static void run(Window& window, const CameraSource& camera, const AtomAt& atomAt, const ResidueAt& residueAt);
    static void runDragTest(double seconds, const CameraSource& camera);
    static void runMoveTest();
    static void runResetTest();
    static void runLigandTest();
    static void runZoomTest(double seconds, const CameraSource& camera);
    // How a run ends the process; tests replace it.
    static inline std::function<void(int)> endProcess;
    // Flushes standard output, then ends the process through endProcess or the process exit.
    static void finish(int status);

    struct Driver {
        std::function<void(Window&, const CameraSource&, const AtomAt&, const ResidueAt&)> run;
        std::function<void(double, const CameraSource&)> drag;
        std::function<void()> move, reset, ligand;
        std::function<void(double, const CameraSource&)> zoom;
        // The canvas's first appearance, which schedules the runs asked for, and its closing.
        std::function<void(const SessionObserver::CanvasReach&)> appeared;
        std::function<void()> closing;
    };
    static inline Driver driver;

    // The main actor's stall watch; the window side stamps it while it watches.
    static inline StallWatch actorWatch;
    static std::optional<StallWatch::Summary> stopWatchingMainActor(double released) {
        return actorWatch.stop(released);
    }
    // The canvas's clicks: why the last one made no statement (none after a
    // residue click that did), and the points of the lasso path drawn.
    static inline std::optional<std::string> clickWhyNot;
    static inline std::int64_t lassoPathPoints = 0;
    // The centres of the site marks last placed, in overlay points and drawing order.
    static inline std::vector<Point> siteMarkerPoints;
    // The residue-click check's second search: points on its target, and those no click could reach.
    static inline std::int64_t pixelOfMatched = 0;
    static inline std::int64_t pixelOfBlocked = 0;

    // The margin's meters: reads of the model meter and the highest activity
    // drawn since the harness last cleared it, and builds of the GPU meter.
    static inline std::int64_t modelMeterDraws = 0;
    static inline double modelMeterDrawn = 0;
    static inline std::int64_t gpuMeterDraws = 0;

    // The ligand card: its drawing's frame and every depicted atom where it
    // is drawn, in window points, with the publications, the releases on the
    // drawing and those that hit an atom.
    using NamedPoint = SessionObserver::NamedPoint;
    static inline std::optional<Rect> ligandCardFrame;
    static inline std::vector<NamedPoint> ligandAtomPoints;
    static inline std::int64_t ligandPublishes = 0;
    static inline std::int64_t ligandGestures = 0;
    static inline std::int64_t ligandHits = 0;
    // The margin's answer to the last atom picked on the card: the atom and
    // the phrases it opened, or why it was refused.
    struct LigandPick {
        std::string name;
        std::int64_t phrases = 0;
    };
    static inline std::optional<LigandPick> lastLigandPick;
    static inline std::optional<std::string> lastLigandRefusal;
};

} // namespace quib
