/*
 * Generates repeatable random-walk chains of atoms, either filling a sphere or confined to a
 * shell. Both walks start a chain at a random point, jitter the heading before each step and turn
 * back at the boundary, until the requested count is reached. Each call seeds its own generator
 * with a constant, so the order and number of draws decide the atoms.
 */
#include "QUIBRender/GL/SyntheticAssembly.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "QUIBData/Geometry/Vec3.hpp"

namespace quib::RenderBenchmark {

// Named, not anonymous: the helpers stay apart from other files' in a unity batch.
namespace walk {

// The state must not start at zero, because shifts and xors would keep it there.
struct XorShift {
    std::uint64_t x;
    // Returns a multiple of one millionth from 0 up to, but not including, 1.
    float uniform() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return float(x % 1000000) / 1000000.0f;
    }
};

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 normalise(Vec3 a) {
    // A zero vector comes back unchanged, avoiding a division by zero.
    const float l = length(a);
    return l > 0 ? scale(a, 1.0f / l) : a;
}

// Each axis shifts by at most 0.2 before normalising, so a chain bends gently.
Vec3 jittered(XorShift& random, Vec3 d) {
    const float jx = 0.4f * (random.uniform() - 0.5f), jy = 0.4f * (random.uniform() - 0.5f),
                jz = 0.4f * (random.uniform() - 0.5f);
    return normalise(add(d, {jx, jy, jz}));
}

std::vector<Atom> assembly(std::int64_t n, std::optional<float> radius) {
    std::vector<Atom> atoms;
    if (n <= 0) return atoms;
    atoms.reserve(std::size_t(n));
    // Solves 4/3 π a³ = 20 n for a; 1000 atoms give about 16.8.
    const float a = radius.value_or(std::cbrt(3.0f * float(n) / 0.6283185f));
    XorShift random{0x9E3779B97F4A7C15ull};
    while (std::int64_t(atoms.size()) < n) {
        const float ux = random.uniform(), uy = random.uniform(), uz = random.uniform();
        Vec3 p = scale({2 * ux - 1, 2 * uy - 1, 2 * uz - 1}, a);
        // Points in the cube's corners are pulled to 95% of the radius.
        if (length(p) > a) p = scale(p, 0.95f * a / length(p));
        // The last chain takes the remainder: 700 atoms make chains of 300, 300 and 100.
        const std::int64_t chain = std::min<std::int64_t>(300, n - std::int64_t(atoms.size()));
        const float dx = random.uniform(), dy = random.uniform(), dz = random.uniform();
        // The offset gives a direction even when the three draws are exactly 0.5.
        Vec3 d = normalise({2 * dx - 1 + 0.00001f, 2 * dy - 1 + 0.00001f, 2 * dz - 1 + 0.00001f});
        for (std::int64_t k = 0; k < chain; ++k) {
            atoms.push_back({p, 1.7f});
            const Vec3 turned = jittered(random, d);
            const Vec3 q = add(p, scale(turned, 3.8f));
            // A step that would leave the sphere is taken the opposite way, and the heading
            // reverses with it.
            if (length(q) > a) {
                p = add(p, scale(turned, -3.8f));
                d = scale(turned, -1);
            } else {
                p = q;
                d = turned;
            }
        }
    }
    return atoms;
}

std::vector<Atom> shell(std::int64_t n, float R, float T) {
    std::vector<Atom> atoms;
    if (n <= 0) return atoms;
    atoms.reserve(std::size_t(n));
    XorShift random{0xD1B54A32D192ED03ull};
    while (std::int64_t(atoms.size()) < n) {
        const float z = 2 * random.uniform() - 1;
        const float phi = 2 * random.uniform() * std::numbers::pi_v<float>;
        const std::int64_t chain = std::min<std::int64_t>(300, n - std::int64_t(atoms.size()));
        const float rho = R - T * random.uniform();
        const float s = std::sqrt(std::max(1 - z * z, 0.0f));
        Vec3 p = scale({s * std::cos(phi), s * std::sin(phi), z}, rho);
        // The cross product runs along the shell; it vanishes on the z axis, where the offset
        // supplies a direction.
        Vec3 d = normalise(add(cross(p, {0, 0, 1}), {0.0001f, 0.0001f, 0.0001f}));
        for (std::int64_t k = 0; k < chain; ++k) {
            atoms.push_back({p, 1.7f});
            const Vec3 turned = jittered(random, d);
            const Vec3 q = add(p, scale(turned, 3.8f));
            const float lq = length(q);
            if (lq > R || lq < R - T) {
                // A step out of the shell lands at mid-thickness: for R = 100 and T = 20, a point
                // at 101 moves to 90. The new heading is again at right angles to the radius.
                p = scale(q, (R - T / 2) / lq);
                d = normalise(add(cross(p, turned), {0.0001f, 0.0001f, 0.0001f}));
            } else {
                p = q;
                d = turned;
            }
        }
    }
    return atoms;
}

} // namespace walk

std::vector<Atom> syntheticAssembly(std::int64_t atoms, std::optional<float> radius) {
    return walk::assembly(atoms, radius);
}

std::vector<Atom> syntheticShell(std::int64_t atoms, float radius, float thickness) {
    return walk::shell(atoms, radius, thickness);
}

} // namespace quib::RenderBenchmark
