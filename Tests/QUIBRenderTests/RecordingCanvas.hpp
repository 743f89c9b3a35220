/*
 * Implements the figure canvas by recording instead of drawing: each override appends one record
 * to the public list for its kind, and a test then reads those lists directly. Order is kept
 * within a list but not between lists, so whether a fill came before a text cannot be told.
 * Nothing clears the lists, so records pile up over the life of a canvas.
 */
#pragma once

// A figure canvas that keeps every call, so an overlay's geometry reads back exactly.

#include <optional>
#include <string>
#include <vector>

#include "QUIBRender/Export/FigureCanvas.hpp"

namespace quib::testing {

// Keeps every call, so the geometry of an overlay reads back exactly.
class RecordingCanvas : public FigureCanvas {
public:
    struct Fill {
        FigureRect rect;
        double red, green, blue, alpha;
    };
    struct Dashed {
        std::vector<std::pair<FigurePoint, FigurePoint>> segments;
        double width, dash, grey;
        std::optional<Colour> tint;
    };
    struct Text {
        // An owned copy, because the string_view passed in may not outlive the call.
        std::string string;
        FigurePoint point;
        FigureFont font;
        double grey;
    };
    void fill(FigureRect rect, double red, double green, double blue, double alpha) override {
        fills.push_back({rect, red, green, blue, alpha});
    }
    void dashed(const std::vector<std::pair<FigurePoint, FigurePoint>>& segments, double width, double dash,
                double grey, const std::optional<Colour>& tint) override {
        dashes.push_back({segments, width, dash, grey, tint});
    }
    void text(std::string_view string, FigurePoint point, const FigureFont& font, double grey) override {
        texts.push_back({std::string(string), point, font, grey});
    }
    void haloText(std::string_view string, FigurePoint point, const FigureFont& font, double fillGrey,
                  double strokeGrey, double strokeWidth) override {
        // The fill grey lands in the nested text's grey. Halo text is kept apart from plain text,
        // so it does not appear in texts.
        halos.push_back({{std::string(string), point, font, fillGrey}, strokeGrey, strokeWidth});
    }
    // False after the first drawing call of any kind, even a dashed call without segments.
    bool empty() const { return fills.empty() && dashes.empty() && texts.empty() && halos.empty(); }

    struct Halo {
        Text text;
        double strokeGrey, strokeWidth;
    };
    std::vector<Fill> fills;
    std::vector<Dashed> dashes;
    std::vector<Text> texts;
    std::vector<Halo> halos;
};

} // namespace quib::testing
