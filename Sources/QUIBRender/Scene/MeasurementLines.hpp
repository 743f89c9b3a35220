#pragma once

// Measurement lines and their value texts placed over the view.

#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/Camera.hpp"

namespace quib {

// Measurement lines and their value texts placed over the view; ends are
// fractions of the view, y down from the top, farthest line first.
struct MeasurementLines {
    struct Placed {
        double ax = 0, ay = 0, bx = 0, by = 0;
        std::string text;
        double depth = 0; // mean clip w of the two ends
        double midX() const { return (ax + bx) / 2; }
        double midY() const { return (ay + by) / 2; }
        friend bool operator==(const Placed&, const Placed&) = default;
    };

    // One line per pair with both ends in front of the eye; a result with no
    // pairs, a value and exactly two endpoints gives one line between them.
    static std::vector<Placed> place(const std::vector<MeasureResult>& results, const Structure& structure,
                                     const Camera& camera, float aspect);
    static std::vector<Placed> place(const std::vector<MeasuredPair>& pairs, const Structure& structure,
                                     const Camera& camera, float aspect, std::string_view unit);
    // "109.5°" for degrees, "3.42 Å" for any other unit.
    static std::string format(float value, std::string_view unit);
};

} // namespace quib
