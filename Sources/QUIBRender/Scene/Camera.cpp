/*
 * Derives the eye, the matrices and the pixel rays from a target, a distance and a unit
 * quaternion, and changes those for framing, dragging and named views. Framing sets target,
 * distance and clip planes together; zooming later reads the framing radius back out of the
 * distance and near plane, so the two must stay in step. Orbiting, turning and the named views
 * change only the orientation, and as the eye is computed on demand it swings about a fixed
 * target. Turns multiplied on the right act in camera space, those on the left in world space.
 */
#include "QUIBRender/Scene/Camera.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// fmax and fmin drop a NaN operand, which the framing relies on.
float maxOf(float a, float b) { return std::fmax(a, b); }
float minOf(float a, float b) { return std::fmin(a, b); }

constexpr Vec3 xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};

// Quarter and half turns as exact constants, so the named sides land on the
// same orientation on every build.
constexpr float halfRoot2 = 0.7071068f;

} // namespace

Camera::Camera(Vec3 target, float distance, Quat orientation, float fieldOfView, float nearPlane, float farPlane,
               bool isOrthographic)
    : target(target), distance(distance <= 0.001f ? 0.001f : distance), orientation(orientation),
      fieldOfView(fieldOfView), nearPlane(nearPlane), farPlane(farPlane), isOrthographic(isOrthographic) {}

// Half the picture's height per unit of depth. The field of view is the full angle in degrees,
// hence 360 rather than 180: 90° gives tan 45° = 1.
float Camera::halfAngleTangent() const { return std::tan(fieldOfView * pi / 360.0f); }

// The camera looks down its own −z, so the eye sits on the +z side and eye + forward × distance
// lands on the target.
Vec3 Camera::eye() const { return target + orientation.act({0, 0, distance}); }
Vec3 Camera::forward() const { return orientation.act({0, 0, -1}); }
Vec3 Camera::up() const { return orientation.act(yAxis); }
Vec3 Camera::right() const { return orientation.act(xAxis); }

// Puts the target plane where half the picture's height equals the padded radius. With a 90°
// field, radius 10 and padding 0.1, r is 11, the distance 11, the near plane is held at 0.01 and
// the far plane lies at 55.
void Camera::frame(Vec3 centre, float radius, float padding) {
    const float t = halfAngleTangent();
    target = centre;
    const float r = maxOf(radius, 0.1f) * (1 + padding);
    distance = r / t;
    nearPlane = maxOf(distance - 2 * r, 0.01f);
    farPlane = distance + 4 * r;
}

