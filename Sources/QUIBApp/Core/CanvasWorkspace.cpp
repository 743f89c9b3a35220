/*
 * Fits a camera to a structure's spheres and draws the 2D layers onto a finished pixel buffer: pen
 * passes, measurements, labels, scale bar and legend. The functions hold no state, so cameras,
 * buffers and word sets pass between them through the caller. `still` tightens the camera with the
 * two geometry helpers below, and `drawInk` needs the camera the picture was rendered with, or its
 * marks miss the atoms. `decorationWords` gathers the phrases that `applyPenPasses` tests through
 * `asked`, and the counts it returns feed `penPassNote`. Pixels are edited in place, so the order
 * of passes and layers shows in the result.
 */
#include "QUIBApp/Core/CanvasWorkspace.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/LoadOrientation.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBRender/Export/FigureCanvas.hpp"
#include "QUIBRender/Export/InkPasses.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"

namespace quib {

Camera CanvasWorkspace::defaultExportCamera() {
    return Camera({0, 0, 0}, 50, Quat::identity(), 30, 0.1f, 10000, false);
}

namespace {

// The field of view is the full angle in degrees, so dividing by 360 halves it and turns it into
// radians in one step: 30° gives tan 15°, about 0.268.
float halfTangent(const Camera& camera) { return std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360.0f); }

// A plane through the eye at tan θ across or up the picture: a sphere lies
// wholly on the middle's side of it once its depth is at least offset / tan θ
// + radius / sin θ, the offset taken away from the middle.
float depthPast(float offset, float tangent, float radius) {
    // The square root over the tangent is 1 / sin θ written without the angle. With offset 10,
    // tangent 0.5 and radius 2 this gives 20 + 4.47 = 24.47.
    return offset / tangent + radius * std::sqrt(1 + tangent * tangent) / tangent;
}

// The eye distance from the camera's target at which every sphere's outline
// lies inside the frame shrunk by the padding, under perspective.
float outlineDistance(const Camera& camera, const std::vector<Vec4>& spheres, float aspect, float padding) {
    // Padding narrows the cone instead of growing the spheres: 0.1 leaves about 91% of the half
    // height. The floor on the aspect keeps tx above zero, since `depthPast` divides by it.
    const float ty = halfTangent(camera) / (1 + padding), tx = std::max(aspect, 0.0001f) * ty;
    // B points from the target back to the eye, so a positive z below means a sphere nearer the
    // eye, which pushes the eye out by that much.
    const Vec3 R = camera.right(), U = camera.up(), B = Vec3{0, 0, 0} - camera.forward();
    float distance = 0;
    for (const Vec4& sphere : spheres) {
        const Vec3 d = sphere.xyz() - camera.target;
        const float s = std::max(sphere.w, 0.0f), z = dot(d, B);
        // The absolute offset lets one plane stand for both left and right. `fmax` drops a NaN
        // operand, so a sphere with a broken coordinate does not spoil the distance of the others.
        distance = std::fmax(distance, z + depthPast(std::fabs(dot(d, R)), tx, s));
        distance = std::fmax(distance, z + depthPast(std::fabs(dot(d, U)), ty, s));
    }
    return distance;
}

} // namespace

// Takes the `asStill` result as the fallback and changes only its distance and clipping planes,
// and only when the outline fit brings the eye closer. An orthographic camera keeps the fallback,
// because the outline distance is a perspective measure.
Camera CanvasWorkspace::still(const Camera& live, const std::vector<Vec4>& spheres, float aspect, float padding) {
    Camera still = live.asStill(spheres, aspect, padding);
    if (live.isOrthographic || spheres.empty()) return still;
    // Measured about the box's centre, as asStill measures its box fit, and
    // applied as the same share of the live distance, so a zoomed view stays zoomed.
    Camera pivot = live;
    pivot.frame(spheres, aspect, padding, 0, Camera::Fit::sphereAboutPivot);
    const float outline = outlineDistance(pivot, spheres, aspect, padding);
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values, before the division.
    if (!(pivot.distance > 0) || !(outline > 0)) return still;
    // With a live distance of 60, a pivot distance of 120 and an outline distance of 80, the eye
    // goes to 60 * 80 / 120 = 40.
    const float distance = live.distance * outline / pivot.distance;
    if (!(distance < still.distance)) return still;
    const float scale = distance / still.distance;
    // The near plane stays in front of every sphere about the still's own target.
    const Vec3 back = Vec3{0, 0, 0} - still.forward();
    // Starting at zero means spheres wholly behind the target do not count; otherwise this ends as
    // the furthest reach of a sphere surface towards the eye.
    float front = 0;
    for (const Vec4& sphere : spheres)
        front = std::fmax(front, dot(sphere.xyz() - still.target, back) + std::max(sphere.w, 0.0f));
    still.distance = std::max(distance, 0.001f);
    // Scaling alone could let the near plane cut into the front spheres once the eye moves in, so
    // it is capped at 90% of the gap to them: distance 40 and front 20 cap it at 18. The 0.01
    // floor wins over the cap and keeps the plane in front of the eye.
    still.nearPlane = std::max(std::min(still.nearPlane * scale, 0.9f * (still.distance - front)), 0.01f);
    // The far plane must stay beyond the near one even when the floor above has raised the near
    // plane.
    still.farPlane = std::max(still.farPlane * scale, still.nearPlane + 0.02f);
    return still;
}

