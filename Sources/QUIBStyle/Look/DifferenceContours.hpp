#pragma once

// A difference map's positive and negative contours and the statements that draw them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// One sign of a difference map's contour: its level in sigma (signed), the
// colour word it is drawn in and what density there says.
class SignedContour {
public:
    SignedContour(float sigmaLevel, std::string colour, std::string meaning)
        : sigmaLevel_(sigmaLevel), colour_(std::move(colour)), meaning_(std::move(meaning)) {}

    float sigmaLevel() const { return sigmaLevel_; }
    const std::string& colour() const { return colour_; }
    const std::string& meaning() const { return meaning_; }

    friend bool operator==(const SignedContour&, const SignedContour&) = default;

private:
    float sigmaLevel_;
    std::string colour_;
    std::string meaning_;
};

// A difference map contoured at the same level on both sides, positive in
// green and negative in red, carved to a radius in Å around a region.
class DifferenceContours {
public:
    static constexpr float defaultLevel = 3;

    // The sign of `level` is ignored, so the two sides are always symmetric.
    DifferenceContours(float level, float carveRadius);

    const SignedContour& positive() const { return positive_; }
    const SignedContour& negative() const { return negative_; }
    float carveRadius() const { return carveRadius_; }
    bool isSymmetric() const { return positive_.sigmaLevel() == -negative_.sigmaLevel(); }

    // "+3σ green, −3σ red, carved 2 Å around the ligand".
    std::string describe(std::string_view carvedAround) const;

    friend bool operator==(const DifferenceContours&, const DifferenceContours&) = default;

private:
    SignedContour positive_;
    SignedContour negative_;
    float carveRadius_;
};

namespace DifferenceMapStyling {

// A level to one decimal, signed with "+" or the minus sign U+2212; a whole
// level has no decimals, and one that rounds to zero reads "+0".
std::string levelText(float level);

// None unless the map is a difference map.
std::optional<DifferenceContours> contours(bool isDifferenceMap, float level, float carveRadius);

// The statements that draw the contours: the positive side, the negative
// side, then the carving as the show statement's decoration. `map` and
// `carvedAround` are inserted as they stand.
std::vector<std::string> scriptLines(const DifferenceContours& contours, std::string_view map,
                                     std::string_view carvedAround);

} // namespace DifferenceMapStyling

} // namespace quib