// Measures the spheres along the camera's own axes, centres the target on that box, then picks a
// distance for the chosen fit. An empty list leaves the camera as it was.
void Camera::frame(const std::vector<Vec4>& points, float aspect, float padding, float minimumHalfExtent, Fit fit) {
    if (points.empty()) return;
    const float t = halfAngleTangent();
    const Vec3 R = right(), U = up(), F = forward();
    Vec3 hi{-FLT_MAX, -FLT_MAX, -FLT_MAX}, lo{FLT_MAX, FLT_MAX, FLT_MAX};
    for (const Vec4& sphere : points) {
        const Vec3 p = sphere.xyz();
        // A negative radius counts as zero, here and in the reach below.
        const float s = maxOf(sphere.w, 0);
        const Vec3 projected{dot(p, R), dot(p, U), dot(p, F)};
        for (std::size_t k = 0; k < 3; ++k) {
            hi[k] = maxOf(hi[k], projected[k] + s);
            lo[k] = minOf(lo[k], projected[k] - s);
        }
    }
    const Vec3 c = (lo + hi) / 2;
    // The three axes are orthonormal, so summing them weighted by the box centre turns it back
    // into world space.
    target = R * c.x + U * c.y + F * c.z;
    // S is the furthest any sphere reaches from the new target, whatever way the camera turns, so
    // it can only be measured once the target is known.
    float S = 0;
    for (const Vec4& sphere : points) {
        const float reach = norm(sphere.xyz() - target) + (sphere.w > 0 ? sphere.w : 0);
        S = maxOf(S, reach);
    }
    const float a = maxOf(aspect, 0.0001f);
    // The half height never falls below 0.1, so a single point of no radius still gets a usable
    // distance. A minimum under 0.1, such as the 0 from asStill, gives way to that floor.
    const auto floored = [&](float Y) {
        return minimumHalfExtent >= 0.1f ? maxOf(minimumHalfExtent, Y) : maxOf(Y, 0.1f);
    };
    if (fit == Fit::thisOrientation) {
        const float W = (hi.x - lo.x) / 2, H = (hi.y - lo.y) / 2, D = (hi.z - lo.z) / 2;
        // The width is divided by the aspect to compare it with the height: W = 30 and H = 10 at
        // aspect 2 need a half height of 15.
        const float Y = floored((1 + padding) * maxOf(H, W / a));
        distance = Y / t;
        // In perspective the nearest face of the box looks largest, so the eye backs off by the
        // half depth and that face, not the centre, fits the picture.
        if (!isOrthographic) distance += D;
        S = maxOf(maxOf(W, H), D);
    } else {
        // In a picture taller than wide the width is the tighter limit: aspect 0.5 doubles the
        // half height needed.
        const float Y = floored((1 + padding) * maxOf(1 / a, 1) * S);
        distance = Y / t;
        if (!isOrthographic) distance += S;
    }
    // The near plane must stay above zero, since a perspective matrix with near = 0 gives every
    // point the same depth.
    nearPlane = maxOf(distance - 2 * S, 0.01f);
    farPlane = distance + 4 * S;
}

// Indices outside the structure are skipped, and the camera changes only if one valid index
// remains. The margin of 4 is added to the half diagonal, so a lone atom gets radius 4.
std::optional<Camera::Framed> Camera::frame(const std::vector<std::int64_t>& atoms, const Structure& structure) {
    const std::int64_t count = structure.atomCount();
    Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (const std::int64_t atom : atoms) {
        if (atom < 0 || atom >= count) continue;
        any = true;
        const Vec3 p = structure.atoms.position(std::size_t(atom));
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = minOf(lo[k], p[k]);
            hi[k] = maxOf(hi[k], p[k]);
        }
    }
    if (!any) return std::nullopt;
    const Vec3 centre = (lo + hi) / 2;
    const float radius = norm(hi - lo) / 2 + 4;
    frame(centre, radius, 0.1f);
    return Framed{centre, radius};
}

// Frames two trial copies, one for any orientation and one for the present one, and uses only the
// ratio of their distances. The user's own zoom and target therefore survive: trial distances of
// 40 and 30 give 0.75, which brings a camera at 60 to 45.
Camera Camera::asStill(const std::vector<Vec4>& points, float aspect, float padding) const {
    Camera still = *this;
    still.viewportShift = {0, 0};
    if (points.empty()) return still;
    Camera pivot = still, oriented = still;
    pivot.frame(points, aspect, padding, 0, Fit::sphereAboutPivot);
    oriented.frame(points, aspect, padding, 0, Fit::thisOrientation);
    const float d0 = pivot.distance, d1 = oriented.distance;
    if (d0 > 0 && d1 > 0) {
        const float ratio = d1 / d0;
        // Capped at 1, so the planes draw in with the distance but never move out.
        const float w = minOf(ratio, 1);
        still.nearPlane = maxOf(nearPlane * w, 0.01f);
        still.farPlane = maxOf(farPlane * w, still.nearPlane + 0.02f);
        still.distance = maxOf(ratio < 1 ? distance * ratio : distance, 0.001f);
    }
    return still;
}

