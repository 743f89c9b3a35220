#include "QUIBApp/Export/CanvasWorkspace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Annotations/LoadOrientation.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBRender/Export/FigureCanvas.hpp"
#include "QUIBRender/Export/InkPasses.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Export/Shell.hpp"
#include "QUIBRender/Scene/MeasurementLines.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"

namespace quib {

Camera CanvasWorkspace::defaultExportCamera() {
    return Camera({0, 0, 0}, 50, Quat::identity(), 30, 0.1f, 10000, false);
}

namespace {

float halfTangent(const Camera& camera) { return std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360.0f); }

// A plane through the eye at tan θ across or up the picture: a sphere lies
// wholly on the middle's side of it once its depth is at least offset / tan θ
// + radius / sin θ, the offset taken away from the middle.
float depthPast(float offset, float tangent, float radius) {
    return offset / tangent + radius * std::sqrt(1 + tangent * tangent) / tangent;
}

// The eye distance from the camera's target at which every sphere's outline
// lies inside the frame shrunk by the padding, under perspective.
float outlineDistance(const Camera& camera, const std::vector<Vec4>& spheres, float aspect, float padding) {
    const float ty = halfTangent(camera) / (1 + padding), tx = std::max(aspect, 0.0001f) * ty;
    const Vec3 R = camera.right(), U = camera.up(), B = Vec3{0, 0, 0} - camera.forward();
    float distance = 0;
    for (const Vec4& sphere : spheres) {
        const Vec3 d = sphere.xyz() - camera.target;
        const float s = std::max(sphere.w, 0.0f), z = dot(d, B);
        distance = std::fmax(distance, z + depthPast(std::fabs(dot(d, R)), tx, s));
        distance = std::fmax(distance, z + depthPast(std::fabs(dot(d, U)), ty, s));
    }
    return distance;
}

} // namespace

Camera CanvasWorkspace::still(const Camera& live, const std::vector<Vec4>& spheres, float aspect, float padding) {
    Camera still = live.asStill(spheres, aspect, padding);
    if (live.isOrthographic || spheres.empty()) return still;
    // Measured about the box's centre, as asStill measures its box fit, and
    // applied as the same share of the live distance, so a zoomed view stays zoomed.
    Camera pivot = live;
    pivot.frame(spheres, aspect, padding, 0, Camera::Fit::sphereAboutPivot);
    const float outline = outlineDistance(pivot, spheres, aspect, padding);
    if (!(pivot.distance > 0) || !(outline > 0)) return still;
    const float distance = live.distance * outline / pivot.distance;
    if (!(distance < still.distance)) return still;
    const float scale = distance / still.distance;
    // The near plane stays in front of every sphere about the still's own target.
    const Vec3 back = Vec3{0, 0, 0} - still.forward();
    float front = 0;
    for (const Vec4& sphere : spheres)
        front = std::fmax(front, dot(sphere.xyz() - still.target, back) + std::max(sphere.w, 0.0f));
    still.distance = std::max(distance, 0.001f);
    still.nearPlane = std::max(std::min(still.nearPlane * scale, 0.9f * (still.distance - front)), 0.01f);
    still.farPlane = std::max(still.farPlane * scale, still.nearPlane + 0.02f);
    return still;
}

void CanvasWorkspace::orientAsLoaded(Camera& camera, const Structure& structure) {
    const AtomTable& atoms = structure.atoms;
    std::vector<Vec3> points;
    points.reserve(atoms.x.size());
    for (std::size_t i = 0; i < atoms.x.size(); ++i) points.push_back({atoms.x[i], atoms.y[i], atoms.z[i]});
    camera.orient(points, LoadOrientation::upDirection(structure));
}

std::set<std::string> CanvasWorkspace::decorationWords(const std::vector<Statement>& statements) {
    std::set<std::string> words;
    for (const Statement& statement : statements) {
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Modifier::Kind::withDecoration && !modifier.operands.empty())
                words.insert(modifier.operands.front());
    }
    return words;
}

bool CanvasWorkspace::asked(std::string_view word, const std::set<std::string>& words) {
    for (const std::string& phrase : words)
        if (phrase == word ||
            (phrase.size() > word.size() && phrase.ends_with(word) && phrase[phrase.size() - word.size() - 1] == ' '))
            return true;
    return false;
}

bool CanvasWorkspace::asksPenPass(const std::set<std::string>& words) {
    return std::any_of(penPasses.begin(), penPasses.end(), [&](std::string_view pass) { return asked(pass, words); });
}

