#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"

namespace quib {

// Process-wide hooks the main window writes and the interaction harness
// reads. Plain data on the main actor.
struct InteractionTest {
    InteractionTest() = delete;

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };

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
};

// What the rendering engine is told of the figure outside a frame: the
// background colour the script states, or none.
struct CanvasEngine {
    CanvasEngine() = delete;
    static inline std::optional<Colour> stated;
};

} // namespace quib
