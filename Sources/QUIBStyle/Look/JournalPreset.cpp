/*
 * Looks up each preset's print width and resolutions in one constant table and derives pixel
 * widths and type legibility from them. Everything about type size rests on scale(): finalPoints()
 * multiplies by it, requiredComposedPoints() divides by it, and isLegible() and message() build on
 * those results.
 */
#include "QUIBStyle/Look/JournalPreset.hpp"

#include <charconv>
#include <cmath>

namespace quib {

namespace {

struct PresetSize {
    double widthMillimetres;
    int minimumDPI, lineArtDPI;
};

// Rows stand in the order of the enum's cases, since value() is the index; a new or moved case
// needs its row at the same place.
constexpr auto sizes = perCase<JournalPreset, PresetSize>({{89, 300, 600},
                                                           {183, 300, 600},
                                                           {55, 300, 600},
                                                           {85, 300, 600},
                                                           {174, 300, 600},
                                                           {87, 300, 600},
                                                           {85, 300, 600},
                                                           {83, 300, 600},
                                                           {85, 300, 600},
                                                           {254, 150, 150},
                                                           {841, 150, 150},
                                                           {150, 300, 600}});

// As printf's "%.Nf": the binary value correctly rounded, never the locale's decimal mark.
std::string printfFixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so with the one decimal at most asked
    // for here 400 bytes suffice and the error code needs no check.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

double JournalPreset::widthMillimetres() const { return sizes[value()].widthMillimetres; }
int JournalPreset::minimumDPI() const { return sizes[value()].minimumDPI; }
int JournalPreset::lineArtDPI() const { return sizes[value()].lineArtDPI; }

std::optional<double> JournalPreset::aspectRatio() const {
    if (value() == slide) return 16.0 / 9.0;
    return std::nullopt;
}

int JournalPreset::pixelWidth(std::optional<int> dpi) const {
    // Millimetres to inches first, then to dots: the order fixes the last bit.
    const double inches = widthMillimetres() / 25.4;
    // 89 mm at 300 dpi is 3.5039 inches, 1051.18 dots, hence 1051 pixels.
    return int(std::round(inches * double(dpi.value_or(minimumDPI()))));
}

double TypeLegibility::scale() const {
    // A zero, negative or not-a-number width fails this comparison and counts as printed at
    // composed size.
    return composedWidthMillimetres > 0 ? preset.widthMillimetres() / composedWidthMillimetres : 1.0;
}

double TypeLegibility::finalPoints() const { return labelPoints * scale(); }

bool TypeLegibility::isLegible() const { return finalPoints() >= minimumPoints; }

double TypeLegibility::requiredComposedPoints() const {
    // 10 pt composed at 183 mm for an 89 mm column has scale 0.486 and prints at 4.9 pt, so 10.3
    // pt is required. An infinite composed width gives scale 0, which must not become a divisor.
    const double s = scale();
    return s > 0 ? minimumPoints / s : minimumPoints;
}

std::string TypeLegibility::message() const {
    return printfFixed(labelPoints, 1) + " pt composed at " + printfFixed(composedWidthMillimetres, 0) +
           " mm becomes " + printfFixed(finalPoints(), 1) + " pt in a " + std::string(preset.rawValue()) + " (" +
           printfFixed(preset.widthMillimetres(), 0) + " mm). Minimum legible is " + printfFixed(minimumPoints, 0) +
           " pt; compose at " + printfFixed(requiredComposedPoints(), 1) + " pt or larger.";
}

} // namespace quib