// The result can be shorter than the index list because invalid indices are dropped, so positions
// in the two need not match.
std::vector<Vec4> Camera::spheres(const std::vector<std::int64_t>& atoms, const Structure& structure) {
    std::vector<Vec4> out;
    out.reserve(atoms.size());
    const std::int64_t count = structure.atomCount();
    for (const std::int64_t atom : atoms) {
        if (atom < 0 || atom >= count) continue;
        const auto k = std::size_t(atom);
        out.push_back({structure.atoms.x[k], structure.atoms.y[k], structure.atoms.z[k],
                       Element::radius(structure.atoms.elementZ[k])});
    }
    return out;
}

// Centres on the box around the spheres, then takes the furthest reach from there, so the sphere
// encloses them all but need not be the smallest. Radius 1 at x = 0 and x = 10 gives centre 5,
// radius 6. An empty list gives a unit sphere at the origin.
Camera::Framed Camera::boundingSphere(const std::vector<Vec4>& spheres) {
    if (spheres.empty()) return {{0, 0, 0}, 1};
    Vec3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vec4& s : spheres)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = minOf(lo[k], s[k] - s.w);
            hi[k] = maxOf(hi[k], s[k] + s.w);
        }
    const Vec3 centre = (lo + hi) / 2;
    float radius = -FLT_MAX;
    for (const Vec4& s : spheres) radius = maxOf(radius, norm(s.xyz() - centre) + s.w);
    return {centre, radius};
}

void Camera::zoom(float factor) {
    // Framing puts the near plane at distance − 2r, so half the gap gives r back and the depth
    // range keeps its size while the distance changes. Distance 100 and near 60 give r = 20; a
    // factor of 0.5 then gives distance 50, near 10 and far 130.
    float r = (distance - nearPlane) / 2;
    if (!(r > 0.01f)) r = 0.01f;
    // A zero, negative or NaN factor leaves the distance alone.
    if (factor > 0) distance *= factor;
    distance = maxOf(distance, 0.01f);
    nearPlane = maxOf(distance - 2 * r, 0.01f);
    farPlane = maxOf(distance + 4 * r, nearPlane + 0.02f);
}

void Camera::pan(float dx, float dy) {
    // Half the picture's height at the target's depth, so dx = 1 slides the scene right by half a
    // picture height at any zoom. The target moves the opposite way to the scene, and dy counts
    // downwards.
    const float s = distance * halfAngleTangent();
    target = target - right() * (dx * s);
    target = target + up() * (dy * s);
}

void Camera::orbit(float dx, float dy) {
    // Multiplied on the right, so both turns are about the camera's own axes; the minus signs make
    // the scene follow the drag. Normalising stops rounding from building up over many small
    // drags.
    orientation = (orientation * Quat::rotation(-dx, yAxis) * Quat::rotation(-dy, xAxis)).normalized();
}

void Camera::turn(float degrees, Vec3 about) {
    const float length = norm(about);
    if (!(length > 0.000001f) || !std::isfinite(degrees)) return;
    // Multiplied on the left, so the axis is a world axis. The camera turns by −degrees, which
    // makes the scene appear to turn by +degrees.
    orientation = (Quat::rotationDegrees(-degrees, about / length) * orientation).normalized();
}

// Sets an absolute orientation: "x" puts the eye on the +x side of the target and "y" on the +y
// side. Other words change nothing.
void Camera::lookAlong(std::string_view axisWord) {
    const std::string word = text::lowercased(axisWord);
    if (word == "z")
        orientation = {0, 0, 0, 1};
    else if (word == "x")
        orientation = {0, halfRoot2, 0, halfRoot2};
    else if (word == "y")
        orientation = {-halfRoot2, 0, 0, halfRoot2};
}

