/*
 * Turns a scene state into a page of vector art with raster atoms: the meshes become facets and
 * line segments in one depth-sorted list, and the atoms are rendered to pixels. Composing takes a
 * fixed course: the facets first, then the still of the atoms, then a mask found by comparing
 * depths, which cuts a second raster out of the still, and last the page passed to the PDF or SVG
 * writer. Rendering goes through a set of closures, over either a GL renderer or a pair of CPU
 * figures, so one composition serves both. Those closures refer to the caller's camera, so it has
 * to outlive them.
 */
#include "QUIBRender/Figure/VectorFigure.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "QUIBRender/Figure/CPUFigure.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/Traced/Workers.hpp"

namespace quib {

namespace {

// The copy's model matrix from its row-major 3 × 4 transform.
Mat4 modelMatrix(const Transform& t) {
    // Mat4 is filled by columns, so the first column gathers the first entry of each row: r[0],
    // r[3], r[6]. Filling it with r[0], r[1], r[2] would transpose the rotation, which turns a
    // copy the opposite way.
    const auto& r = t.rotation;
    Mat4 m;
    m[0] = {r[0], r[3], r[6], 0};
    m[1] = {r[1], r[4], r[7], 0};
    m[2] = {r[2], r[5], r[8], 0};
    m[3] = {t.translation[0], t.translation[1], t.translation[2], 1};
    return m;
}

// A slot past the end takes the last colour: slot 300 in a palette of 256 reads entry 255. The
// palette must not be empty, since size() - 1 would then wrap to the largest size_t and the clamp
// would limit nothing.
VectorExport::RGB rgb(const std::vector<Colour>& palette, std::size_t slot) {
    const Colour& c = palette[std::min(slot, palette.size() - 1)];
    return {double(c.r), double(c.g), double(c.b)};
}

} // namespace

// The counts are totals over all the copies. The slice's facets join the list but enter none of
// the three counts, so the counts can add up to less than the list's size.
std::vector<VectorExport::Facet> VectorFigure::facets(const SceneGPUState& state, const Camera& camera, float aspect,
                                                      std::int64_t* cartoon, std::int64_t* surface,
                                                      std::int64_t* lines) {
    const Mat4 V = camera.viewMatrix();
    const Mat4 P = camera.projectionMatrix(aspect, {0, 0});
    const bool hasCartoon = state.ribbonGeometry && !state.ribbonGeometry->samples.empty();
    // A see-through surface is the surface mesh itself, drawn blended instead.
    const bool hasTransparent = state.transparentSurface && !state.transparentSurface->indices().empty();
    // The opaque surface stands down when the see-through one is present. Both are the same
    // surface, and opaque facets among the blended ones would hide what should show through.
    const bool hasSurface = state.surfaceMesh && !state.surfaceMesh->indices.empty() && !hasTransparent;
    const bool hasSlice = state.sliceMesh && !state.sliceMesh->indices.empty();
    // The ribbon's mesh carries the map's wire frame and the unit cell when
    // a polymer style was built; without one the wire frame stands aside.
    std::span<const MeshVertex> lineVertices;
    // Declared out here because lineList may be a span over it: the indices must stay alive until
    // the segments are built in the loop below.
    std::vector<std::uint32_t> asideWire;
    std::span<const std::uint32_t> lineList;
    // A ribbon that exists but has no line indices takes neither branch, so the map's wire frame
    // is used only when there is no ribbon at all.
    if (state.ribbon && !state.ribbon->lineIndices().empty()) {
        lineVertices = state.ribbon->vertices();
        lineList = state.ribbon->lineIndices();
    } else if (!state.ribbon && state.mapMesh && !state.mapMesh->indices.empty()) {
        asideWire = MapIsosurface::wireIndices(state.mapMesh->indices, true);
        lineVertices = state.mapMesh->vertices;
        lineList = asideWire;
    }
    const bool hasLines = !lineList.empty();
    std::vector<VectorExport::Facet> all;
    std::int64_t cartoonCount = 0, surfaceCount = 0, lineCount = 0;
    if (hasCartoon || hasSurface || hasTransparent || hasSlice || hasLines) {
        const std::vector<Colour> palette = PaletteTexture::indices(state.scale);
        std::vector<Mat4> models;
        if (state.instances)
            for (const Transform& t : state.instances->transforms()) models.push_back(modelMatrix(t));
        // With no instances one default matrix stands in, so the loop below still runs once. An
        // empty list would leave the page without any facets.
        if (models.empty()) models.emplace_back();
        const auto& residueSlots = state.ribbonResidueColours;
        // A residue that is negative or past the end of the slots takes palette slot 0: with 120
        // slots, residues -1 and 120 both do.
        const auto residueColour = [&](std::int32_t residue) {
            const std::size_t slot =
                residue >= 0 && std::size_t(residue) < residueSlots.size() ? residueSlots[std::size_t(residue)] : 0;
            return rgb(palette, slot);
        };
        const auto slotColour = [&](std::uint8_t slot) { return rgb(palette, slot); };
        for (const Mat4& model : models) {
            const Mat4 view = V * model, viewProjection = P * view;
            if (hasSurface) {
                auto built = VectorExport::facets(*state.surfaceMesh, viewProjection, view, slotColour);
                // Counted before merging, since the kinds can't be told apart by position once the
                // list is sorted.
                surfaceCount += std::int64_t(built.size());
                all.insert(all.end(), built.begin(), built.end());
            }
            if (hasTransparent) {
                auto built =
                    VectorExport::facets(state.transparentSurface->vertices(), state.transparentSurface->indices(),
                                         viewProjection, view, slotColour);
                // The builder is given no opacity, so it is written into each facet afterwards. A
                // surfaceAlpha of 1.3 becomes 1.
                const double alpha = std::clamp(double(state.surfaceAlpha), 0.0, 1.0);
                for (VectorExport::Facet& f : built) f.alpha = alpha;
                surfaceCount += std::int64_t(built.size());
                all.insert(all.end(), built.begin(), built.end());
            }
            if (hasCartoon) {
                auto built = VectorExport::facets(*state.ribbonGeometry, viewProjection, view, state.ribbonStyle,
                                                  state.ribbonOptions, residueColour);
                cartoonCount += std::int64_t(built.size());
                all.insert(all.end(), built.begin(), built.end());
            }
            if (hasSlice) {
                // A plane is seen from either side.
                auto built = VectorExport::facets(state.sliceMesh->vertices, state.sliceMesh->indices, viewProjection,
                                                  view, slotColour, true);
                all.insert(all.end(), built.begin(), built.end());
            }
            if (hasLines) {
                // Segments come back as facets too, which lets the one sort below place a line
                // correctly between triangles.
                auto built = VectorExport::segments(lineVertices, lineList, viewProjection, view, slotColour);
                lineCount += std::int64_t(built.size());
                all.insert(all.end(), built.begin(), built.end());
            }
        }
    }
    // One list, farthest first: a cartoon strand in front of the surface is
    // drawn over it, and the surface in front of a strand hides it.
    VectorExport::sortBackToFront(all);
    if (cartoon) *cartoon = cartoonCount;
    if (surface) *surface = surfaceCount;
    if (lines) *lines = lineCount;
    return all;
}

// Works in two passes: the first marks the pixels where an atom is nearest, the second grows those
// marks by one pixel into the empty ground. An empty result tells compose to leave out the
// overlay.
std::vector<std::uint8_t> VectorFigure::atomsInFront(const Frame& atoms, const Frame& all) {
    const int w = atoms.width, h = atoms.height;
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // counts; the test below then rejects them.
    const std::size_t pixels = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    if (w < 1 || h < 1 || all.width != w || all.height != h || atoms.depth.size() < pixels || all.depth.size() < pixels)
        return {};
    // The atoms are drawn alike in both frames, so where one is nearest its
    // depths agree exactly; where the cartoon is nearer `all` is smaller.
    // Worked out a row at a time over the workers, in bytes.
    std::vector<std::uint8_t> front(pixels), widened(pixels);
    // Rows may run on several workers at once. That works because a row writes only its own bytes,
    // and separate bytes can be written from separate threads.
    const auto rows = [h](const std::function<void(int)>& row) {
        workers::forRanges(std::size_t(h), 16, [&](std::size_t first, std::size_t end) {
            for (std::size_t y = first; y < end; ++y) row(int(y));
        });
    };
    // Depth 1 is empty ground. An atom at 0.40 is in front when the other frame also holds 0.40,
    // and hidden when that holds 0.35 because a mesh came nearer.
    rows([&](int y) {
        for (std::size_t k = std::size_t(y) * std::size_t(w); k < std::size_t(y + 1) * std::size_t(w); ++k)
            front[k] = atoms.depth[k] < 1 && atoms.depth[k] <= all.depth[k];
    });
    // This pass reads the marks of the rows above and below, which may belong to another worker,
    // so it can start only once the first pass is complete.
    rows([&](int y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t k = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (front[k]) {
                widened[k] = 1;
                continue;
            }
            // A pixel whose centre misses every atom may still be partly
            // covered by an atom in front beside it.
            if (atoms.depth[k] < 1) continue;
            // Only pixels without an atom get this far. An atom pixel that failed the first pass
            // is behind a mesh, and marking it would paint the hidden atom over the facet covering
            // it. The break leaves just the inner loop, so the outer one tests widened as well.
            for (int dy = -1; dy <= 1 && !widened[k]; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    if (front[std::size_t(ny) * std::size_t(w) + std::size_t(nx)]) {
                        widened[k] = 1;
                        break;
                    }
                }
        }
    });
    return widened;
}

