#include "QUIBRender/Export/Shell.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "QUIBCore/Numbers.hpp"

namespace quib {

std::optional<std::string> Shell::Tool::statement(std::string_view subject) const {
    switch (value()) {
    case cartoon: return "show " + std::string(subject) + " as cartoon";
    case sticks: return "show " + std::string(subject) + " as sticks";
    case surface: return "show " + std::string(subject) + " as surface";
    case map: return std::string("show the map");
    case select:
    case lasso:
    case measure: return std::nullopt;
    }
    return std::nullopt;
}

Shell::ScaleBar Shell::scaleBar(double pointsPerAngstrom, double target) {
    if (!(pointsPerAngstrom > 0) || !std::isfinite(pointsPerAngstrom)) return {};
    const double raw = target / pointsPerAngstrom;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    const double length = 5 * decade <= raw ? 5 * decade : 2 * decade <= raw ? 2 * decade : decade;
    return {length, pointsPerAngstrom * length};
}

std::string Shell::scaleBarLabel(double angstroms) {
    const std::string unit = " \u00C5";
    if (angstroms >= 1) return numbers::fixed(std::round(angstroms), 0) + unit;
    return numbers::fixed(angstroms, angstroms >= 0.1 ? 1 : 2) + unit;
}

bool RefinementSteps::shows(long long from, long long to, long long settleAt, bool viewChanged) {
    if (to <= from) return false;
    if (viewChanged || to >= settleAt) return true;
    if (to < fewestWorthShowing) return false;
    return from < fewestWorthShowing ||
           std::bit_width((unsigned long long)to) > std::bit_width((unsigned long long)std::max(from, 0LL));
}

} // namespace quib
