/*
 * Builds a figure page from two sources: cartoon and surface geometry projected into vector
 * facets, and atoms drawn by the impostor renderer into a pixel image. Both use one camera and one
 * aspect ratio, so they line up on the page. compose gathers facets, image, legend and scale into
 * a VectorExport::Page and encodes it as PDF or SVG; write then stores the bytes.
 */
#include "QUIBRender/VectorFigure.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QUIBRender/PaletteTexture.hpp"

namespace quib {

namespace {

// The copy's model matrix from its row-major 3 × 4 transform.
Mat4 modelMatrix(const Transform& t) {
    const auto& r = t.rotation;
    Mat4 m;
    // Mat4 is filled column by column, so the first column takes r[0], r[3] and r[6] from the
    // row-major rotation, and the translation becomes the last column.
    m[0] = {r[0], r[3], r[6], 0};
    m[1] = {r[1], r[4], r[7], 0};
    m[2] = {r[2], r[5], r[8], 0};
    m[3] = {t.translation[0], t.translation[1], t.translation[2], 1};
    return m;
}

// A slot past the end takes the last colour. The palette must not be empty, since size() - 1 would
// then wrap round to a huge index.
VectorExport::RGB rgb(const std::vector<Colour>& palette, std::size_t slot) {
    const Colour& c = palette[std::min(slot, palette.size() - 1)];
    return {double(c.r), double(c.g), double(c.b)};
}

} // namespace

// Collects the facets of every copy into one list and sorts it once at the end; sorting copy by
// copy would leave overlapping copies in instance order. The optional outputs receive totals over
// all copies, or 0 where that geometry is absent.
std::vector<VectorExport::Facet> VectorFigure::facets(const SceneGPUState& state, const Camera& camera, float aspect,
                                                      std::int64_t* cartoon, std::int64_t* surface) {
    const Mat4 V = camera.viewMatrix();
    const Mat4 P = camera.projectionMatrix(aspect, {0, 0});
    const bool hasCartoon = state.ribbonGeometry && !state.ribbonGeometry->samples.empty();
    const bool hasSurface = state.surfaceMesh && !state.surfaceMesh->indices.empty();
    std::vector<VectorExport::Facet> all;
    std::int64_t cartoonCount = 0, surfaceCount = 0;
    if (hasCartoon || hasSurface) {
        const std::vector<Colour> palette = PaletteTexture::indices(state.scale);
        std::vector<Mat4> models;
        if (state.instances)
            for (const Transform& t : state.instances->transforms()) models.push_back(modelMatrix(t));
        // Without instances the geometry is still built once, with a default Mat4 as its model.
        if (models.empty()) models.emplace_back();
        const auto& residueSlots = state.ribbonResidueColours;
        const auto residueColour = [&](std::int32_t residue) {
            // A residue that is negative or past the colour table takes slot 0 instead of reading
            // outside the table.
            const std::size_t slot =
                residue >= 0 && std::size_t(residue) < residueSlots.size() ? residueSlots[std::size_t(residue)] : 0;
            return rgb(palette, slot);
        };
        const auto slotColour = [&](std::uint8_t slot) { return rgb(palette, slot); };
        for (const Mat4& model : models) {
            // Read right to left: the copy is placed in the scene, moved into camera space, then
            // projected.
            const Mat4 view = V * model, viewProjection = P * view;
            if (hasSurface) {
                auto built = VectorExport::facets(*state.surfaceMesh, viewProjection, view, slotColour);
                surfaceCount += std::int64_t(built.size());
                all.insert(all.end(), built.begin(), built.end());
            }
            if (hasCartoon) {
                auto built = VectorExport::facets(*state.ribbonGeometry, viewProjection, view, state.ribbonStyle,
                                                  state.ribbonOptions, residueColour);
                cartoonCount += std::int64_t(built.size());
                all.insert(all.end(), built.begin(), built.end());
            }
        }
    }
    // One list, farthest first: a cartoon strand in front of the surface is
    // drawn over it, and the surface in front of a strand hides it.
    VectorExport::sortBackToFront(all);
    if (cartoon) *cartoon = cartoonCount;
    if (surface) *surface = surfaceCount;
    return all;
}

// Gives the scale at the camera's distance. Dividing by 360 rather than 180 turns the field of
// view from degrees into half its angle in radians, so `half` is half the visible height. At
// distance 100 and 90 degrees, `half` is 100 and the page height spans 200 ångströms.
double VectorFigure::pointsPerAngstrom(const Camera& camera, double heightMillimetres) {
    const double half = double(camera.distance) * std::tan(double(camera.fieldOfView) * std::numbers::pi / 360);
    // The negated test also catches NaN, so a camera without a usable height gives 0 instead of a
    // meaningless quotient.
    if (!(half > 0) || !std::isfinite(half)) return 0;
    return heightMillimetres * VectorExport::pointsPerMillimetre / (2 * half);
}

VectorFigure::Composed VectorFigure::compose(const SceneGPUState& state, const Camera& camera,
                                             ImpostorRenderer& renderer, const Arguments& arguments,
                                             FigureContainer container, const std::string& name) {
    // Sides are raised to at least 1, which keeps both the aspect ratio and the page height below
    // free of a division by zero.
    const int width = std::max(arguments.pixelWidth, 1), height = std::max(arguments.pixelHeight, 1);
    const float aspect = float(width) / float(height);

    Composed composed;
    Layers& layers = composed.layers;
    const std::vector<VectorExport::Facet> facets =
        VectorFigure::facets(state, camera, aspect, &layers.cartoonFacets, &layers.surfaceFacets);

    // The atoms alone: the cartoon and surface are vector.
    const std::int64_t visible = state.geometry ? state.geometry->visibleCount() : 0;
    const bool hasSurfaceMesh = state.surfaceMesh && !state.surfaceMesh->indices.empty();
    std::optional<std::vector<std::uint8_t>> raster;
    // With no visible atom the renderer still runs if there is a surface field and no surface
    // mesh. Atom geometry is needed either way; otherwise the page has no raster.
    if (state.geometry && (visible >= 1 || (!hasSurfaceMesh && state.surfaceField))) {
        // Set before the render call, so that the atoms use the same scale from which facets()
        // built its palette.
        renderer.useScale(state.scale);
        const ImpostorRenderer::ClearColour clear{arguments.ground.r, arguments.ground.g, arguments.ground.b, 1};
        Frame frame = renderer.render(*state.geometry, state.bonds.get(), nullptr, state.instances.get(), camera,
                                      width, height, clear, arguments.samples, Material::matte, Lighting::threePoint,
                                      std::nullopt);
        // The frame is B, G, R, A; the page takes R, G, B, A.
        for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4) std::swap(frame.colour[k], frame.colour[k + 2]);
        // The pixels are moved out of the local Frame because page.raster points at them until the
        // page is encoded.
        raster = std::move(frame.colour);
        layers.rasterAtoms = visible;
    }
    layers.legendText = state.legend.has_value();
    layers.rasterIncludesSurface = state.surfaceField != nullptr;

