/*
 * Keeps what the running app reports to the interaction harness and starts the harness runs.
 * Recording's callbacks store a latest value, a running count or a maximum. The run functions hand
 * control to the matching driver function when one is set; otherwise they print a line and end
 * through finish with a nonzero status. Pass timings take their own path: listenForPassTimings
 * sets the renderer's sink, each reported frame hops to the main actor, and reportPassTimings
 * prints the worst one kept.
 */
#include "QUIBApp/Harness/InteractionTest.hpp"

#include <algorithm>
#include <iostream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/ProcessExit.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib {

namespace {

// Five observed polymer residues of one chain, from the 21st on, as the
// residue-click check selects them; none for a polymer of 30 or fewer.
std::optional<std::string> pickedResidues(const Structure& structure) {
    std::vector<std::int64_t> polymer;
    for (std::int64_t r = 0; r < structure.residueCount(); ++r) {
        const Residue& residue = structure.residues[static_cast<std::size_t>(r)];
        if (!residue.isObserved) continue;
        auto entity = structure.entities.find(residue.entityID);
        if (entity != structure.entities.end() && entity->second.type == EntityType::polymer) polymer.push_back(r);
    }
    // At 29 or fewer the answer is none; from 30 on, the indices 20 to 24 used below are sure to
    // exist.
    if (polymer.size() <= 29) return std::nullopt;
    // The 21st residue fixes the chain. Later ones on another chain are dropped, so if the chain
    // ends at index 22 only three are picked.
    const std::int64_t chain = structure.residues[static_cast<std::size_t>(polymer[20])].chainIndex;
    std::vector<std::int64_t> picked;
    for (std::size_t k = 20; k <= 24; ++k)
        if (structure.residues[static_cast<std::size_t>(polymer[k])].chainIndex == chain) picked.push_back(polymer[k]);
    const std::vector<std::string> phrases = ResiduePhrase::ofResidues(picked, structure);
    if (phrases.empty()) return std::nullopt;
    return ResiduePhrase::listed(phrases);
}

} // namespace

void InteractionTest::Recording::statementRan(const std::string& text) { statements.push_back(text); }

void InteractionTest::Recording::scriptChanged(const std::vector<std::string>& script) { liveScript = script; }

void InteractionTest::Recording::structureAdopted(const Structure& structure) {
    // Copied out, because the structure lives only for the call.
    residueOfAtom.assign(structure.atoms.residueIndex.begin(), structure.atoms.residueIndex.end());
    // Emptied first, since a refresh calls this again. Entries stay in step with
    // structure.residues, so a residue without an author number gets -1 rather than being skipped.
    residueNumber.clear();
    residueNumber.reserve(structure.residues.size());
    for (const Residue& residue : structure.residues)
        residueNumber.push_back(residue.authSeqID ? static_cast<std::int32_t>(*residue.authSeqID) : -1);
    // An empty string stands for no pick, which also clears the phrase left by an earlier
    // structure.
    someResidues = pickedResidues(structure).value_or("");
    polymerSubject = LoadDefaults::polymerSubject(structure);
}

void InteractionTest::Recording::labelPointed(const std::string& label) { pointedLabel = label; }

// The orientation is kept only for a release; the other moves just raise their counters and ignore
// it.
void InteractionTest::Recording::cameraMoved(CameraMove move, const std::optional<Quat>& orientation) {
    switch (move) {
    case CameraMove::dragArrived: dragArrivals += 1; break;
    case CameraMove::dragSentence: dragSentences += 1; break;
    case CameraMove::sentence: cameraSentences += 1; break;
    case CameraMove::released: releasedOrientation = orientation; break;
    }
}

void InteractionTest::Recording::mainActorHeld(const std::string& work, double milliseconds) {
    // Only the drag test reports the main actor's worst.
    if (!dragTestSeconds(LaunchArguments::current())) return;
    auto& worst = mainActorWorst;
    const auto found = worst.find(work);
    // A new kind of work needs more than 0 ms to get an entry, and a known one must beat its
    // worst. Times of 0, 4, 3 and 6 ms store nothing, then 4, keep 4, then store 6.
    if (found == worst.end() ? milliseconds > 0 : milliseconds > found->second) worst[work] = milliseconds;
}

