// The density map: a slice through a subject, and the contour carved around
// the model, both ways for a residual map.

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"
#include "QUIBStyle/Colour/PaletteSlots.hpp"

namespace quib::scenebuild {

namespace {

constexpr float contourVoxel = 0.6f;
// Carve distance around the model's atoms when the scene names no map region; a region's own
// radius replaces it.
constexpr float defaultCarve = 2.0f;
constexpr float sliceHalfWidth = 15.0f;
constexpr int sliceSamples = 64;
// The palette's scale slots span 0σ to 4σ.
constexpr float sliceScalePerSigma = 0.25f;

// Drops the fraction for the slice report, so 12.9 reads as 12. A value that yields no integer is
// printed as 0.
std::string truncated(float value) { return numbers::integer(numbers::truncatedInt64(value).value_or(0)); }

// The contour at a level as a mesh in one colour; none when the map has no
// contour there or cannot be contoured.
struct Contoured {
    InterleavedMesh mesh;
    MapIsosurface::Contour contour;
};

std::optional<Contoured> contoured(const VolumeMap& map, float level, std::span<const Vec3> near, float carve,
                                   std::uint8_t slot) {
    // A missing result and a thrown Error both come back as nullopt, so contour has a single case
    // to test.
    try {
        auto outcome = MapIsosurface::mesh(map, level, contourVoxel, near, carve);
        if (!outcome.result) return std::nullopt;
        // The colour callback ignores the position it is given and returns the same slot
        // everywhere. The mesh is built before the contour is moved out, as braced initialisers
        // are evaluated left to right.
        return Contoured{InterleavedMesh(outcome.result->mesh, [slot](Vec3) { return slot; }),
                         std::move(outcome.result->contour)};
    } catch (const Error&) {
        return std::nullopt;
    }
}

void slice(Build& b) {
    if (!b.scene.mapSliceThrough) return;
    const std::string& subject = *b.scene.mapSliceThrough;
    if (!b.options.map) {
        b.report(SceneRenderer::noMapToSlice());
        return;
    }
    const auto selection = b.resolveSubject(subject);
    if (!selection) {
        b.report(tag("slice") + "through " + subject + ": " + b.failureText(subject));
        return;
    }
    float sx = 0, sy = 0, sz = 0;
    std::int64_t count = 0;
    // Sums the coordinates for a plain, unweighted mean: atoms at x = 2, 4 and 9 centre the slice
    // at x = 5.
    forEachAtom(*selection, b.n, [&](std::int64_t i) {
        sx += b.structure.atoms.x[i];
        sy += b.structure.atoms.y[i];
        sz += b.structure.atoms.z[i];
        ++count;
    });
    // A subject can resolve and still hold no atoms; leaving here avoids dividing by zero.
    if (count == 0) return;
    const Vec3 centre{sx / float(count), sy / float(count), sz / float(count)};
    std::optional<MapIsosurface::Slice> plane;
    try {
        // The normal is the z axis, so the plane is always parallel to xy, at the z of the
        // subject's centre.
        plane = MapIsosurface::slice(*b.options.map, centre, Vec3{0, 0, 1}, sliceHalfWidth, sliceSamples,
                                     [](float sigmas) -> std::uint8_t {
                                         // Maps σ to the 0 to 1 range of the colour scale: 2σ
                                         // gives 0.5, while 6σ gives 1.5 and is clamped to 1.
                                         // Negative density is clamped to 0 and shares the lowest
                                         // colour.
                                         const float t = std::clamp(sigmas * sliceScalePerSigma, 0.0f, 1.0f);
                                         return PaletteSlots::scaleSlot(t).value_or(0);
                                     });
    } catch (const Error&) {
        plane.reset();
    }
    if (!plane) {
        b.report(tag("slice") + "through " + subject +
                 ": the plane lies outside the map, so there is nothing to draw — not a region of zero density");
        return;
    }
    b.state.sliceMesh = std::make_shared<const InterleavedMesh>(plane->mesh);
    // A scale that is already set is kept; the slice supplies one only when there is none.
    if (!b.state.scale) b.state.scale = Ramps::bFactor();
    b.report(tag("slice") + "through " + subject + " at (" + truncated(centre.x) + ", " + truncated(centre.y) + ", " +
             truncated(centre.z) + ") — " + plane->note);
}

void contour(Build& b) {
    if (!b.scene.mapShown) return;
    if (!b.options.map) {
        b.report(SceneRenderer::noMapToContour());
        return;
    }
    const VolumeMap& map = *b.options.map;
    float carve = defaultCarve;
    std::vector<Vec3> near;
    auto add = [&](std::int64_t i) {
        near.push_back({b.structure.atoms.x[i], b.structure.atoms.y[i], b.structure.atoms.z[i]});
    };
    if (const auto& region = b.scene.mapRegion) {
        // The region's radius applies even when it names no subject, in which case it carves
        // around the whole model.
        carve = region->radius;
        if (!region->around.empty()) {
            // A subject that fails to resolve and one that selects no atoms both leave the list
            // empty, and both lead to the report below.
            if (const auto around = b.resolveSubject(region->around)) forEachAtom(*around, b.n, add);
            // An empty list would keep the contour over the whole cell: say so and keep it around the model.
            if (near.empty())
                b.report(tag("carve") + "the map around " + region->around + ": " + b.failureText(region->around) +
                         ", so it is drawn around the whole model");
        }
    }
    // Reached with an empty list when there is no region, when the region names no subject, or
    // when its subject gave no atoms. All three take every atom of the model.
    if (near.empty()) {
        near.reserve(std::size_t(b.n));
        for (std::int64_t i = 0; i < b.n; ++i) add(i);
    }
    const float sigma = b.options.mapSigma;
    const bool residual = b.scene.mapKind.isResidual();
    // The positive contour of a residual map has its own hue, distinct from the one used for an
    // ordinary map, so that it can be told from the negative contour added below.
    auto positive = contoured(map, sigma, near, carve, PaletteSlots::hue(residual ? 4 : 7, Palette::Step::base));
    if (!positive) {
        b.report(tag("mesh") + "the map has no contour at " + floatText(sigma) + "σ: σ is " + floatText(map.sigma()));
        return;
    }
    // Only the mesh is moved out; positive->contour stays intact and is still needed for the
    // description at the end.
    InterleavedMesh drawn = std::move(positive->mesh);
    // Taken before the negative contour is appended, so the closing report counts the positive
    // triangles alone; the negative ones have their own line.
    const std::int64_t positiveTriangles = drawn.triangleCount();
    if (residual) {
        auto negative = contoured(map, -sigma, near, carve, PaletteSlots::hue(0, Palette::Step::base));
        // Three indices make one triangle, so a negative contour without any is neither appended
        // nor reported.
        if (negative && negative->mesh.indices.size() >= 3) {
            const std::int64_t triangles = negative->mesh.triangleCount();
            drawn = drawn.appending(negative->mesh);
            b.report(tag("mesh") + "and −" + floatText(sigma) + "σ, " + std::to_string(triangles) +
                     " triangles in red — a residual map is contoured both ways without being asked");
        }
    }
    b.state.mapMesh = std::make_shared<const InterleavedMesh>(std::move(drawn));
    b.state.mapContour = positive->contour.describe();
    b.report(tag("mesh") + "the map at " + *b.state.mapContour + ", " + std::to_string(positiveTriangles) +
             " triangles");
}

} // namespace

void densityMap(Build& b) {
    // The slice and the contour write separate state, so either can be drawn without the other;
    // this order only sets the order of their reports.
    slice(b);
    contour(b);
}

} // namespace quib::scenebuild

namespace quib {

std::string SceneRenderer::noMapToContour() {
    return scenebuild::tag("map") +
           "`show the map` asked for density and none is open. Open a CCP4, MRC or MTZ file first.";
}

std::string SceneRenderer::noMapToSlice() {
    return scenebuild::tag("map") +
           "`slice the map` needs density, and none is open. Open a CCP4, MRC or MTZ file first.";
}

} // namespace quib