// Unlike lookAlong this is relative to the present view, and the word must already be in lower
// case: "back" is a half turn about the camera's own up axis.
void Camera::lookFrom(std::string_view side) {
    Quat turn;
    if (side == "back")
        turn = {0, 1, 0, 0};
    else if (side == "left")
        turn = {0, -halfRoot2, 0, halfRoot2};
    else if (side == "right")
        turn = {0, halfRoot2, 0, halfRoot2};
    else if (side == "top")
        turn = {halfRoot2, 0, 0, halfRoot2};
    else if (side == "bottom")
        turn = {-halfRoot2, 0, 0, halfRoot2};
    else
        return;
    orientation = (orientation * turn).normalized();
}

namespace {

// The list must not be empty, as the sum is divided by its size; both callers first require three
// points.
Vec3 mean(const std::vector<Vec3>& points) {
    Vec3 sum{0, 0, 0};
    for (const Vec3& p : points) sum = sum + p;
    return sum / float(points.size());
}

using Mat3 = std::array<std::array<float, 3>, 3>; // [row][column]

Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return out;
}

Mat3 transposed(const Mat3& a) {
    Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[j][i];
    return out;
}

} // namespace

// Finds the directions of spread as eigenvectors of the covariance matrix. The widest goes across
// the screen, the second up it, and the view runs along the thinnest.
void Camera::orient(const std::vector<Vec3>& points) {
    if (points.size() < 3) return;
    const Vec3 m = mean(points);
    Mat3 C{};
    for (const Vec3& p : points) {
        const Vec3 d = p - m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) C[i][j] += d[std::size_t(i)] * d[std::size_t(j)];
    }
    for (auto& row : C)
        for (float& v : row) v /= float(points.size());

    // Jacobi rotations on the largest off-diagonal term.
    Mat3 V{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int step = 0; step < 12; ++step) {
        int p = 0, q = 1;
        float largest = std::fabs(C[0][1]);
        if (std::fabs(C[0][2]) > largest) p = 0, q = 2, largest = std::fabs(C[0][2]);
        if (std::fabs(C[1][2]) > largest) p = 1, q = 2, largest = std::fabs(C[1][2]);
        if (largest <= 1e-7f) break;
        // This angle makes C[p][q] zero after the rotation. Clearing one term disturbs the others,
        // hence the repeats, which stop early once all three are negligible.
        const float theta = 0.5f * std::atan2(2 * C[p][q], C[q][q] - C[p][p]);
        const float c = std::cos(theta), s = std::sin(theta);
        Mat3 J{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        J[p][p] = c;
        J[q][q] = c;
        J[p][q] = s;
        J[q][p] = -s;
        C = multiply(multiply(transposed(J), C), J);
        // V gathers the rotations, so its columns end as the eigenvectors matching the diagonal of
        // C.
        V = multiply(V, J);
    }
    std::array<int, 3> order{0, 1, 2};
    // Stable, so equal spreads keep their index order and the view does not depend on the sort.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return C[a][a] > C[b][b]; });
    const auto column = [&](int i) { return Vec3{V[0][i], V[1][i], V[2][i]}; };
    const Vec3 e0 = normalize(column(order[0])), e1 = normalize(column(order[1]));
    // Crossing the first two axes, rather than taking the third eigenvector, guarantees a
    // right-handed frame; a mirrored one is no rotation.
    const Vec3 z = normalize(cross(e0, e1));
    const Vec3 y = normalize(cross(z, e0));
    orientation = quaternionFromColumns(e0, y, z);
}