void InteractionTest::Recording::canvasAppeared(const CanvasReach& reach) {
    if (driver.appeared) driver.appeared(reach);
}

void InteractionTest::Recording::canvasClosing() {
    if (driver.closing) driver.closing();
}

void InteractionTest::Recording::sceneFramed(const std::array<float, 4>& centreAndRadius) {
    fittedExtent = centreAndRadius;
}

void InteractionTest::Recording::haloPreviewed(const std::optional<std::string>& key,
                                               std::optional<std::int64_t> atoms) {
    haloPreview = key;
    // A preview without a count leaves the previous haloAtoms standing, while the key above is
    // replaced even by none.
    if (atoms) haloAtoms = *atoms;
}

void InteractionTest::Recording::pointerRested(const PointerRest& rest) {
    pointerRests += 1;
    pointerLastPixel = rest.pixel;
    // Replaced on each rest, so a rest without a reason clears the one before. The two counters
    // only grow; their difference is the number of rests that found no atom.
    pointerWhyNot = rest.whyNot;
    if (rest.foundAtom) pointerFoundAtoms += 1;
}

void InteractionTest::Recording::clickAnswered(const std::optional<std::string>& whyNot) { clickWhyNot = whyNot; }

void InteractionTest::Recording::lassoDrawn(std::int64_t points) { lassoPathPoints = points; }

void InteractionTest::Recording::siteMarksPlaced(const std::vector<ScreenPoint>& centres) {
    siteMarkerPoints = centres;
}

// An empty frame clears the stored one for each part but the first start chip, whose last known
// frame survives.
void InteractionTest::Recording::partPlaced(Part part, const std::optional<ScreenBox>& frame) {
    switch (part) {
    case Part::commandCapsule: commandCapsule = frame; break;
    case Part::findField: findField = frame; break;
    case Part::commandField: commandField = frame; break;
    case Part::canvas: overlayFrame = frame; break;
    case Part::resetLink: resetLinkFrame = frame; break;
    case Part::firstStartChip:
        if (frame) splashFirstChip = *frame;
        break;
    }
}

void InteractionTest::Recording::ribbonRowPlaced(const ScreenBox& row, const SequenceWindow::ClosedRange& shown) {
    sequenceRow = row;
    sequenceShown = shown;
}

// Holds the range shown at the click apart from sequenceShown, which later placements of the row
// overwrite.
void InteractionTest::Recording::ribbonRowClicked(const RowClick& click, const SequenceWindow::ClosedRange& shown) {
    lastRowClick = click;
    lastShown = shown;
}

void InteractionTest::Recording::meterRead(Meter meter, double activity) {
    if (meter == Meter::gpu) {
        gpuMeterDraws += 1;
        // The GPU meter's activity is not kept; only the model meter goes on to the maximum below.
        // Readings of 0.2, 0.7 and 0.4 leave at least 0.7 there.
        return;
    }
    modelMeterDraws += 1;
    modelMeterDrawn = std::max(modelMeterDrawn, activity);
}

void InteractionTest::Recording::ligandCardPublished(const ScreenBox& frame, const std::vector<NamedPoint>& atoms) {
    ligandPublishes += 1;
    ligandCardFrame = frame;
    ligandAtomPoints = atoms;
}

// The two flags are counted independently, so a release can raise both counters, one or neither.
void InteractionTest::Recording::ligandCardReleased(bool onDrawing, bool hit) {
    if (onDrawing) ligandGestures += 1;
    if (hit) ligandHits += 1;
}

void InteractionTest::Recording::ligandAtomAnswered(const std::string& atom, std::int64_t phrases,
                                                    const std::optional<std::string>& refusal) {
    // Each branch leaves the other's field alone, so an old pick remains after a refusal and an
    // old refusal after a pick.
    if (refusal)
        lastLigandRefusal = *refusal;
    else
        lastLigandPick = LigandPick{atom, phrases};
}

bool InteractionTest::asked(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        // Whole arguments are compared, so one that merely begins with a switch does not match.
        return std::find(switches.begin(), switches.end(), argument) != switches.end();
    });
}