CanvasWorkspace::PenCounts CanvasWorkspace::applyPenPasses(std::vector<std::uint8_t>& bgra,
                                                           const std::vector<float>& depth, int width, int height,
                                                           int dpi, const std::set<std::string>& words) {
    std::array<bool, 5> wanted{};
    int colourPasses = 0;
    for (std::size_t k = 0; k < penPasses.size(); ++k) {
        wanted[k] = asked(penPasses[k], words);
        if (wanted[k] && penPasses[k] != "outlines") ++colourPasses;
    }
    std::vector<std::uint8_t> before;
    InkSource source;
    if (colourPasses >= 2) {
        before = bgra;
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

std::vector<std::int64_t> CanvasWorkspace::labelledResidues(const SceneState& scene, const Structure* structure) {
    if (!structure) return {};
    std::set<std::int64_t> residues;
    const SelectionEngine engine(*structure);
    const auto& residueIndex = structure->atoms.residueIndex;
    for (const std::string& subject : scene.labelled) {
        const std::string text = scene.namedSubject(subject);
        const auto phrase = scene.subjects.find(text);
        if (phrase == scene.subjects.end()) continue;
        std::optional<std::string> record;
        if (const auto f = scene.frozen.find(text::lowercased(text)); f != scene.frozen.end()) record = f->second;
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

double CanvasWorkspace::pointsPerAngstrom(const Camera& camera, int height, int dpi) {
    const double t = double(camera.distance) * std::tan(double(camera.fieldOfView) * std::numbers::pi / 360);
    if (!(t > 0) || dpi < 1 || !std::isfinite(t)) return 0;
    return double(height) / (2 * t) * 72 / dpi;
}

void CanvasWorkspace::drawInk(const Ink& ink, std::vector<std::uint8_t>& bgra, int width, int height, int dpi,
                              const Camera& camera, const Colour& ground) {
    const std::span<std::uint8_t> pixels(bgra);
    const float aspect = float(width) / float(std::max(height, 1));
    if (ink.structure && !ink.measurements.empty())
        MeasurementRenderer::draw(MeasurementLines::place(ink.measurements, *ink.structure, camera, aspect), pixels,
                                  width, height, inkPoints, dpi, ground);
    if (ink.structure && !ink.labelled.empty()) {
        std::vector<LabelRenderer::Placed> labels;
        // Placed fractions run down from the top; figure pixels up from the bottom.
        for (const ViewportLabels::Placed& placed : ViewportLabels::place(ink.labelled, *ink.structure, camera, aspect))
            labels.push_back({placed.text, {placed.x * width, (1 - placed.y) * height}, float(placed.depth)});
        LabelRenderer::draw(labels, pixels, width, height, inkPoints, dpi, FigureInk::isDark(ground));
    }
    if (const double scale = pointsPerAngstrom(camera, height, dpi); scale > 0)
        ScaleBarRenderer::draw(pixels, width, height, scale, inkPoints, dpi, ground);
    if (ink.legend && !ink.legend->entries.empty())
        LegendRenderer::draw(*ink.legend, pixels, width, height, legendPlacement, inkPoints, dpi,
                             FigureInk::isDark(ground));
}

namespace {

// The room left around the ink, in pixels.
double inkSpare(int dpi) { return 0.25 * CanvasWorkspace::inkPoints * dpi / 72.0; }

FigureRect widened(FigureRect r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// A part of the picture in normalised device coordinates, −1 to 1 each way.
struct Window {
    float x0 = -1, x1 = 1, y0 = -1, y1 = 1;
};

Window normalised(FigureRect r, int width, int height) {
    return {float(2 * r.x / width - 1), float(2 * (r.x + r.width) / width - 1), float(2 * r.y / height - 1),
            float(2 * (r.y + r.height) / height - 1)};
}

// The distance from the camera's target at which every sphere lies wholly on
// the middle's side of one of the inner edges of a box in a corner (figure
// pixels, origin bottom-left); none when the box reaches past the middle both ways.
std::optional<float> clearingDistance(const Camera& camera, const std::vector<Vec4>& spheres, FigureRect box, int width,
                                      int height) {
    const float t = halfTangent(camera), a = float(width) / float(height);
    struct Edge {
        float tangent;
        bool across; // an upright edge: offsets are taken along the right axis
        float side;  // −1 when the box lies left of or below the middle
    };
    std::vector<Edge> edges;
    const Window w = normalised(box, width, height);
    if (w.x1 < 0) edges.push_back({-w.x1 * t * a, true, -1});
    if (w.x0 > 0) edges.push_back({w.x0 * t * a, true, 1});
    if (w.y1 < 0) edges.push_back({-w.y1 * t, false, -1});
    if (w.y0 > 0) edges.push_back({w.y0 * t, false, 1});
    if (edges.empty()) return std::nullopt;
    const Vec3 R = camera.right(), U = camera.up(), B = Vec3{0, 0, 0} - camera.forward();
    float needed = 0;
    for (const Vec4& sphere : spheres) {
        const Vec3 d = sphere.xyz() - camera.target;
        const float s = std::max(sphere.w, 0.0f), z = dot(d, B);
        float nearest = std::numeric_limits<float>::infinity();
        for (const Edge& e : edges)
            nearest = std::fmin(nearest, z + depthPast(e.side * dot(d, e.across ? R : U), e.tangent, s));
        needed = std::fmax(needed, nearest);
    }
    return needed;
}

// The camera turned the same way, moved across its line of sight and along
// it, as close as lets every sphere fall inside the window, centred in it.
Camera fittedInto(const Camera& camera, const std::vector<Vec4>& spheres, Window window, float aspect) {
    const float t = halfTangent(camera);
    const Vec3 R = camera.right(), U = camera.up(), B = Vec3{0, 0, 0} - camera.forward();
    // Per axis, with the eye at distance d and the target moved by p: the far
    // edge holds d·tan₁ + p ≥ A, the near edge −d·tan₀ − p ≥ C.
    struct Axis {
        float tan0, tan1, A = -std::numeric_limits<float>::infinity(), C = -std::numeric_limits<float>::infinity();
        float distance() const { return (A + C) / (tan1 - tan0); }
        float shift(float d) const { return (A - d * tan1 - C - d * tan0) / 2; }
    };
    Axis across{window.x0 * t * aspect, window.x1 * t * aspect}, up{window.y0 * t, window.y1 * t};
    float nearest = 0;
    for (const Vec4& sphere : spheres) {
        const Vec3 d = sphere.xyz() - camera.target;
        const float s = std::max(sphere.w, 0.0f), z = dot(d, B);
        nearest = std::fmax(nearest, z + s);
        for (auto [axis, offset] : {std::pair{&across, dot(d, R)}, std::pair{&up, dot(d, U)}}) {
            axis->A = std::fmax(axis->A, offset + z * axis->tan1 + s * std::sqrt(1 + axis->tan1 * axis->tan1));
            axis->C = std::fmax(axis->C, -offset - z * axis->tan0 + s * std::sqrt(1 + axis->tan0 * axis->tan0));
        }
    }
    Camera fitted = camera;
    const float distance = std::fmax(std::fmax(across.distance(), up.distance()), nearest + 0.01f);
    fitted.target = camera.target + R * across.shift(distance) + U * up.shift(distance);
    fitted.zoom(distance / camera.distance);
    return fitted;
}

} // namespace

Camera CanvasWorkspace::roomForInk(const Camera& still, const std::vector<Vec4>& spheres,
                                   const std::optional<Legend>& legend, int width, int height, int dpi, float padding,
                                   bool mayComeCloser) {
    if (still.isOrthographic || spheres.empty() || width < 1 || height < 1) return still;
    const double spare = inkSpare(dpi), scale = dpi / 72.0;
    const float aspect = float(width) / float(height);

    // The bar at its longest (drawn back, it may grow to a full 96 points) and the legend's chip in each corner.
    std::optional<FigureRect> bar;
    const double perAngstrom = pointsPerAngstrom(still, height, dpi);
    if (const auto drawn = ScaleBarRenderer::box(width, scale, perAngstrom, inkPoints)) {
        bar = widened(*drawn, spare);
        if (const auto longest =
                ScaleBarRenderer::box(width, scale, 96 / Shell::scaleBar(perAngstrom, 96).angstroms, inkPoints)) {
            const double right = bar->x + bar->width;
            bar->x = std::min(bar->x, longest->x - spare);
            bar->width = right - bar->x;
        }
    }
    std::optional<FigureRect> chip;
    if (legend && !legend->entries.empty())
        if (const auto l = LegendRenderer::layout(*legend, width, height, legendPlacement, inkPoints, dpi))
            chip = widened({l->x, l->y, l->chipWidth, l->chipHeight}, spare);

    // First the still as it is, drawn straight back until the bar's corner and the legend's are clear.
    float distance = still.distance;
    for (const auto& ink : {bar, chip})
        if (ink)
            if (const auto needed = clearingDistance(still, spheres, *ink, width, height))
                distance = std::max(distance, *needed);
    if (!(distance > still.distance)) return still;
    Camera chosen = still;
    chosen.zoom(distance / still.distance);

    // Drawn back, a molecule shrinks towards the middle; fitted beside the
    // ink instead, it keeps the rest of the picture: above the legend or
    // right of it, and above the bar.
    const float edge = 1 / (1 + padding);
    const float aboveBar = bar ? normalised(*bar, width, height).y1 : -edge;
    std::vector<Window> windows;
    if (chip) {
        const Window w = normalised(*chip, width, height);
        windows.push_back({-edge, edge, std::max(w.y1, aboveBar), edge});
        windows.push_back({w.x1, edge, aboveBar, edge});
    } else
        windows.push_back({-edge, edge, aboveBar, edge});
    for (const Window& window : windows) {
        if (!(window.x1 > window.x0 + 0.1f) || !(window.y1 > window.y0 + 0.1f)) continue;
        const Camera fitted = fittedInto(still, spheres, window, aspect);
        if (fitted.distance < chosen.distance && (mayComeCloser || fitted.distance >= still.distance))
            chosen = fitted;
    }
    return chosen;
}

} // namespace quib