// Keeps the given direction upright and turns only about it, so the widest spread across it lies
// along the screen. Without a usable direction it falls back to the free fit.
void Camera::orient(const std::vector<Vec3>& points, std::optional<Vec3> up) {
    if (!up || !(norm(*up) > 0.000001f) || points.size() < 3) {
        orient(points);
        return;
    }
    const Vec3 u = normalize(*up);
    const Vec3 m = mean(points);
    Vec3 a = cross(u, zAxis);
    // The first cross product vanishes when up runs along z, so x then serves as the helper axis.
    if (norm(a) < 0.001f) a = cross(u, xAxis);
    a = normalize(a);
    const Vec3 b = normalize(cross(u, a));
    float sss = 0, stt = 0, sst = 0;
    for (const Vec3& p : points) {
        const Vec3 d = p - m;
        const float s = dot(d, a), t = dot(d, b);
        sss += s * s;
        stt += t * t;
        sst += s * t;
    }
    // The long axis of the spread in the a, b plane. Points spread only along a give 0 and h = a;
    // only along b, atan2(0, negative) is π, so phi is a quarter turn and h = b.
    const float phi = 0.5f * std::atan2(2 * sst, sss - stt);
    const Vec3 h = normalize(a * std::cos(phi) + b * std::sin(phi));
    const Vec3 z = normalize(cross(h, u));
    const Vec3 y = normalize(cross(z, h));
    orientation = quaternionFromColumns(h, y, z);
}

Mat4 Camera::viewMatrix() const {
    const Vec3 e = eye();
    const Vec3 z = Vec3{0, 0, 0} - forward();
    const Vec3 x = normalize(cross(up(), z));
    const Vec3 y = cross(z, x);
    // Mat4 is indexed by column, so the camera axes form the rows of the rotation and the last
    // column brings the eye to the origin.
    Mat4 m;
    m[0] = {x.x, y.x, z.x, 0};
    m[1] = {x.y, y.y, z.y, 0};
    m[2] = {x.z, y.z, z.z, 0};
    m[3] = {-dot(x, e), -dot(y, e), -dot(z, e), 1};
    return m;
}

Mat4 Camera::projectionMatrix(float aspect, Vec2 jitter) const {
    const float a = maxOf(aspect, 0.0001f);
    const float n = nearPlane, f = farPlane;
    float range = f - n;
    // Keeps the divisions below finite when the planes meet or cross.
    if (!(range > 0.000001f)) range = 0.000001f;
    const float t = halfAngleTangent();
    Mat4 m;
    if (isOrthographic) {
        // The half height seen at the target's depth, so both projections show the target at the
        // same size.
        const float h = distance * t;
        m[0] = {1 / (a * h), 0, 0, 0};
        m[1] = {0, 1 / h, 0, 0};
        m[2] = {0, 0, -1 / range, 0};
        m[3] = {0, 0, -n / range, 1};
    } else {
        const float ys = 1 / t, xs = ys / a;
        m[0] = {xs, 0, 0, 0};
        m[1] = {0, ys, 0, 0};
        m[2] = {0, 0, -f / range, -1};
        m[3] = {0, 0, -f * n / range, 0};
    }
    const Vec2 o = jitter + viewportShift;
    if (o.x != 0 || o.y != 0) {
        // Either way every point moves by +o in normalised device coordinates.
        if (isOrthographic) {
            m[3].x += o.x;
            m[3].y += o.y;
        } else {
            // Here clip w is −z, so taking o from the z column adds o × w, which the divide by w
            // turns into a plain shift.
            m[2].x -= o.x;
            m[2].y -= o.y;
        }
    }
    return m;
}

Mat4 Camera::viewProjection(float aspect) const { return projectionMatrix(aspect, {0, 0}) * viewMatrix(); }

std::optional<Vec2> Camera::screenFraction(Vec3 point, float aspect) const {
    const Vec4 clip = viewProjection(aspect) * Vec4{point.x, point.y, point.z, 1};
    // Only perspective can fail here: orthographic w is 1, so points behind that eye still get a
    // position. Points outside the picture give fractions outside 0 to 1.
    if (!(clip.w > 0)) return std::nullopt;
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    return Vec2{(nx + 1) / 2, (1 - ny) / 2};
}