// The view's half height at the target is distance · tan(fieldOfView / 2), and dividing by 360
// rather than 180 both halves the angle and turns degrees into radians. At distance 100 and 90
// degrees the half height is 100, so a page 100 mm high spans 200 Å, or 0.5 mm per ångström before
// the change to points.
double VectorFigure::pointsPerAngstrom(const Camera& camera, double heightMillimetres) {
    const double half = double(camera.distance) * std::tan(double(camera.fieldOfView) * std::numbers::pi / 360);
    // Written as !(half > 0) so that NaN is caught along with zero and negative values.
    if (!(half > 0) || !std::isfinite(half)) return 0;
    return heightMillimetres * VectorExport::pointsPerMillimetre / (2 * half);
}

// The closures keep references to all three arguments, so those must outlive the Raster. They also
// dereference state.geometry without a test; compose calls them only when it is set. meshAsStill
// stays empty, which sends compose to the two calls of once.
VectorFigure::Raster VectorFigure::Raster::of(ImpostorRenderer& renderer, const SceneGPUState& state,
                                              const Camera& camera) {
    Raster raster;
    raster.still = [&renderer, &state, &camera](int width, int height, ImpostorRenderer::ClearColour clear,
                                                int samples) {
        // Sets the colour scale before drawing, as this frame's colours reach the page. The frames
        // from once are read by compose for their depths alone.
        renderer.useScale(state.scale);
        return renderer.render(*state.geometry, state.bonds.get(), nullptr, state.instances.get(), camera, width,
                               height, clear, samples, Material::matte, Lighting::threePoint, std::nullopt);
    };
    raster.once = [&renderer, &state, &camera](bool withMesh, int width, int height,
                                               ImpostorRenderer::ClearColour clear) {
        return renderer.render(*state.geometry, state.bonds.get(), withMesh ? state.ribbonBuffers.get() : nullptr,
                               state.instances.get(), camera, width, height, clear, Vec2{0, 0}, Material::matte,
                               Lighting::threePoint, std::nullopt);
    };
    return raster;
}