// Each atom counts as one point, without its radius. The up direction comes from the structure and
// the points only supply the shape to orient.
void CanvasWorkspace::orientAsLoaded(Camera& camera, const Structure& structure) {
    const AtomTable& atoms = structure.atoms;
    std::vector<Vec3> points;
    points.reserve(atoms.x.size());
    for (std::size_t i = 0; i < atoms.x.size(); ++i) points.push_back({atoms.x[i], atoms.y[i], atoms.z[i]});
    camera.orient(points, LoadOrientation::upDirection(structure));
}

Material CanvasWorkspace::figureMaterial(const SceneState& scene) {
    const auto ordered = scene.inOrder(scene.materials);
    if (ordered.empty()) return Material::matte;
    // Only the last entry is looked at: when its word is no material the answer is matte, even if
    // an earlier entry named a valid one.
    return Material::fromRawValue(ordered.back().second).value_or(Material::matte);
}

// Operands after the first are ignored, and the empty check must precede `front()`. The set folds
// repeated phrases into one.
std::set<std::string> CanvasWorkspace::decorationWords(const std::vector<Statement>& statements) {
    std::set<std::string> words;
    for (const Statement& statement : statements) {
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Modifier::Kind::withDecoration && !modifier.operands.empty())
                words.insert(modifier.operands.front());
    }
    return words;
}

// "thick outlines" asks for "outlines" because a space stands before the match, while
// "crosshatching" does not ask for "hatching". The size test must come first, as it keeps the
// index of that space from wrapping below zero.
bool CanvasWorkspace::asked(std::string_view word, const std::set<std::string>& words) {
    for (const std::string& phrase : words)
        if (phrase == word ||
            (phrase.size() > word.size() && phrase.ends_with(word) && phrase[phrase.size() - word.size() - 1] == ' '))
            return true;
    return false;
}

CanvasWorkspace::PenCounts CanvasWorkspace::applyPenPasses(std::vector<std::uint8_t>& bgra,
                                                           const std::vector<float>& depth, int width, int height,
                                                           int dpi, const std::set<std::string>& words) {
    // Slots follow `penPasses`, so the fixed indices below and the words in `penPassNote` must
    // change together with that array.
    std::array<bool, 5> wanted{};
    int colourPasses = 0;
    for (std::size_t k = 0; k < penPasses.size(); ++k) {
        wanted[k] = asked(penPasses[k], words);
        if (wanted[k] && penPasses[k] != "outlines") ++colourPasses;
    }
    std::vector<std::uint8_t> before;
    InkSource source;
    // The copy has to be taken before the first pass writes. For "halftone" and "wash" the count
    // is 2, so wash reads the untouched picture and not the screened one. Hatching gets no source
    // because it runs first, when the pixels are still unchanged.
    if (colourPasses >= 2) {
        before = bgra;
        // The span refers to the storage of `before`, which must stay alive and unmodified until
        // the last pass that reads it.
        source = std::span<const std::uint8_t>(before);
    }
    PenCounts counts{};
    const std::span<std::uint8_t> pixels(bgra);
    if (wanted[0]) counts[0] = HatchPass::apply(pixels, depth, width, height, dpi);
    if (wanted[1]) counts[1] = HalftonePass::apply(pixels, depth, width, height, dpi, source);
    if (wanted[2])
        counts[2] = FlatColourPass::apply(pixels, depth, width, height, FlatColourPass::defaultLevels, source);
    if (wanted[3]) counts[3] = WashPass::apply(pixels, depth, width, height, dpi, source);
    if (wanted[4]) counts[4] = OutlinePass::apply(pixels, depth, width, height, 0.0015f, 40);
    return counts;
}

