#pragma once

// The orbit camera about a target, in single-precision value arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBRender/Geometry/SIMDMaths.hpp"

namespace quib {

struct Structure;

// The orbit camera: an eye `distance` from `target`, turned about it by the
// unit quaternion `orientation` (camera space to world space). Camera space
// is right-handed and looks down −z with +x right and +y up; clip depth runs
// 0 at the near plane to 1 at the far plane. Pixel (x, y) has its centre at
// (x + 0.5, y + 0.5) with y downwards.
//
// Everything is single-precision value arithmetic and total: degenerate input
// (empty point lists, zero axes, non-finite angles, unknown words) changes
// nothing, and a zero-length quaternion result becomes the identity.
struct Camera {
    enum class Fit : std::uint8_t {
        // The bounding sphere about the new target fits whatever way the camera turns.
        sphereAboutPivot,
        // The box of the spheres as seen from the present orientation fits.
        thisOrientation,
    };

    struct Ray {
        Vec3 origin, direction;
    };
    struct Turn {
        float degrees;
        Vec3 axis;
        friend bool operator==(const Turn&, const Turn&) = default;
    };
    struct Framed {
        Vec3 centre;
        float radius;
    };

    static constexpr float lookAtMinimumExtent = 8.0f;
    // 0.25° of orbit per point of pointer drag.
    static constexpr float radiansPerPoint = 0.004363323f;

    Vec3 target;
    float distance;
    Quat orientation;
    float fieldOfView; // full vertical, degrees
    float nearPlane;
    float farPlane;
    bool isOrthographic;
    // Offset of the picture in clip-space units, added to every projection.
    Vec2 viewportShift{0, 0};

    // A distance at or below 0.001 is raised to 0.001; nothing else is checked.
    Camera(Vec3 target, float distance, Quat orientation, float fieldOfView, float nearPlane, float farPlane,
           bool isOrthographic);

    Vec3 eye() const;
    Vec3 forward() const;
    Vec3 up() const;
    Vec3 right() const;

    void frame(Vec3 centre, float radius, float padding);
    // Spheres are (x, y, z, radius).
    void frame(const std::vector<Vec4>& points, float aspect, float padding, float minimumHalfExtent, Fit fit);
    // Frames the atoms' axis-aligned box; gives the centre and the radius
    // before clamping and padding, or none (no change) without a valid index.
    std::optional<Framed> frame(const std::vector<std::int64_t>& atoms, const Structure& structure);
    // A copy for a still figure: never framed looser than this, shift cleared.
    Camera asStill(const std::vector<Vec4>& points, float aspect, float padding) const;

    static std::vector<Vec4> spheres(const std::vector<std::int64_t>& atoms, const Structure& structure);
    static Framed boundingSphere(const std::vector<Vec4>& spheres);

    void zoom(float factor);
    void pan(float dx, float dy);
    void orbit(float dx, float dy);
    void turn(float degrees, Vec3 about);
    void lookAlong(std::string_view axisWord);
    void lookFrom(std::string_view side);
    void orient(const std::vector<Vec3>& points);
    void orient(const std::vector<Vec3>& points, std::optional<Vec3> up);

    Mat4 viewMatrix() const;
    // `jitter` in clip-space units; the viewport shift is always applied.
    Mat4 projectionMatrix(float aspect, Vec2 jitter) const;
    Mat4 viewProjection(float aspect) const;
    // (0…1 across, 0…1 down), none behind a perspective eye.
    std::optional<Vec2> screenFraction(Vec3 point, float aspect) const;
    // Always the perspective ray from the eye; ignores the shift and the projection kind.
    Ray ray(int x, int y, int width, int height) const;

    static std::optional<Vec3> axis(const std::vector<std::string>& words);
    // The turn that carries `from` into `to`, rounded to a tenth of a degree
    // and about a positive coordinate axis where that is accurate; none below
    // a tenth of a degree.
    static std::optional<Turn> rotation(Quat from, Quat to);
    static std::string axisPhrase(Vec3 axis);
    // The largest angle in degrees by which the two put a probe direction apart.
    static float deviation(Quat a, Quat b);

    friend bool operator==(const Camera&, const Camera&) = default;

private:
    float halfAngleTangent() const;
};

} // namespace quib
