/*
 * Times offscreen sphere frames of synthetic atoms and reduces the times to a median, a 95th
 * percentile and a minimum. Both entry points make their own renderer, make a geometry on its
 * device, fill it, and only then pass it to timed, which turns the camera a little before every
 * frame. impostorRaster uploads all its atoms and fits the camera to them. instancedAssembly
 * uploads one subunit, draws it through a list of transforms and compares the bytes held with
 * those of full copies.
 */
#include "Support/RenderBenchmark.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBRender/Scene/GPUGeometry.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBRender/Scene/InstanceTransforms.hpp"

namespace quib::RenderBenchmark {

namespace {

Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 normalise(Vec3 a) {
    const float l = length(a);
    return l > 0 ? scale(a, 1.0f / l) : a;
}

Result timed(ImpostorRenderer& renderer, GPUGeometry& geometry, const InstanceTransforms* instances, Camera camera,
             int width, int height, int frames, int warmup, std::string label, std::int64_t atomCount) {
    const Quat ry = Quat::rotation(-0.01f, {0, 1, 0}), rx = Quat::rotation(-0.005f, {1, 0, 0});
    std::vector<double> times;
    for (int i = 0; i < warmup + frames; ++i) {
        // Warm-up frames turn the camera too, so measuring starts from an already turned view.
        // Normalising on every step stops rounding errors from building up in the product.
        camera.orientation = (camera.orientation * ry * rx).normalized();
        const double ms = renderer.renderTimed(geometry, nullptr, nullptr, instances, camera, width, height);
        if (i >= warmup) times.push_back(ms);
    }
    // pick expects ascending times, and front() is the minimum only after this sort.
    std::sort(times.begin(), times.end());
    Result result{std::move(label),
                  atomCount,
                  width,
                  height,
                  int(times.size()),
                  pick(times, 0.5),
                  pick(times, 0.95),
                  times.empty() ? 0 : times.front()};
    return result;
}

// The geometry must have been made for at least as many atoms as the list holds. Colour indices
// run from 1 to 60 and start again, so 0 is never written.
void fillGeometry(GPUGeometry& geometry, const std::vector<Atom>& atoms) {
    auto positions = geometry.positions();
    std::vector<std::uint8_t> colours(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        positions[i] = {atoms[i].first.x, atoms[i].first.y, atoms[i].first.z, atoms[i].second};
        colours[i] = std::uint8_t(i % 60 + 1);
    }
    geometry.markWritten();
    geometry.write(std::span<const std::uint8_t>(colours));
    geometry.writeVisible(std::vector<bool>(atoms.size(), true));
}

} // namespace

std::string Result::line() const {
    char buffer[512];
    std::snprintf(
        buffer, sizeof buffer,
        "%s  %lld atoms @ %dx%d  median %.2f ms  p95 %.2f ms  min %.2f ms  (%.0f Hz for this pass, %.0fk atoms/ms)",
        label.c_str(), static_cast<long long>(atomCount), width, height, medianMilliseconds, p95Milliseconds,
        minMilliseconds, impliedHz(), atomsPerMillisecond() / 1000.0);
    return buffer;
}

double pick(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const auto k = sorted.size();
    // Four samples at q = 0.5 give index 2, the upper of the middle pair; q = 1 would give index 4
    // and is held at 3.
    return sorted[std::min(k - 1, std::size_t(std::floor(q * double(k))))];
}

Result impostorRaster(std::int64_t atoms, int width, int height, int frames, int warmup, const std::string& label,
                      bool shell) {
    ImpostorRenderer renderer;
    GPUGeometry geometry(renderer.device(), atoms);
    const auto points = shell ? syntheticShell(atoms, 300, 25) : syntheticAssembly(atoms);
    fillGeometry(geometry, points);
    std::vector<Vec4> spheres;
    spheres.reserve(points.size());
    for (const auto& [p, r] : points) spheres.push_back({p.x, p.y, p.z, r});
    const auto bounds = Camera::boundingSphere(spheres);
    const float r = std::max(bounds.radius, 0.1f) * 1.1f;
    // The divisor is tan 15°, half of the 30 given to the camera. A bounding radius of 100 gives r
    // = 110, a distance of about 410.5, and near and far planes at about 190.5 and 850.5.
    const float distance = r / 0.26794916f;
    const Camera camera(bounds.centre, distance, Quat::identity(), 30, std::max(distance - 2 * r, 0.01f),
                        distance + 4 * r, false);
    return timed(renderer, geometry, nullptr, camera, width, height, frames, warmup, label, atoms);
}

Instanced instancedAssembly(std::int64_t m, int copies, int width, int height, int frames, int warmup) {
    ImpostorRenderer renderer;
    GPUGeometry geometry(renderer.device(), m);
    fillGeometry(geometry, syntheticShell(m, 300, 25));
    const int k = std::max(copies, 1);
    std::vector<AssemblyInstance> instances = {AssemblyExpander::identity()};
    for (int i = 1; i < k; ++i) {
        // Axes spiral from near one pole to the other by the golden angle: with 60 copies y goes
        // from 0.966 to -1. A single copy never enters the loop, so k - 1 is not 0 here; the max
        // stops rounding from giving sqrt a negative number.
        const double y = 1 - 2.0 * i / double(k - 1), rho = std::sqrt(std::max(1 - y * y, 0.0)), theta = i * 2.3999629;
        const Vec3 axis = normalise({float(rho * std::cos(theta) + 0.0001), float(y), float(rho * std::sin(theta))});
        const double angle = 0.4 + 0.105 * i;
        const Transform::Quaternion q{std::cos(angle / 2), axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2),
                                      axis.z * std::sin(angle / 2)};
        instances.push_back({Transform(q, {0, 0, 0}), {}, "assembly 1 op " + std::to_string(i + 1)});
    }
    InstanceTransforms copiesBuffer(*renderer.device(), instances);
    // The same fit as in impostorRaster, worked out for r = 374 about the origin: near is the
    // distance minus 748, far the distance plus 1,496.
    const Camera camera({0, 0, 0}, 1395.7871f, Quat::identity(), 30, 647.7871f, 2891.7871f, false);
    Instanced out;
    out.result = timed(renderer, geometry, &copiesBuffer, camera, width, height, frames, warmup,
                       "instanced " + std::to_string(k) + "x", std::int64_t(k) * m);
    out.geometryBytes = geometry.residentBytes() + 48 * copiesBuffer.count();
    const std::int64_t n = std::int64_t(k) * m;
    // 17 bytes hold an atom's four position floats and its colour byte; one bit and two bits an
    // atom follow, rounded up to bytes. Ten atoms take 170 + 2 + 3 = 175.
    out.duplicatedBytes = 17 * n + (n + 7) / 8 + (n + 3) / 4;
    return out;
}

} // namespace quib::RenderBenchmark