std::optional<std::string> CanvasWorkspace::penPassNote(const PenCounts& counts) {
    // Same order as `penPasses`. Counts of 0, 120, 0, 0, 45 read "120 screened 45 outlined
    // pixels."
    static constexpr std::array<std::string_view, 5> done = {"hatched", "screened", "flattened", "softened",
                                                             "outlined"};
    std::string note = "Pen passes applied to the exported figure: ";
    bool any = false;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] < 1) continue;
        note += numbers::integer(counts[k]) + " " + std::string(done[k]) + " ";
        any = true;
    }
    if (!any) return std::nullopt;
    return note + "pixels. These run at export; the viewport does not show them.";
}

// Residue indices come back ascending and without duplicates, however many subjects or atoms lead
// to the same residue. No structure gives an empty list.
std::vector<std::int64_t> CanvasWorkspace::labelledResidues(const SceneState& scene, const Structure* structure) {
    if (!structure) return {};
    std::set<std::int64_t> residues;
    const SelectionEngine engine(*structure);
    const auto& residueIndex = structure->atoms.residueIndex;
    for (const std::string& subject : scene.labelled) {
        const auto named = scene.names.find(subject);
        // A label may hold a defined name, which is swapped for its text once before the phrase is
        // looked up; a subject with no phrase is skipped.
        const std::string text = named != scene.names.end() ? named->second : subject;
        const auto phrase = scene.subjects.find(text);
        if (phrase == scene.subjects.end()) continue;
        std::optional<std::string> record;
        // The frozen table is searched by the lowercased text, unlike the two lookups above, which
        // use the text as it stands.
        if (const auto f = scene.frozen.find(text::lowercased(text)); f != scene.frozen.end()) record = f->second;
        // The try sits inside the loop so that one failing subject leaves the labels of the others
        // in place.
        try {
            for (const std::int64_t atom : engine.resolve(phrase->second, record).atomIndices())
                if (atom >= 0 && std::size_t(atom) < residueIndex.size() && residueIndex[std::size_t(atom)] >= 0)
                    residues.insert(residueIndex[std::size_t(atom)]);
        } catch (const Error&) {
            // A subject that no longer resolves labels nothing, as in the view.
        }
    }
    return {residues.begin(), residues.end()};
}

// The visible height at the target's depth is 2t, so pixels per ångström is height / 2t, and 72 /
// dpi turns pixels into points. Distance 50, field 30°, height 1200 and 300 dpi give 1200 / 26.8 *
// 0.24, about 10.75. Under perspective this holds only at that depth. Zero means no usable scale,
// and `drawInk` then leaves the bar out.
double CanvasWorkspace::pointsPerAngstrom(const Camera& camera, int height, int dpi) {
    const double t = double(camera.distance) * std::tan(double(camera.fieldOfView) * std::numbers::pi / 360);
    if (!(t > 0) || dpi < 1 || !std::isfinite(t)) return 0;
    return double(height) / (2 * t) * 72 / dpi;
}

// Later layers land over earlier ones: measurements, labels, scale bar, legend. The first two need
// a structure to place against; the bar and the legend do not.
void CanvasWorkspace::drawInk(const Ink& ink, std::vector<std::uint8_t>& bgra, int width, int height, int dpi,
                              const Camera& camera, const Colour& ground) {
    const std::span<std::uint8_t> pixels(bgra);
    const float aspect = float(width) / float(std::max(height, 1));
    if (ink.structure && !ink.measurements.empty())
        MeasurementRenderer::draw(MeasurementLines::place(ink.measurements, *ink.structure, camera, aspect), pixels,
                                  width, height, inkPoints, dpi, ground);
    if (ink.structure && !ink.labelled.empty()) {
        // At a height of 1000, a label placed at y = 0.25 from the top is drawn at pixel 750 from
        // the bottom.
        std::vector<LabelRenderer::Placed> labels;
        // Placed fractions run down from the top; figure pixels up from the bottom.
        for (const ViewportLabels::Placed& placed : ViewportLabels::place(ink.labelled, *ink.structure, camera, aspect))
            labels.push_back({placed.text, {placed.x * width, (1 - placed.y) * height}, float(placed.depth)});
        LabelRenderer::draw(labels, pixels, width, height, inkPoints, dpi, FigureInk::isDark(ground));
    }
    if (const double scale = pointsPerAngstrom(camera, height, dpi); scale > 0)
        ScaleBarRenderer::draw(pixels, width, height, scale, inkPoints, dpi, ground);
    if (ink.legend && !ink.legend->entries.empty())
        LegendRenderer::draw(*ink.legend, pixels, width, height, LegendRenderer::Placement::bottomLeft, inkPoints, dpi,
                             FigureInk::isDark(ground));
}

} // namespace quib