// Two figures are built, one without the mesh and one with it, so the still and meshAsStill can
// run at the same time on separate scenes. They are held by shared_ptr because std::function
// copies its closure, and the copies then share the figures.
VectorFigure::Raster VectorFigure::Raster::onCPU(const SceneGPUState& state, const Camera& camera) {
    const auto atoms = std::make_shared<CPUFigure>(state, false);
    const auto all = std::make_shared<CPUFigure>(state, true);
    const auto look = [](ImpostorRenderer::ClearColour clear) {
        return CPUStill::Look{clear, Material::matte, Lighting::threePoint, true};
    };
    Raster raster;
    raster.still = [atoms, look, &camera](int width, int height, ImpostorRenderer::ClearColour clear, int samples) {
        return atoms->render(camera, width, height, samples, look(clear));
    };
    raster.once = [atoms, all, look, &camera](bool withMesh, int width, int height,
                                              ImpostorRenderer::ClearColour clear) {
        return (withMesh ? all : atoms)->sample(camera, width, height, look(clear));
    };
    raster.meshAsStill = [all, look, &camera](int width, int height, ImpostorRenderer::ClearColour clear, int samples) {
        // The size and sample count must be those given to the still. Another jitter would shift
        // the atoms' depths slightly, and the exact comparison in atomsInFront would fail on
        // pixels where the atom is nearest.
        return all->sample(camera, width, height, look(clear), CPUStill::firstJitter(width, height, samples));
    };
    return raster;
}

