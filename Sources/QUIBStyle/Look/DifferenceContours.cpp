/*
 * Pairs a positive and a negative contour at the same level and puts them into words. The
 * constructor fixes signs and colours, and describe and scriptLines both format their numbers
 * through levelText and radiusText, so the summary and the statements show the same rounded
 * values.
 */
#include "QUIBStyle/Look/DifferenceContours.hpp"

#include <charconv>
#include <cmath>

namespace quib {

namespace {

// As printf's "%.Nf": rounded on the exact binary value, ties to even.
std::string fixedDecimals(float value, int decimals) {
    // Room for the largest finite float, which has 39 integer digits, plus sign, point and the one
    // decimal used here.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

// Whole ångström only, with ties to even: 2.5 reads "2" and 3.5 reads "4".
std::string radiusText(float radius) { return fixedDecimals(radius, 0); }

} // namespace

DifferenceContours::DifferenceContours(float level, float carveRadius)
    : positive_(std::fabs(level), "green", "unmodelled density \u2014 something is there"),
      negative_(-std::fabs(level), "red", "density where the model has atoms \u2014 something is not"),
      carveRadius_(carveRadius) {}

std::string DifferenceContours::describe(std::string_view carvedAround) const {
    using DifferenceMapStyling::levelText;
    std::string line = levelText(positive_.sigmaLevel()) + "\u03C3 " + positive_.colour() + ", ";
    line += levelText(negative_.sigmaLevel()) + "\u03C3 " + negative_.colour() + ", ";
    line += "carved " + radiusText(carveRadius_) + " \u00C5 around ";
    line += carvedAround;
    return line;
}

namespace DifferenceMapStyling {

std::string levelText(float level) {
    // std::round takes halves away from zero. A level of 2.96 becomes 30 / 10 and reads "+3".
    const float rounded = std::round(level * 10.0f) / 10.0f;
    const float magnitude = std::fabs(rounded);
    const std::string digits =
        magnitude == std::trunc(magnitude) ? fixedDecimals(magnitude, 0) : fixedDecimals(magnitude, 1);
    // The sign comes from the rounded value: -0.04 rounds to negative zero, which is not below 0,
    // and so reads "+0".
    return (rounded < 0 ? "\u2212" : "+") + digits;
}

std::optional<DifferenceContours> contours(bool isDifferenceMap, float level, float carveRadius) {
    if (!isDifferenceMap) return std::nullopt;
    return DifferenceContours(level, carveRadius);
}

std::vector<std::string> scriptLines(const DifferenceContours& contours, std::string_view map,
                                     std::string_view carvedAround) {
    const std::string show = "show " + std::string(map);
    std::vector<std::string> lines;
    for (const SignedContour* side : {&contours.positive(), &contours.negative()})
        lines.push_back(show + " at " + levelText(side->sigmaLevel()) + " sigma in " + side->colour());
    lines.push_back(show + " with " + radiusText(contours.carveRadius()) + " \u00C5 carve around " +
                    std::string(carvedAround));
    return lines;
}

} // namespace DifferenceMapStyling

} // namespace quib
