/*
 * Turns raw pointer, pinch and window readings into values the canvas can act on. A pointer move
 * arms a delayed report that the next move replaces; the hover step takes a pixel, or none, picks
 * an atom there and passes its residue to the window and the preview, or clears both. The pinch
 * tracker is separate and holds state from begin() through step() to end(), while the title strip
 * functions keep no state.
 */
#include "QUIBApp/Canvas/CanvasPointer.hpp"

#include <cmath>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"

namespace quib {

void PointerRest::moved(Pixel pixel) {
    // Dropping the earlier wait first means a pointer that keeps moving at gaps under 0.15 s
    // reports nothing until it stops.
    cancel();
    pending_ = MainActor::scheduler().after(restSeconds, [this, pixel] {
        // Cleared before the callback, so waiting() is already false inside it and a move made
        // from there arms a fresh wait.
        pending_.reset();
        if (onRest_) onRest_(pixel);
    });
}

void PointerRest::left() {
    cancel();
    if (onRest_) onRest_(std::nullopt);
}

void PointerRest::cancel() {
    if (pending_) pending_->cancel();
    pending_.reset();
}

std::optional<PointedText> CanvasWorkspace::pointed(std::int64_t residue, const Structure& structure) {
    if (residue < 0 || residue >= structure.residueCount()) return std::nullopt;
    const Residue& r = structure.residues[std::size_t(residue)];
    // A component without a one-letter code shows as X.
    const RibbonColumn column(0, residue, Aligner::oneLetter(r.compID).value_or('X'), std::nullopt, r.isObserved,
                              r.authSeqID, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const std::string chain = r.chainIndex >= 0 && std::size_t(r.chainIndex) < structure.chains.size()
                                  ? structure.chains[std::size_t(r.chainIndex)].authAsymID
                                  : std::string();
    return column.pointed(chain);
}

void CanvasHover::rested(std::optional<PointerRest::Pixel> pixel, const Structure* structure, const Pick& pick,
                         const Preview& preview, const Pointed& onPointed) {
    std::optional<int> atom;
    if (pixel && pick) atom = pick(pixel->x, pixel->y, tolerance);
    // True only with a structure and an atom index inside it, which the dereferences and the array
    // lookup below rely on.
    const bool found = pixel && structure && atom && *atom >= 0 && *atom < structure->atomCount();
    if (auto* observer = SessionObserver::current()) {
        SessionObserver::PointerRest rest;
        if (pixel) rest.pixel = std::pair{pixel->x, pixel->y};
        if (!pixel)
            rest.whyNot = "the pointer left the canvas";
        else if (!structure)
            rest.whyNot = "no structure in this view";
        else if (!atom)
            rest.whyNot = "the frame's id buffer says nothing is there";
        rest.foundAtom = found;
        observer->pointerRested(rest);
    }

    if (found) {
        const std::int64_t residue = structure->atoms.residueIndex[std::size_t(*atom)];
        // An atom whose residue index is out of range falls through to the clearing calls, as if
        // nothing had been hit.
        if (const std::optional<PointedText> text = CanvasWorkspace::pointed(residue, *structure)) {
            if (onPointed) onPointed(text);
            if (preview) preview(ResiduePhrase::of(residue, *structure));
            return;
        }
    }
    if (onPointed) onPointed(std::nullopt);
    if (preview) preview(std::nullopt);
}

void PinchTracker::begin() {
    magnification_ = 1;
    recognised_ = false;
}

std::optional<double> PinchTracker::step(double scaleChange) {
    // Changes compound: two steps of 0.1 give 1.1, then 1.21.
    const double next = magnification_ * (1 + scaleChange);
    // A change of -1 or below would reach zero or less, so the step is ignored and the last
    // magnification stays.
    if (!std::isfinite(next) || next <= 0) return std::nullopt;
    magnification_ = next;
    // The threshold counts only until recognition; a pinch that went to 1.05 and returns to 1
    // still reports 1.
    if (!recognised_ && std::abs(magnification_ - 1) < minimumChange) return std::nullopt;
    recognised_ = true;
    return magnification_;
}

bool PinchTracker::end() {
    const bool was = recognised_;
    // Resets for the next pinch, so the flag has to be read first.
    begin();
    return was;
}

double TitleStrip::height(const std::optional<Window>& window) {
    if (!window || !window->contentUnderTitleBar) return 0;
    // A frame 800 high with content 772 high gives 28.
    return std::max(0.0, window->frameHeight - window->contentHeight);
}

std::optional<TitleStrip::Window> TitleStrip::choose(const std::optional<Window>& key,
                                                     const std::vector<Listed>& windows) {
    if (key) return key;
    for (const Listed& listed : windows)
        if (listed.visible) return listed.window;
    return std::nullopt;
}

} // namespace quib
