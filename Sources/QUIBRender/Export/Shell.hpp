#pragma once

// The window frame's small shared models: the scale bar's length and label.

#include <string>

namespace quib {

// The window frame's small shared models; here, the scale bar's length and label.
struct Shell {
    Shell() = delete;

    struct ScaleBar {
        double angstroms = 0, points = 0;
        friend bool operator==(const ScaleBar&, const ScaleBar&) = default;
    };
    // The longest 1, 2 or 5 times a power of ten ångströms that is not longer
    // than `target` points; (0, 0) for a scale that is not positive and finite.
    static ScaleBar scaleBar(double pointsPerAngstrom, double target);
    // "2 Å", "0.5 Å", "0.05 Å".
    static std::string scaleBarLabel(double angstroms);
};

} // namespace quib
