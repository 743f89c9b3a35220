#pragma once

// The derived-site marks over the canvas: where each lettered disc floats, which one the pointer reaches, what a click says.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"

namespace quib {

// The model of the overlay that marks the sites derived from the structure
// with small lettered discs above their residues. It places the marks for a
// frame and answers hover, click and tooltip; painting them is the widget's.
// Overlay coordinates are points, y down. Main actor only.
struct ViewportSiteOverlay {
    static constexpr double radius = 7;
    // How far above the projected anchor of its site a mark's centre sits.
    static constexpr double lift = 12;

    struct Mark {
        std::int64_t site = 0; // index into sites
        double x = 0, y = 0;
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    const Structure* structure = nullptr;
    std::vector<DerivedAnnotation> sites;
    std::function<Camera()> camera;
    std::function<void(const std::string&)> onStatement;
    // The site under the pointer; an index no longer in range is ignored.
    std::optional<std::int64_t> hovered;

    // The marks for an overlay of that size, farthest first, so that drawn in
    // order the nearer cover the farther. A site that cannot be anchored, is
    // behind the camera or lies more than 2 % outside the view has no mark
    // this frame. Their centres go to the session's watcher.
    std::vector<Mark> marks(double width, double height) const;
    // The site of the mark whose centre is nearest the point, within the
    // disc's radius (the rim included). Of marks equally near, the one drawn
    // last wins: where two marks share a place the nearer covers the other,
    // and the click reaches what is seen.
    static std::optional<std::int64_t> siteAt(const std::vector<Mark>& marks, double x, double y);
    // The pointer moved to a point, or left the overlay (none).
    void hover(const std::vector<Mark>& marks, std::optional<std::pair<double, double>> point);
    // A click at a point: "select " and the site's residues to onStatement,
    // when a mark is there and its residues can be named; the statement sent.
    std::optional<std::string> tap(const std::vector<Mark>& marks, double x, double y) const;
    // "<label> — <evidence>. Click to select it." for the hovered site; empty otherwise.
    std::string tooltip() const;

    // The character drawn in the disc.
    static char glyph(DerivedAnnotation::Kind kind) { return kind.glyph(); }
    // A light cyan; the theme's text colour when the palette names no cyan.
    static Colour accent(const Theme& theme);
};

} // namespace quib