std::unique_ptr<InteractionTest::Recording> InteractionTest::recordingFor(const std::vector<std::string>& arguments) {
    // Null means no harness was asked for; otherwise the caller owns the recording.
    return asked(arguments) ? std::make_unique<Recording>() : nullptr;
}

namespace {

std::optional<double> harnessSeconds(const std::vector<std::string>& arguments, std::string_view option) {
    const std::optional<std::string> text = LaunchArguments::value(arguments, option);
    if (!text) return std::nullopt;
    return numbers::parseDouble(*text);
}

// A run asked for with no window side to drive it: its own "no visible window" line.
void harnessRunWithoutWindow(const char* line, int status) {
    std::cout << line << "\n";
    // finish flushes, so the line above reaches the output before the process ends.
    InteractionTest::finish(status);
}

} // namespace

std::optional<double> InteractionTest::dragTestSeconds(const std::vector<std::string>& arguments) {
    return harnessSeconds(arguments, "--dragtest");
}

std::optional<double> InteractionTest::zoomTestSeconds(const std::vector<std::string>& arguments) {
    return harnessSeconds(arguments, "--zoomtest");
}

void InteractionTest::keepWorstPassFrame(std::vector<PassTimer::Span> spans, double total) {
    // The spans are moved only when this frame takes the place of the stored one; otherwise they
    // are dropped with the parameter.
    if (PassFrame::replaces(worstPassFrame, total)) worstPassFrame = PassFrame{std::move(spans), total};
}

void InteractionTest::listenForPassTimings(const std::vector<std::string>& arguments) {
    if (!LaunchArguments::contains(arguments, "--passtiming")) return;
    // Cleared before the sink is set, so frames from an earlier listening do not compete with new
    // ones.
    worstPassFrame.reset();
    // Called from the GPU's completed handlers: only hop to the main actor.
    ImpostorRenderer::passTimingSink = [](const std::vector<PassTimer::Span>& spans, double total) {
        // The spans are captured by value because the sink gets only a reference and the work runs
        // later. Updating worstPassFrame there keeps the GPU's handlers from writing it.
        MainActor::scheduler().after(0, [spans, total] { keepWorstPassFrame(spans, total); });
    };
}

void InteractionTest::reportPassTimings() {
    // The report is asked for even when no frame was kept, so it gets an empty worstPassFrame
    // then.
    for (const std::string& line : passTimingReport(worstPassFrame)) std::cout << line << '\n';
    std::cout.flush();
}

void InteractionTest::finish(int status) {
    std::cout.flush();
    // With endProcess set, exitProcess is not called, and finish returns if endProcess does. Code
    // after a call to finish must allow for that.
    if (endProcess)
        endProcess(status);
    else
        exitProcess(status);
}

void InteractionTest::run(Window& window, const CameraSource& camera, const AtomAt& atomAt,
                          const ResidueAt& residueAt) {
    if (driver.run) return driver.run(window, camera, atomAt, residueAt);
    // Status 1 goes with a FAIL line; the timed and single runs below use 2 for a measurement that
    // could not be made.
    harnessRunWithoutWindow("FAIL no visible window to test", 1);
}

void InteractionTest::runDragTest(double seconds, const CameraSource& camera) {
    if (driver.drag) return driver.drag(seconds, camera);
    harnessRunWithoutWindow("drag      COULD NOT MEASURE \u2014 no visible window", 2);
}

void InteractionTest::runMoveTest() {
    if (driver.move) return driver.move();
    harnessRunWithoutWindow("move      COULD NOT MEASURE \u2014 no visible window", 2);
}

void InteractionTest::runResetTest() {
    if (driver.reset) return driver.reset();
    harnessRunWithoutWindow("reset     COULD NOT MEASURE \u2014 no visible window", 2);
}

void InteractionTest::runLigandTest() {
    if (driver.ligand) return driver.ligand();
    harnessRunWithoutWindow("ligand    COULD NOT MEASURE \u2014 no visible window", 2);
}

void InteractionTest::runZoomTest(double seconds, const CameraSource& camera) {
    // The length is passed on as given; a zoom entry scheduled without one arrives as 0.
    if (driver.zoom) return driver.zoom(seconds, camera);
    harnessRunWithoutWindow("zoom      COULD NOT MEASURE \u2014 no visible window", 2);
}

} // namespace quib
