/*
 * Turns measured atom pairs, or a result's two endpoints, into lines in view fractions with a
 * value text. Each `place` takes one view-projection matrix for the whole call, drops the lines it
 * cannot project, and sorts only once everything is collected.
 */
#include "QUIBRender/Scene/MeasurementLines.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"

namespace quib {

namespace {

// Shared by `place` and `format`, so the unit comparison in `format` matches exactly.
constexpr std::string_view degrees = "\u00B0";

struct Projected {
    double x, y;
    float w;
};

// Clip x = 1, y = 1, w = 2 gives x = 0.75 and y = 0.25. Points beside the view are kept, with
// fractions below 0 or above 1.
std::optional<Projected> project(const Mat4& matrix, Vec3 p) {
    const Vec4 clip = matrix * Vec4{p.x, p.y, p.z, 1};
    // Written as a negation so that a NaN w is rejected too, along with points at or behind the
    // eye, before the division.
    if (!(clip.w > 0)) return std::nullopt;
    const float x = (clip.x / clip.w + 1) * 0.5f;
    const float y = (1 - clip.y / clip.w) * 0.5f;
    return Projected{x, y, clip.w};
}

void line(std::vector<MeasurementLines::Placed>& out, const Mat4& matrix, Vec3 a, Vec3 b, std::string text) {
    const auto pa = project(matrix, a), pb = project(matrix, b);
    // A line with one end behind the eye is dropped whole, not clipped.
    if (!pa || !pb) return;
    out.push_back({pa->x, pa->y, pb->x, pb->y, std::move(text), (double(pa->w) + double(pb->w)) / 2});
}

void pairs(std::vector<MeasurementLines::Placed>& out, const Mat4& matrix, const std::vector<MeasuredPair>& list,
           const Structure& structure, std::string_view unit) {
    const std::int64_t count = structure.atomCount();
    for (const MeasuredPair& pair : list) {
        // Pairs carry plain atom indices, so one that does not fit this structure is skipped
        // before it can index past the positions.
        if (pair.a < 0 || pair.a >= count || pair.b < 0 || pair.b >= count) continue;
        line(out, matrix, structure.atoms.position(std::size_t(pair.a)), structure.atoms.position(std::size_t(pair.b)),
             MeasurementLines::format(pair.value, unit));
    }
}

// A larger clip w is farther away, so drawing in this order puts nearer lines on top; equal depths
// keep their input order.
void farthestFirst(std::vector<MeasurementLines::Placed>& placed) {
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.depth > b.depth; });
}

} // namespace

std::string MeasurementLines::format(float value, std::string_view unit) {
    if (unit == degrees) return numbers::fixed(value, 1) + std::string(degrees);
    return numbers::fixed(value, 2) + " " + std::string(unit);
}

std::vector<MeasurementLines::Placed> MeasurementLines::place(const std::vector<MeasureResult>& results,
                                                              const Structure& structure, const Camera& camera,
                                                              float aspect) {
    std::vector<Placed> placed;
    const Mat4 matrix = camera.viewProjection(aspect);
    for (const MeasureResult& result : results) {
        const std::string_view unit = result.kind == MeasureKind::angle ? degrees : std::string_view("\u00C5");
        // Pairs take precedence: the endpoints are looked at only when there are none.
        if (!result.pairs.empty()) {
            pairs(placed, matrix, result.pairs, structure, unit);
        } else if (result.value && result.endpoints.size() == 2) {
            line(placed, matrix, result.endpoints[0], result.endpoints[1], format(*result.value, unit));
        }
    }
    farthestFirst(placed);
    return placed;
}

std::vector<MeasurementLines::Placed> MeasurementLines::place(const std::vector<MeasuredPair>& list,
                                                              const Structure& structure, const Camera& camera,
                                                              float aspect, std::string_view unit) {
    std::vector<Placed> placed;
    if (list.empty()) return placed;
    pairs(placed, camera.viewProjection(aspect), list, structure, unit);
    farthestFirst(placed);
    return placed;
}

} // namespace quib