// The Raster made here lives only for this call, so its references to the arguments stay valid
// throughout.
VectorFigure::Composed VectorFigure::compose(const SceneGPUState& state, const Camera& camera,
                                             ImpostorRenderer& renderer, const Arguments& arguments,
                                             FigureContainer container, const std::string& name) {
    return compose(state, camera, Raster::of(renderer, state, camera), arguments, container, name);
}

VectorFigure::Composed VectorFigure::compose(const SceneGPUState& state, const Camera& camera, const Raster& draw,
                                             const Arguments& arguments, FigureContainer container,
                                             const std::string& name) {
    // Sizes below 1 become 1, which keeps the aspect and the page height further down finite.
    const int width = std::max(arguments.pixelWidth, 1), height = std::max(arguments.pixelHeight, 1);
    const float aspect = float(width) / float(height);

    Composed composed;
    Layers& layers = composed.layers;
    const std::vector<VectorExport::Facet> facets =
        VectorFigure::facets(state, camera, aspect, &layers.cartoonFacets, &layers.surfaceFacets, &layers.lineSegments);

    // The atoms alone: the cartoon and surface are vector.
    const std::int64_t visible = state.geometry ? state.geometry->visibleCount() : 0;
    // A raster is also made with no visible atoms when the state has a surface field but no
    // surface mesh, since there are then no surface facets to stand for it.
    const bool hasSurfaceMesh = state.surfaceMesh && !state.surfaceMesh->indices.empty();
    std::optional<std::vector<std::uint8_t>> raster, over;
    if (state.geometry && (visible >= 1 || (!hasSurfaceMesh && state.surfaceField))) {
        // On a clear ground the mean of the samples is the atoms' colour
        // premultiplied by their coverage, so an edge lies as well over a
        // facet as over the page's ground.
        const ImpostorRenderer::ClearColour clear{0, 0, 0, 0};
        // The atoms in front of the cartoon and surface go over the facets
        // again, told apart by depth against the same atoms drawn with the
        // cartoon and surface mesh, drawn beside the still where it can be.
        const bool findFront = visible >= 1 && !facets.empty() && state.ribbonBuffers;
        // With meshAsStill the still's own depths serve as the atoms' side of the comparison, so
        // one extra render is enough. Otherwise two more follow the still.
        const bool beside = findFront && bool(draw.meshAsStill);
        Frame frame, atoms, withMesh;
        const auto still = [&] { frame = draw.still(width, height, clear, arguments.samples); };
        if (beside)
            workers::sideBySide(still, [&] { withMesh = draw.meshAsStill(width, height, clear, arguments.samples); });
        else
            still();
        // Both frames come from once because the pair must share the same jitter; the still's
        // depths would not match an unjittered frame.
        if (findFront && !beside) {
            atoms = draw.once(false, width, height, clear);
            withMesh = draw.once(true, width, height, clear);
        }
        // The frame is B, G, R, A; the page takes R, G, B, A, premultiplied,
        // so no channel may exceed the coverage.
        std::uint8_t* bgra = frame.colour.data();
        // Swaps and clamps in place, each range covering whole pixels of four bytes. A channel of
        // 181 over a coverage of 180 becomes 180.
        workers::forRanges(frame.colour.size() / 4, 1 << 16, [&](std::size_t first, std::size_t end) {
            for (std::size_t k = 4 * first; k < 4 * end; k += 4) {
                std::swap(bgra[k], bgra[k + 2]);
                for (std::size_t c = 0; c < 3; ++c) bgra[k + c] = std::min(bgra[k + c], bgra[k + 3]);
            }
        });
        // Moves out only the colour. The frame's depth stays behind and is still needed for the
        // mask when it was drawn beside the mesh.
        raster = std::move(frame.colour);
        // Set even when the count is 0, as for a surface field alone, so isPureVector is false
        // whenever a raster was made.
        layers.rasterAtoms = visible;

        if (findFront) {
            // The overlay's fresh pages are faulted in while the front is found.
            std::vector<std::uint8_t> front;
            // The two tasks write different objects, front and over, and only read the raster's
            // size, so they don't disturb each other. The overlay starts as all zero bytes.
            workers::sideBySide([&] { front = atomsInFront(beside ? frame : atoms, withMesh); },
                                [&] { over.emplace(raster->size()); });
            // Needs a mask and four raster bytes for each of its entries. Failing that the overlay
            // is dropped, and the facets lie over all the atoms.
            if (front.empty() || raster->size() < 4 * front.size()) {
                over.reset();
            } else {
                const std::uint8_t* from = raster->data();
                std::uint8_t* to = over->data();
                // Copies a pixel whole where the mask is set and leaves it fully clear elsewhere:
                // front[2] governs bytes 8 to 11. The colours are already premultiplied, so zero
                // in all four channels adds nothing to the page.
                workers::forRanges(front.size(), 1 << 16, [&](std::size_t first, std::size_t end) {
                    for (std::size_t k = first; k < end; ++k)
                        for (std::size_t c = 0; c < 4; ++c)
                            to[4 * k + c] = front[k] ? from[4 * k + c] : std::uint8_t(0);
                });
            }
        }
    }
    layers.legendText = state.legend.has_value();
    layers.rasterIncludesSurface = state.surfaceField != nullptr;

    if (container == FigureContainer::png) throw VectorExport::Failure::notVector("png");

    // The page holds pointers to locals and to the arguments, so it must be written out before
    // this function returns and can't be kept.
    VectorExport::Page page;
    page.raster = raster ? &*raster : nullptr;
    page.rasterWidth = width;
    page.rasterHeight = height;
    page.facets = &facets;
    page.rasterOver = over ? &*over : nullptr;
    page.legend = state.legend ? &*state.legend : nullptr;
    page.widthMillimetres = arguments.widthMillimetres;
    // The height follows the pixel aspect so that pixels stay square: 180 mm wide at 1800 × 1200
    // pixels is 120 mm high.
    page.heightMillimetres = arguments.widthMillimetres * double(height) / double(width);
    page.measurements = &arguments.measurements;
    // Placed fractions run down from the top; the page's points up from the bottom.
    std::vector<LabelRenderer::Placed> labels;
    const double pageWidth = page.widthMillimetres * VectorExport::pointsPerMillimetre,
                 pageHeight = page.heightMillimetres * VectorExport::pointsPerMillimetre;
    // On a page of 400 × 200 points, a label at (0.25, 0.1) lands at (100, 180).
    for (const ViewportLabels::Placed& placed : arguments.labels)
        labels.push_back({placed.text, {placed.x * pageWidth, (1 - placed.y) * pageHeight}, float(placed.depth)});
    page.labels = &labels;
    page.pointsPerAngstrom = pointsPerAngstrom(camera, page.heightMillimetres);
    page.ground = arguments.ground;
    page.provenance = arguments.provenance ? &*arguments.provenance : nullptr;
    // Anything other than pdf is written as SVG here, png having been turned away above. Only the
    // PDF writer takes the name.
    composed.bytes = container == FigureContainer::pdf ? VectorExport::pdf(page, name) : VectorExport::svg(page);
    return composed;
}

// Composes everything in memory first, so a failure while rendering or building leaves the target
// untouched. The path doubles as the name given to the PDF writer.
VectorFigure::Layers VectorFigure::write(const SceneGPUState& state, const Camera& camera, const Raster& raster,
                                         const Arguments& arguments, FigureContainer container, const std::string& path,
                                         const files::WriteCheck& check) {
    Composed composed = compose(state, camera, raster, arguments, container, path);
    files::writeAtomically(path, composed.bytes, check);
    return composed.layers;
}

} // namespace quib