    // The encoding below writes anything other than pdf as SVG, so png has to be turned away here.
    if (container == FigureContainer::png) throw VectorExport::Failure::notVector("png");

    VectorExport::Page page;
    // Optional parts are passed as pointers, null when absent. They point at locals, the state and
    // the arguments, all of which outlive the encoding call.
    page.raster = raster ? &*raster : nullptr;
    page.rasterWidth = width;
    page.rasterHeight = height;
    page.facets = &facets;
    page.legend = state.legend ? &*state.legend : nullptr;
    page.widthMillimetres = arguments.widthMillimetres;
    // The height follows the pixel proportions: 180 mm wide at 1800 × 1200 pixels gives 120 mm.
    page.heightMillimetres = arguments.widthMillimetres * double(height) / double(width);
    page.measurements = &arguments.measurements;
    page.pointsPerAngstrom = pointsPerAngstrom(camera, page.heightMillimetres);
    page.ground = arguments.ground;
    page.provenance = arguments.provenance ? &*arguments.provenance : nullptr;
    composed.bytes = container == FigureContainer::pdf ? VectorExport::pdf(page, name) : VectorExport::svg(page);
    return composed;
}

// The path also serves as the name given to the PDF writer. The file is touched only after compose
// has returned all the bytes, so an error while composing leaves an existing file as it was.
VectorFigure::Layers VectorFigure::write(const SceneGPUState& state, const Camera& camera, ImpostorRenderer& renderer,
                                         const Arguments& arguments, FigureContainer container, const std::string& path,
                                         const files::WriteCheck& check) {
    Composed composed = compose(state, camera, renderer, arguments, container, path);
    files::writeAtomically(path, composed.bytes, check);
    return composed.layers;
}

} // namespace quib
