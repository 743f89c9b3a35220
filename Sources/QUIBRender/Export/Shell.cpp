/*
 * Answers small questions for the window frame from plain values: which workspaces a session
 * offers, what a tool types, how long the scale bar is and whether a refined picture is worth
 * showing. The workspace list is rebuilt from the session's counts on each call, and both
 * workspace queries go through it, so a rule changed there holds for them too. Nothing here keeps
 * state between calls.
 */
#include "QUIBRender/Export/Shell.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "QUIBCore/Numbers.hpp"

namespace quib {

std::vector<Workspace> Shell::availableWorkspaces(const SessionContents& contents) {
    std::vector<Workspace> offered{Workspace::canvas};
    if (contents.scriptStatementCount >= 1) offered.push_back(Workspace::script);
    if (contents.frameCount >= 2) offered.push_back(Workspace::timeline);
    if (contents.tableRowCount >= 1) offered.push_back(Workspace::sheet);
    return offered;
}

bool Shell::canEnter(Workspace workspace, const SessionContents& contents) {
    const std::vector<Workspace> offered = availableWorkspaces(contents);
    return std::find(offered.begin(), offered.end(), workspace) != offered.end();
}

bool Shell::everyWorkspaceHasAVisibleRoute(const SessionContents& contents) {
    const std::vector<Workspace> offered = availableWorkspaces(contents);
    return !offered.empty() &&
           std::all_of(offered.begin(), offered.end(), [&](Workspace w) { return canEnter(w, contents); }) &&
           canEnter(Workspace::canvas, contents);
}

namespace {

// Indexed by the tool's value, so the entries must follow the order of the enumerators in
// ToolCases.
constexpr auto toolGroups = perCase<Shell::Tool, int>({0, 0, 0, 1, 1, 1, 2});

} // namespace

int Shell::Tool::group() const { return toolGroups[value()]; }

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
    // At 12 points per ångström and a target of 100 points, raw is 8.33 and decade 1, so 5 fits
    // and the bar is 60 points long.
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
    // The bit width grows at each power of two: 20 to 31 stays at 5 and is skipped, 31 to 32 goes
    // from 5 to 6 and is shown.
    return from < fewestWorthShowing ||
           std::bit_width((unsigned long long)to) > std::bit_width((unsigned long long)std::max(from, 0LL));
}

} // namespace quib
