#pragma once

// What one track row and the whole-chain overview of the sequence ribbon draw, as plain shapes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/ResidueColouring.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {

// A rectangle in the row's own points, y downwards.
struct RibbonBox {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RibbonBox&, const RibbonBox&) = default;
};

// Everything a track row needs besides its size. The figure's colours are
// palette indices per residue index into `figurePalette`.
struct TrackRowInput {
    const AnnotationRibbon* ribbon = nullptr;
    RibbonTrack track = RibbonTrack::sequence;
    const Theme* theme = nullptr;
    SequenceColouring colouring = SequenceColouring::bfactor;
    const std::vector<std::uint8_t>* figureColours = nullptr;
    std::vector<Colour> figurePalette;
    std::optional<RibbonSpan> hovered;
    std::set<std::int64_t> selected;
    std::set<std::int64_t> outlined;
    std::optional<SequenceWindow> window;
};

// One track row, laid out: the painter draws these lists in this order.
// No letter is placed in cells narrower than `letterCellWidth`.
struct TrackRowDrawing {
    static constexpr double height = 12;
    static constexpr double letterCellWidth = 6;
    // A sequence letter is black on cells lighter than this, white otherwise.
    static constexpr float inkLightness = 0.62f;

    struct Cell {
        RibbonBox box;
        std::optional<Colour> fill; // none: clear
    };
    struct Letter {
        double centreX = 0;
        std::string text;
        Colour colour;
        double opacity = 1;
        bool semibold = false;
    };

    double cellWidth = 0;
    int labelStep = 0; // ruler only
    std::vector<Cell> cells;
    std::vector<Letter> letters; // ruler labels are letters in secondary text
    std::vector<double> ticks;   // centre x of each ruler tick
    std::vector<RibbonBox> selection;
    std::vector<RibbonBox> outlines;
    std::optional<RibbonBox> hover;

    static TrackRowDrawing plan(const TrackRowInput& input, double width, double rowHeight = height);
    static std::optional<Colour> cellColour(const TrackRowInput& input, const RibbonColumn& column);
    static Colour secondaryColour(std::optional<char> code, const Theme& theme);
    static Colour letterColour(const std::optional<Colour>& cell);
    static int rulerStep(double cellWidth);
    static SequenceWindow::ClosedRange shown(const AnnotationRibbon& ribbon,
                                             const std::optional<SequenceWindow>& window);
};

// The whole chain under the rows when only part of it is shown.
struct ChainOverviewDrawing {
    static constexpr double height = 32;
    static constexpr double captionWidth = 80;
    static constexpr double minimumOutlineWidth = 3;

    struct Band {
        RibbonBox box;
        Colour fill;
        double opacity = 1;
    };
    struct Number {
        double centreX = 0, centreY = 0;
        std::string text;
    };

    std::vector<Band> band;
    std::vector<double> siteTicks; // x of each tick
    double tickWidth = 0;
    std::vector<RibbonBox> marks;
    int labelStep = 0;
    std::vector<Number> numbers;
    RibbonBox outline;

    static ChainOverviewDrawing plan(const std::vector<RibbonColumn>& columns, const SequenceWindow& window,
                                     const std::set<std::int64_t>& selected, const Theme& theme, double width,
                                     double stripHeight = height);
    static int numberStep(double cellWidth);
    // The frame of the window's part of the chain on a strip W × H.
    static RibbonBox outlineBox(const SequenceWindow& window, double W, double H);
    // The fraction of the chain under x on a strip `mapWidth` wide.
    static double scrubFraction(double x, double mapWidth);
    // The window moved to centre on the column at `fraction`; span and total stay.
    static SequenceWindow scrubbed(const SequenceWindow& window, double fraction);
};

} // namespace quib