Camera::Ray Camera::ray(int x, int y, int width, int height) const {
    const float w = width > 1 ? float(width) : 1.0f;
    const float hgt = height >= 2 ? float(height) : 1.0f;
    const float t = halfAngleTangent();
    // Pixel centres map to −1…1, with y flipped because rows count downwards. In a picture 200
    // wide, x = 199 gives 0.995.
    const float nx = (float(x) + 0.5f) * 2 / w - 1;
    const float ny = 1 - (float(y) + 0.5f) * 2 / hgt;
    const Vec3 direction = normalize(forward() + right() * (nx * t * w / hgt) + up() * (ny * t));
    return {eye(), direction};
}

// Takes one axis letter or three numbers. The numbers are not normalised and may all be zero;
// turn() scales the axis and ignores one of no length.
std::optional<Vec3> Camera::axis(const std::vector<std::string>& words) {
    if (words.size() == 1) {
        const std::string word = text::lowercased(words[0]);
        if (word == "x") return xAxis;
        if (word == "y") return yAxis;
        if (word == "z") return zAxis;
        return std::nullopt;
    }
    if (words.size() != 3) return std::nullopt;
    Vec3 out;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto value = numbers::parseDouble(words[k]);
        if (!value) return std::nullopt;
        out[k] = float(*value);
    }
    return out;
}

std::optional<Camera::Turn> Camera::rotation(Quat from, Quat to) {
    // The world turn that leads from one orientation to the other, in the sense turn() takes it:
    // after turn(d, axis) this gives back d about that axis.
    const Quat u = (from * to.inverse()).normalized();
    const float w = std::clamp(u.r, -1.0f, 1.0f);
    const float angle = toDegrees(2 * std::acos(std::fabs(w)));
    if (!std::isfinite(angle)) return std::nullopt;
    Vec3 v = u.imag();
    // A quaternion and its negative are the same rotation. The angle came from |w| and so is at
    // most 180°, and the axis must flip along with w.
    if (w < 0) v = Vec3{0, 0, 0} - v;
    const float L = norm(v);
    if (angle < 0.1f || L <= 0.000001f) return std::nullopt;
    const float A = std::round(angle * 10) / 10;
    const Vec3 B = v / L;
    for (const Vec3 H : {xAxis, yAxis, zAxis}) {
        if (dot(B, H) > 0.99f && deviation(Quat::rotationDegrees(A, H), u) < 0.1f) return Turn{A, H};
        // A turn about a negative axis is the rest of the circle about the positive one: 90° about
        // −y becomes 270° about y.
        const float rest = 360 - A;
        const float along = A == 180 ? dot(B, H) : -dot(B, H);
        if (along > 0.99f && deviation(Quat::rotationDegrees(rest, H), u) < 0.1f) return Turn{rest, H};
    }
    return Turn{A, B};
}

// Half a unit in the third decimal is the tolerance, matching the precision printed below.
std::string Camera::axisPhrase(Vec3 axis) {
    const auto near = [](Vec3 a, Vec3 b) {
        return std::fabs(a.x - b.x) <= 0.0005f && std::fabs(a.y - b.y) <= 0.0005f && std::fabs(a.z - b.z) <= 0.0005f;
    };
    if (near(axis, xAxis)) return "about x";
    if (near(axis, yAxis)) return "about y";
    if (near(axis, zAxis)) return "about z";
    return "about the axis " + numbers::fixed(axis.x, 3) + " " + numbers::fixed(axis.y, 3) + " " +
           numbers::fixed(axis.z, 3);
}

float Camera::deviation(Quat a, Quat b) {
    // A turn leaves its own axis in place, so one probe could miss it; several directions cannot
    // all lie on the same axis.
    const Vec3 probes[] = {xAxis, yAxis, zAxis, Vec3{1, 2, 3} / std::sqrt(14.0f)};
    float largest = 0;
    for (const Vec3& v : probes) {
        // Rounding can push the cosine just past 1, where acos would give NaN.
        const float cosine = std::clamp(dot(a.act(v), b.act(v)), -1.0f, 1.0f);
        largest = maxOf(largest, toDegrees(std::acos(cosine)));
    }
    return largest;
}

} // namespace quib
