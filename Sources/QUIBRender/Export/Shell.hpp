#pragma once

// The window frame's small shared models: the canvas tools, the scale bar's length and label, and which refinements to show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBCore/RawValues.hpp"

namespace quib {

// The window frame's small shared models: the canvas tools and the scale bar's length and label.
struct Shell {
    Shell() = delete;

    struct ToolCases {
        enum Value : std::uint8_t { select, lasso, measure, cartoon, sticks, surface, map };
        static constexpr auto rawValues =
            std::to_array<std::string_view>({"select", "lasso", "measure", "cartoon", "sticks", "surface", "map"});
    };
    // The canvas tools: the modes (select, lasso, measure) arm the canvas;
    // the others type a statement.
    class Tool : public RawValueEnum<Tool, ToolCases> {
    public:
        using RawValueEnum::RawValueEnum;
        // The sentence the tool types about `subject`; none for the modes.
        std::optional<std::string> statement(std::string_view subject) const;
    };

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

// Which steps of a progressive picture are worth presenting: the first of at
// least 16 samples, each that crosses a power of two, the settled one, and
// any after the view changed.
struct RefinementSteps {
    RefinementSteps() = delete;
    static constexpr int settled = 256;
    static constexpr int fewestWorthShowing = 16;
    // Whether the picture refined from `from` to `to` samples is shown.
    static bool shows(long long from, long long to, long long settleAt, bool viewChanged);
};

} // namespace quib
