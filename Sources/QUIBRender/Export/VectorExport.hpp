#pragma once
// Vector figures: the cartoon and the surface as flat-shaded, depth-sorted
// 2-D triangles, and the SVG and PDF writers that draw them between the atoms'
// rasters with the legend, measurements, residue labels and scale bar.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBRender/Export/FigureCanvas.hpp"
#include "QUIBRender/Geometry/InterleavedMesh.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Geometry/RibbonGeometry.hpp"
#include "QUIBRender/Geometry/SIMDMaths.hpp"
#include "QUIBRender/Geometry/SurfaceMesh.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Look/RibbonOptions.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

struct VectorExport {
    VectorExport() = delete;

    // Red, green, blue, nominally 0 to 1.
    using RGB = std::array<double, 3>;
    struct Point {
        double x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // One flat-shaded triangle ready to draw: corners in normalised device
    // coordinates (x and y from -1 to 1, y up); drawn in `shade` × `colour`,
    // each channel clamped to 1.
    struct Facet {
        Point a, b, c;
        // The mean distance of the corners in front of the eye (view-space
        // -z), so the sort is back to front in perspective and orthographic
        // projection alike; the writers ignore it.
        double depth = 0;
        double shade = 1;
        RGB colour{0, 0, 0};
        // Below 1 for a see-through surface: the fill's opacity.
        double alpha = 1;
        // A line segment from `a` to `b` (`c` unused), stroked unshaded.
        bool segment = false;
        friend bool operator==(const Facet&, const Facet&) = default;
    };

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { contextFailed, notVector };
        // "cannot open a PDF context at <path>"
        static Failure contextFailed(const std::string& path);
        // "`<word>` is a raster container and the vector writer was asked for it; nothing was written"
        static Failure notVector(const std::string& word);
        Kind kind() const noexcept { return kind_; }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
        Kind kind_;
    };

    // The key light's direction in view space: normalised (0.3, 0.5, 1.0).
    static const std::array<double, 3>& light();
    // The brightness of a flat facet whose unit view-space normal is `n`:
    // the raster cartoon's three-point light (ambient, then key, fill and rim,
    // each two-sided), from 0.25 to about 2; above 1 a colour saturates as
    // the raster's does.
    static double shade(const std::array<double, 3>& n);
    // The provenance element's namespace.
    static constexpr std::string_view provenanceNamespace = "https://quib.app/ns/provenance/1";
    // Points per millimetre.
    static constexpr double pointsPerMillimetre = 72.0 / 25.4;

    using ColourForResidue = std::function<RGB(std::int32_t residue)>;
    using ColourForSlot = std::function<RGB(std::uint8_t slot)>;

    // The cartoon swept afresh from its backbone with the mesh's own
    // cross-sections (16 sides), then its nucleic-acid rungs; sorted back to front.
    static std::vector<Facet> facets(const RibbonGeometry& geometry, const Mat4& viewProjection, const Mat4& view,
                                     Style style, RibbonOptions options, const ColourForResidue& colourFor);
    // A surface mesh in one colour, culled by its stored normals; sorted back to front.
    static std::vector<Facet> facets(const InterleavedMesh& mesh, const Mat4& viewProjection, const Mat4& view,
                                     const RGB& colour);
    // The same, each triangle in the colour of its vertices' palette slot
    // (the slot two of its corners share, else the first corner's).
    static std::vector<Facet> facets(const InterleavedMesh& mesh, const Mat4& viewProjection, const Mat4& view,
                                     const ColourForSlot& colourFor);
    // Triangles over MeshVertex corners, each in its slot's colour as above;
    // culled by the stored normals unless `twoSided`. Sorted back to front.
    static std::vector<Facet> facets(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
                                     const Mat4& viewProjection, const Mat4& view, const ColourForSlot& colourFor,
                                     bool twoSided = false);
    // A line list (two indices a segment) as segments in the palette colour
    // of their first end; one with an end behind the eye or out of range is
    // left out. Sorted back to front.
    static std::vector<Facet> segments(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> lines,
                                       const Mat4& viewProjection, const Mat4& view, const ColourForSlot& colourFor);
    // A plain position/index mesh in one colour, culled by its winding.
    static std::vector<Facet> facets(const SurfaceMesh& mesh, const Mat4& viewProjection, const Mat4& view,
                                     const RGB& colour);
    // Stable, farthest first: the nearest facet is drawn last.
    static void sortBackToFront(std::vector<Facet>& facets);

    // Everything both writers draw, in points unless said.
    struct Page {
        // Red, green, blue, alpha per pixel, premultiplied, rows top first;
        // left out when absent, a size is below 1 or the bytes are too few.
        const std::vector<std::uint8_t>* raster = nullptr;
        int rasterWidth = 0, rasterHeight = 0;
        const std::vector<Facet>* facets = nullptr;
        // The same kind of raster, as large, drawn over the facets: the atoms
        // nearer than the cartoon and surface, clear elsewhere.
        const std::vector<std::uint8_t>* rasterOver = nullptr;
        const Legend* legend = nullptr;
        double widthMillimetres = 0, heightMillimetres = 0;
        const std::vector<MeasurementLines::Placed>* measurements = nullptr;
        // Residue labels, `at` in points from the bottom-left.
        const std::vector<LabelRenderer::Placed>* labels = nullptr;
        // 0 or less: no scale bar.
        double pointsPerAngstrom = 0;
        Colour ground;
        const FigureProvenance* provenance = nullptr;
    };

    // The SVG document as text.
    static std::string svg(const Page& page);
    // A one-page PDF in memory. Throws Failure::contextFailed(name) when cairo
    // cannot make the surface.
    static std::string pdf(const Page& page, const std::string& name = "memory");
    // Writes the SVG atomically; throws FileError.
    static void writeSVG(const Page& page, const std::string& path);
    // Writes the PDF through cairo at the path; throws Failure::contextFailed(path).
    static void writePDF(const Page& page, const std::string& path);

    // The provenance entries of an SVG file. Throws FileError when the file
    // cannot be read, std::invalid_argument when it is not UTF-8. Entries
    // completed before an XML syntax error are kept; no DTD is read and no
    // entity other than the five of XML and character references is expanded.
    static std::map<std::string, std::string> readSVGProvenance(const std::string& path);
    static std::map<std::string, std::string> svgProvenance(std::string_view text);

    // The vector legend, bottom-left at 7 points, onto any canvas; `width`
    // and `height` the page in points.
    static void drawLegend(const Legend& legend, FigureCanvas& canvas, double width, double height,
                           const Colour& ground);
    // The PNG of RGBA bytes, none when the bytes are too few or a size below 1.
    static std::optional<std::string> pngData(const std::vector<std::uint8_t>& rgba, int width, int height);
    // Standard base64, padded, no line breaks.
    static std::string base64(std::string_view bytes);
};

} // namespace quib
