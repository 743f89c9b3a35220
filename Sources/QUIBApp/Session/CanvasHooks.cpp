/*
 * Carries session events to the parts that show them: camera statements go into the scene and the
 * script, a refused export becomes a card with an answer, and ribbon colours go to the sequence.
 * After taking new colours the view also copies the script's colouring mode into its requests.
 */
#include <cstdio>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

void ScriptSession::recordCameraSentence(const Statement& statement) {
    // Any verb but turn, pan and zoom leaves here, before the observer, scene or script is
    // touched.
    if (statement.verb != Verb::turn && statement.verb != Verb::pan && statement.verb != Verb::zoom) return;
    if (auto* observer = SessionObserver::current())
        observer->cameraMoved(SessionObserver::CameraMove::sentence, std::nullopt);
    scene.replaceTrailingCamera(statement);
    script.replaceTrailingCamera(statement);
}

void ScriptSession::cameraReset() { scene.dropTrailingTurn(); }

void ScriptSession::exportRefused(const std::string& message) {
    cards.add(CommandLayer::Card("Export", CommandLayer::Card::Body::note(message),
                                 std::vector<CommandLayer::Chip>{{CommandLayer::Chip::Source::computed, "export"}}));
    cards.answer(OverlayLine::Answered::said(message));
}

void ShellView::pushRibbonColours(std::vector<std::uint8_t> colours) {
    sequence.takeColours(std::move(colours));
    mirrorRulerToScript();
    if (LaunchArguments::environmentHas("QUIB_ARGV_DEBUG")) {
        std::vector<std::string> first;
        const std::vector<std::uint8_t>& pushed = sequence.ribbonColours();
        // Prints eight values at most, though the count covers them all: 300 colours give "300"
        // and eight numbers.
        for (std::size_t k = 0; k < pushed.size() && k < 8; ++k) first.push_back(numbers::integer(pushed[k]));
        const std::string line = "seqpush   " + numbers::integer(std::int64_t(pushed.size())) +
                                 " colour(s): " + text::join(first, ",") + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

std::optional<SequenceColouring> ShellView::scriptColourMode() const { return WindowLayout::scriptColourMode(script); }

void ShellView::mirrorRulerToScript() {
    // While this is set, the script's mode does not overwrite the requested colouring.
    if (requests.sequenceColouringChosen.get()) return;
    const std::optional<SequenceColouring> mode = scriptColourMode();
    // A script without a mode leaves the last value standing, and an equal one is not written
    // again.
    if (!mode || *mode == requests.sequenceColouring.get()) return;
    requests.sequenceColouring = *mode;
}

} // namespace quib
