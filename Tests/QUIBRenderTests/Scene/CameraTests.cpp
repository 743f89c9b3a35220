/*
 * Checks the camera's arithmetic against values worked out by hand: framing, zoom, turns,
 * projection, picking rays and principal axes. Most tests start from one shared camera, apply an
 * operation, and compare the fields or derived vectors with the closed-form answer. Framing and
 * zoom results follow a common pattern, in which a radius and a half-angle tangent give the
 * distance, and the clip planes then follow from distance and radius. Bad or empty input is
 * expected to leave the camera equal to an untouched one, so those checks rely on whole-camera
 * equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/Camera.hpp"

namespace quib {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The eye starts at (0, 0, 50) looking down −z at the origin, with a 45° field of view and clip
// planes at 10 and 100. Many expected values below are derived from these numbers, so changing one
// here breaks them.
Camera makeCamera(bool orthographic = false) {
    return Camera({0, 0, 0}, 50, Quat::identity(), 45, 10, 100, orthographic);
}

// Dividing by 360 rather than 180 both converts to radians and halves the angle, so 45 gives
// tan(22.5°), about 0.4142. That is half the visible height per unit of distance.
float tangent(float fov) { return std::tan(fov * std::numbers::pi_v<float> / 360.0f); }

void expectNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A w of 1 makes the matrix translation apply. The result is not yet divided by w; callers must do
// that before comparing positions.
Vec4 transform(const Mat4& m, Vec3 p) { return m * Vec4{p.x, p.y, p.z, 1}; }

TEST(Camera, InitialiserFloorsOnlyTheDistance) {
    // A distance of 0 becomes 0.001, which puts the eye just off the target at z = 3.001 and keeps
    // a view direction defined. The negative near plane is stored as given.
    const Camera c({1, 2, 3}, 0, Quat::identity(), 45, -5, -10, false);
    EXPECT_EQ(c.distance, 0.001f);
    EXPECT_EQ(c.nearPlane, -5);
    EXPECT_EQ(c.viewportShift, (Vec2{0, 0}));
    expectNear(c.eye(), {1, 2, 3.001f});
    expectNear(c.forward(), {0, 0, -1});
}

TEST(Camera, FramingOneSphere) {
    struct Case {
        float radius, padding;
        float distance, nearPlane, farPlane;
    };
    const float t = tangent(45);
    // With h = max(radius, 0.1) · (1 + padding), the distance is h / t, near is distance − 2h and
    // far is distance + 4h. First row: h = 11, so 11 / 0.4142 = 26.556, near 4.556 and far 70.556.
    // Last row: a padding of 5 means six times the radius, so h = 60.
    const Case cases[] = {
        {10, 0.1f, 26.5563f, 4.5563f, 70.5563f},
        {0, 0, 0.1f / t, 0.1f / t - 0.2f, 0.1f / t + 0.4f}, // radius ≤ 0.1 counts as 0.1
        {-3, 0, 0.1f / t, 0.1f / t - 0.2f, 0.1f / t + 0.4f},
        {0.01f, 0, 0.1f / t, 0.1f / t - 0.2f, 0.1f / t + 0.4f},
        {10, 5, 60 / t, 60 / t - 120, 60 / t + 240},
    };
    for (const Case& k : cases) {
        Camera c = makeCamera();
        c.frame(Vec3{1, 2, 3}, k.radius, k.padding);
        EXPECT_EQ(c.target, (Vec3{1, 2, 3}));
        EXPECT_NEAR(c.distance, k.distance, 1e-3f) << k.radius;
        EXPECT_NEAR(c.nearPlane, k.nearPlane, 1e-3f) << k.radius;
        EXPECT_NEAR(c.farPlane, k.farPlane, 1e-3f) << k.radius;
        // Framing moves the target and distance but must not turn the view.
        EXPECT_EQ(c.orientation, Quat::identity());
    }
}

TEST(Camera, FramingSpheres) {
    const float t = tangent(45);
    struct Case {
        const char* name;
        std::vector<Vec4> points;
        float aspect, minimumHalfExtent;
        Camera::Fit fit;
        bool orthographic;
        float distance;
    };
    // Two spheres of zero radius, 20 apart across the view. Their half width is 10 and they have
    // no depth as seen from the starting orientation.
    const std::vector<Vec4> pair{{-10, 0, 0, 0}, {10, 0, 0, 0}};
    // About the pivot, the bounding radius is fitted to the narrower screen side and then added
    // once as depth: at aspect 0.5, 10 becomes 20, giving 20 / t + 10. For this orientation the
    // width is divided by the aspect, so 10 at aspect 2 needs 5 / t, and the depth added is how
    // far the spheres reach towards the eye. Orthographic views add no depth, since nearness does
    // not enlarge anything there. The minimum extent sets the fitted size but adds no depth
    // either.
    const Case cases[] = {
        {"one point, no radius", {{5, 5, 5, 0}}, 1, 0, Camera::Fit::sphereAboutPivot, false, 0.1f / t},
        {"one point, minimum extent", {{5, 5, 5, 0}}, 1, 8, Camera::Fit::sphereAboutPivot, false, 8 / t},
        {"minimum below 0.1 ignored", {{5, 5, 5, 0}}, 1, 0.05f, Camera::Fit::sphereAboutPivot, false, 0.1f / t},
        {"pivot, square", pair, 1, 0, Camera::Fit::sphereAboutPivot, false, 10 / t + 10},
        {"pivot, portrait widens", pair, 0.5f, 0, Camera::Fit::sphereAboutPivot, false, 20 / t + 10},
        {"pivot, landscape keeps", pair, 2, 0, Camera::Fit::sphereAboutPivot, false, 10 / t + 10},
        {"pivot, orthographic adds no depth", pair, 1, 0, Camera::Fit::sphereAboutPivot, true, 10 / t},
        {"orientation, width over aspect", pair, 2, 0, Camera::Fit::thisOrientation, false, 5 / t},
        {"orientation, portrait", pair, 0.5f, 0, Camera::Fit::thisOrientation, false, 20 / t},
        {"orientation, depth added",
         {{0, 0, -4, 0}, {0, 3, 4, 0}},
         1,
         0,
         Camera::Fit::thisOrientation,
         false,
         1.5f / t + 4},
        {"orientation, orthographic",
         {{0, 0, -4, 0}, {0, 3, 4, 0}},
         1,
         0,
         Camera::Fit::thisOrientation,
         true,
         1.5f / t},
    };
    for (const Case& k : cases) {
        Camera c = makeCamera(k.orthographic);
        c.frame(k.points, k.aspect, 0, k.minimumHalfExtent, k.fit);
        EXPECT_NEAR(c.distance, k.distance, 1e-3f) << k.name;
        // Near has a floor of 0.01, because the distance minus twice the radius can fall to zero
        // or below.
        EXPECT_GE(c.nearPlane, 0.01f) << k.name;
        EXPECT_GE(c.farPlane, c.distance) << k.name;
    }

    Camera untouched = makeCamera();
    // With no spheres there is nothing to centre on, so every compared field must keep its value.
    untouched.frame(std::vector<Vec4>{}, 1, 0.1f, 0, Camera::Fit::sphereAboutPivot);
    EXPECT_EQ(untouched, makeCamera());
}

TEST(Camera, FramingSpheresCentresTheBoxAndSetsClipPlanes) {
    Camera c = makeCamera();
    c.lookAlong("x"); // right is −z, up is +y, forward −x
    c.frame({{0, 0, 0, 1}, {0, 4, -10, 1}}, 1, 0, 0, Camera::Fit::sphereAboutPivot);
    expectNear(c.target, {0, 2, -5});
    // The box runs 4 in y and 10 in z, so its half diagonal is sqrt(2² + 5²) = 5.385, and the
    // sphere radius adds 1 to give 6.385. The distance is then about 21.8, near about 9.03 and far
    // about 47.3.
    const float S = std::sqrt(4.0f + 25.0f) + 1;
    EXPECT_NEAR(c.nearPlane, std::fmax(c.distance - 2 * S, 0.01f), 1e-4f);
    EXPECT_NEAR(c.farPlane, c.distance + 4 * S, 1e-3f);
}

TEST(Camera, ZoomRederivesClipPlanes) {
    Camera c = makeCamera(); // distance 50, near 10: implied radius 20
    // A factor of 0 leaves the distance alone but still rederives the planes: the radius is (50 −
    // 10) / 2 = 20, so far moves from 100 to 50 + 4 · 20 = 130.
    c.zoom(0);
    EXPECT_EQ(c.distance, 50);
    EXPECT_EQ(c.nearPlane, 10);
    EXPECT_EQ(c.farPlane, 130);

    // The radius of 20 is read before the distance changes. Near would be 25 − 40 = −15 and is
    // floored at 0.01, while far is 25 + 80 = 105.
    c.zoom(0.5f);
    EXPECT_EQ(c.distance, 25);
    EXPECT_EQ(c.nearPlane, 0.01f);
    EXPECT_EQ(c.farPlane, 105);

    Camera tiny = makeCamera();
    // The product would be 5e-8; the distance stops at 0.01, and far stays at least 0.02 beyond
    // near so that the depth range cannot collapse.
    tiny.zoom(1e-9f);
    EXPECT_EQ(tiny.distance, 0.01f);
    EXPECT_GE(tiny.farPlane, tiny.nearPlane + 0.02f);
}

TEST(Camera, PanMovesTheTargetInViewUnits) {
    Camera c = makeCamera();
    // Half the visible height at the target's distance, about 20.7. One pan unit moves the target
    // this far: a positive x takes it left, so the picture goes right, and a positive y takes it
    // up, so the picture goes down.
    const float s = 50 * tangent(45);
    c.pan(1, 0);
    expectNear(c.target, {-s, 0, 0});
    c.pan(0, 1);
    expectNear(c.target, {-s, s, 0});
}

TEST(Camera, DegenerateTurnsChangeNothing) {
    struct Case {
        float degrees;
        Vec3 axis;
    };
    // An axis of zero or nearly zero length has no direction to normalise, and an infinite or NaN
    // angle has no sine. Either would spread NaN through the orientation if it were applied.
    const Case cases[] = {{90, {0, 0, 0}}, {90, {0, 1e-7f, 0}}, {inf, {0, 1, 0}}, {nan, {0, 1, 0}}, {-inf, {1, 0, 0}}};
    for (const Case& k : cases) {
        Camera c = makeCamera();
        // Starting from a turned view means that a reset to the identity would also fail the test,
        // not just a wrong rotation.
        c.orbit(0.2f, 0.1f);
        const Camera before = c;
        c.turn(k.degrees, k.axis);
        EXPECT_EQ(c, before) << k.degrees;
    }
}

TEST(Camera, TurnSwingsTheEyeTheOtherWay) {
    // The structure turns +90° about y on screen, so the eye swings −90°: from +z to −x.
    Camera c = makeCamera();
    // The axis has length 2 on purpose: it has to be normalised first, or the turn would not come
    // out as exactly 90°.
    c.turn(90, {0, 2, 0});
    expectNear(c.eye(), {-50, 0, 0});
}

TEST(Camera, OrbitTurnsAboutTheCameraAxes) {
    Camera c = makeCamera();
    c.orbit(std::numbers::pi_v<float> / 2, 0); // yaw: eye swings to −x
    expectNear(c.eye(), {-50, 0, 0});
    expectNear(c.target, {0, 0, 0});
    // The pitch is about the camera's own right axis as it stands after the yaw, so the eye climbs
    // from −x to +y. About the world's x axis it would have stayed at −x.
    c.orbit(0, std::numbers::pi_v<float> / 2);
    expectNear(c.eye(), {0, 50, 0});
    // Successive rotations are multiplied together, so the quaternion must stay of unit length or
    // the view would scale.
    EXPECT_NEAR(c.orientation.length(), 1, 1e-6f);
}

TEST(Camera, AxisViewsAndNamedSides) {
    struct Along {
        std::string word;
        Vec3 eye, right, up;
    };
    // The eye ends 50 out on the positive side of the named axis, and the letter is accepted in
    // either case. Along y the usual up would coincide with the view direction, so −z takes its
    // place.
    const Along views[] = {
        {"z", {0, 0, 50}, {1, 0, 0}, {0, 1, 0}},
        {"x", {50, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"X", {50, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"y", {0, 50, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Along& k : views) {
        Camera c = makeCamera();
        // An arbitrary view first shows that the result is absolute and does not build on the
        // previous orientation.
        c.orbit(0.3f, 0.4f);
        c.lookAlong(k.word);
        expectNear(c.eye(), k.eye);
        expectNear(c.right(), k.right);
        expectNear(c.up(), k.up);
    }
    Camera unknown = makeCamera();
    unknown.lookAlong("w");
    EXPECT_EQ(unknown, makeCamera());

    struct Side {
        std::string word;
        Vec3 eye;
    };
    // These words are matched with their case, so "Left" counts as unknown just as "side" does,
    // and both leave the eye at its starting place on +z.
    const Side sides[] = {
        {"front", {0, 0, 50}}, {"back", {0, 0, -50}},  {"left", {-50, 0, 0}}, {"right", {50, 0, 0}},
        {"top", {0, -50, 0}},  {"bottom", {0, 50, 0}}, {"Left", {0, 0, 50}},  {"side", {0, 0, 50}},
    };
    for (const Side& k : sides) {
        Camera c = makeCamera();
        c.lookFrom(k.word);
        expectNear(c.eye(), k.eye);
    }
}

TEST(Camera, RotationAsATurnSentence) {
    // A start other than the identity shows that the turn is measured between the two orientations
    // and not from the default view.
    const Quat start = Quat::rotationDegrees(20, normalize(Vec3{1, 1, 0}));
    struct Case {
        const char* name;
        float degrees;
        Vec3 axis;
        std::optional<Camera::Turn> expected;
    };
    // Angles are rounded to a tenth, so 0.04 becomes 0 and yields no turn. A turn about a negative
    // axis is restated about the positive one: 30° about −y reads as 360 − 30 = 330° about y.
    // Whole turns drop out, so 390 reads as 30.
    const Case cases[] = {
        {"no change", 0, {0, 1, 0}, std::nullopt},
        {"below a tenth", 0.04f, {0, 1, 0}, std::nullopt},
        {"about -y", 30, {0, -1, 0}, Camera::Turn{330, {0, 1, 0}}},
        {"rounded to a tenth", 12.34f, {0, 1, 0}, Camera::Turn{12.3f, {0, 1, 0}}},
        {"about x", 45, {1, 0, 0}, Camera::Turn{45, {1, 0, 0}}},
        {"whole turns about y", 390, {0, 1, 0}, Camera::Turn{30, {0, 1, 0}}},
    };
    for (const Case& k : cases) {
        Camera c = makeCamera();
        c.orientation = start;
        c.turn(k.degrees, k.axis);
        const auto turn = Camera::rotation(start, c.orientation);
        // Must stop the test on a mismatch, since both optionals are dereferenced below once the
        // empty case has been skipped.
        ASSERT_EQ(turn.has_value(), k.expected.has_value()) << k.name;
        if (!turn) continue;
        EXPECT_FLOAT_EQ(turn->degrees, k.expected->degrees) << k.name;
        expectNear(turn->axis, k.expected->axis);
    }

    // An oblique turn keeps its axis, and replaying it reproduces the orientation.
    const Vec3 oblique = normalize(Vec3{1, 2, 3});
    Camera c = makeCamera();
    c.orientation = start;
    c.turn(37.5f, oblique);
    const auto turn = Camera::rotation(start, c.orientation);
    ASSERT_TRUE(turn);
    // 37.5 is already a whole number of tenths, so rounding loses nothing and the replay can be
    // held to a tenth of a degree.
    EXPECT_FLOAT_EQ(turn->degrees, 37.5f);
    expectNear(turn->axis, oblique);
    Camera replay = makeCamera();
    replay.orientation = start;
    replay.turn(turn->degrees, turn->axis);
    EXPECT_LT(Camera::deviation(replay.orientation, c.orientation), 0.1f);

    // A half turn reads as 180° about its axis either way round.
    for (const Vec3 axis : {Vec3{0, 0, 1}, Vec3{1, 0, 0}}) {
        Camera half = makeCamera();
        half.orientation = start;
        half.turn(180, axis);
        const auto halfTurn = Camera::rotation(start, half.orientation);
        ASSERT_TRUE(halfTurn);
        EXPECT_FLOAT_EQ(halfTurn->degrees, 180);
        // A half turn about an axis and about its opposite are the same rotation, so the sign of
        // the returned axis is left open.
        EXPECT_NEAR(std::fabs(dot(halfTurn->axis, axis)), 1, 1e-4f);
    }
}

TEST(Camera, AxisWordsAndPhrases) {
    struct Words {
        std::vector<std::string> words;
        std::optional<Vec3> axis;
    };
    // One word must be an axis letter in either case; otherwise exactly three words must all parse
    // as numbers. The numbers come back as given, not normalised.
    const Words words[] = {
        {{"X"}, Vec3{1, 0, 0}},
        {{"y"}, Vec3{0, 1, 0}},
        {{"z"}, Vec3{0, 0, 1}},
        {{"w"}, std::nullopt},
        {{"1", "-2", "0.5"}, Vec3{1, -2, 0.5f}},
        {{"1", "two", "3"}, std::nullopt},
        {{"1", "2"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Words& k : words) EXPECT_EQ(Camera::axis(k.words), k.axis) << k.words.size();

    struct Phrase {
        Vec3 axis;
        std::string text;
    };
    // A letter is used when the axis is within a small tolerance of a positive unit axis: being
    // off by 0.0004 passes, being off by 0.001 does not. A negative axis is spelled out with three
    // decimals, because "about y" would reverse the turn.
    const Phrase phrases[] = {
        {{1, 0, 0}, "about x"},
        {{0, 0.9999f, 0}, "about y"},
        {{0.0004f, 0, 1.0004f}, "about z"},
        {{0, -1, 0}, "about the axis 0.000 -1.000 0.000"},
        {normalize(Vec3{1, 2, 3}), "about the axis 0.267 0.535 0.802"},
        {{0, 0.999f, 0}, "about the axis 0.000 0.999 0.000"},
    };
    for (const Phrase& k : phrases) EXPECT_EQ(Camera::axisPhrase(k.axis), k.text);
}

TEST(Camera, DeviationIsTheLargestProbeAngle) {
    // Single precision leaves a few hundredths of a degree on the oblique probe.
    EXPECT_NEAR(Camera::deviation(Quat::identity(), Quat::identity()), 0, 0.05f);
    // A direction along z does not move under this turn, while one across it moves the full 10°.
    // Taking the largest angle is what makes the result read 10.
    EXPECT_NEAR(Camera::deviation(Quat::identity(), Quat::rotationDegrees(10, {0, 0, 1})), 10, 1e-3f);
    EXPECT_NEAR(Camera::deviation(Quat::identity(), Quat::rotationDegrees(90, {0, 1, 0})), 90, 1e-3f);
}

TEST(Camera, ProjectionMapsTheClipPlanesToDepthZeroAndOne) {
    for (const bool orthographic : {false, true}) {
        const Camera c = makeCamera(orthographic);
        const Mat4 p = c.projectionMatrix(1.5f, {0, 0});
        // View space looks down −z, so the planes at 10 and 100 lie at z = −10 and z = −100.
        const Vec4 nearPoint = p * Vec4{0, 0, -10, 1};
        const Vec4 farPoint = p * Vec4{0, 0, -100, 1};
        EXPECT_NEAR(nearPoint.z / nearPoint.w, 0, 1e-6f) << orthographic;
        EXPECT_NEAR(farPoint.z / farPoint.w, 1, 1e-6f) << orthographic;
    }
    // A collapsed depth range is floored, never a division by zero.
    Camera flat = makeCamera();
    flat.farPlane = flat.nearPlane;
    const Mat4 p = flat.projectionMatrix(1, {0, 0});
    // This entry is the depth scale, which has far − near in its divisor.
    EXPECT_TRUE(std::isfinite(p[2].z));
}

TEST(Camera, OffsetsMoveThePictureTheSameWayInBothProjections) {
    const Vec2 shift{0.2f, -0.1f};
    for (const bool orthographic : {false, true}) {
        Camera c = makeCamera(orthographic);
        const Vec3 point{3, -2, 5};
        const Vec4 before = transform(c.viewProjection(1), point);
        c.viewportShift = shift;
        const Vec4 after = transform(c.viewProjection(1), point);
        // The shift is in normalised device units and must come out the same after the divide by
        // w, whatever the point's depth. Added before the divide without allowing for w, it would
        // shrink with distance in perspective.
        EXPECT_NEAR(after.x / after.w - before.x / before.w, shift.x, 1e-5f) << orthographic;
        EXPECT_NEAR(after.y / after.w - before.y / before.w, shift.y, 1e-5f) << orthographic;

        // Jitter adds to the shift.
        const Vec4 jittered = transform(c.projectionMatrix(1, {0.01f, 0.02f}) * c.viewMatrix(), point);
        // 0.2 + 0.01 across and −0.1 + 0.02 up, both measured from the unshifted position.
        EXPECT_NEAR(jittered.x / jittered.w - before.x / before.w, 0.21f, 1e-5f) << orthographic;
        EXPECT_NEAR(jittered.y / jittered.w - before.y / before.w, -0.08f, 1e-5f) << orthographic;
    }
}

TEST(Camera, ScreenFractions) {
    const Camera perspective = makeCamera();
    EXPECT_EQ(perspective.screenFraction({0, 0, 0}, 1.5f), (Vec2{0.5f, 0.5f}));
    // The eye is at z = 50, so this point lies 30 behind it and has no place on a perspective
    // screen.
    EXPECT_FALSE(perspective.screenFraction({0, 0, 80}, 1.5f));
    const auto upperLeft = perspective.screenFraction({-5, 5, 0}, 1);
    ASSERT_TRUE(upperLeft);
    // Fractions count from the top left, so a point up and to the left falls below one half in
    // both.
    EXPECT_LT(upperLeft->x, 0.5f);
    EXPECT_LT(upperLeft->y, 0.5f);

    const Camera orthographic = makeCamera(true);
    // Parallel rays do not meet at an eye, so a point behind the camera still projects to a
    // position.
    EXPECT_TRUE(orthographic.screenFraction({0, 0, 80}, 1.5f));
    EXPECT_TRUE(orthographic.screenFraction({0, 0, 1e6f}, 1.5f));
}

TEST(Camera, PixelRaysLeaveTheEye) {
    Camera c = makeCamera();
    c.orbit(0.5f, 0.25f);
    // The middle of an even image lies between pixels; an odd one has a centre pixel.
    const Camera::Ray centre = c.ray(50, 50, 101, 101);
    expectNear(centre.origin, c.eye());
    expectNear(centre.direction, c.forward(), 1e-5f);
    // The top-left pixel's ray points up and left of the view direction.
    const Camera::Ray corner = c.ray(0, 0, 100, 50);
    EXPECT_LT(dot(corner.direction, c.right()), 0);
    EXPECT_GT(dot(corner.direction, c.up()), 0);
    // The corner's ray passes through that pixel's centre on screen.
    const auto fraction = c.screenFraction(corner.origin + corner.direction * 30, 2);
    ASSERT_TRUE(fraction);
    // Pixel (0, 0) has its centre half a pixel in: 0.5 / 100 = 0.005 across and 0.5 / 50 = 0.01
    // down. The aspect of 2 passed above has to match the 100 by 50 image.
    EXPECT_NEAR(fraction->x, 0.5f / 100, 1e-5f);
    EXPECT_NEAR(fraction->y, 0.5f / 50, 1e-5f);
    // An image of no size must not divide by zero and return a NaN direction.
    const Camera::Ray degenerate = c.ray(0, 0, 0, 0);
    EXPECT_TRUE(isFinite(degenerate.direction));
}

TEST(Camera, StillCopiesOnlyTighten) {
    const std::vector<Vec4> points{{-10, 0, 0, 1}, {10, 0, 0, 1}, {0, 2, 0, 1}};
    Camera live = makeCamera();
    live.viewportShift = {0.3f, 0.1f};
    const Camera still = live.asStill(points, 1, 0.05f);
    EXPECT_EQ(still.viewportShift, (Vec2{0, 0}));
    // The still may move closer to fit the spheres but never further back, and it keeps the live
    // target and orientation so that the picture shows the same view.
    EXPECT_LE(still.distance, live.distance);
    EXPECT_EQ(still.target, live.target);
    EXPECT_EQ(still.orientation, live.orientation);
    EXPECT_GE(still.farPlane, still.nearPlane + 0.02f);

    // With nothing to fit, the distance stays, but the viewport shift is still cleared.
    const Camera empty = live.asStill({}, 1, 0.05f);
    EXPECT_EQ(empty.distance, live.distance);
    EXPECT_EQ(empty.viewportShift, (Vec2{0, 0}));
}

TEST(Camera, PrincipalAxes) {
    // Long along (1, 1, 0), shorter along z, thin along (1, −1, 0).
    std::vector<Vec3> points;
    // 110 points reaching about 7.07 along the long axis, 2 along z and 0.14 along the thin one,
    // so the three spreads are well apart and their order is unambiguous.
    for (int i = -5; i <= 5; ++i)
        for (int j = -2; j <= 2; ++j)
            for (int k = -1; k <= 1; k += 2)
                points.push_back(Vec3{float(i), float(i), 0} + Vec3{0, 0, float(j)} +
                                 Vec3{0.1f * float(k), -0.1f * float(k), 0});
    Camera c = makeCamera();
    c.orient(points);
    // The longest spread goes across the screen, the second up it and the thinnest along the view.
    // A principal axis has no preferred sign, hence the absolute values.
    EXPECT_NEAR(std::fabs(dot(c.right(), normalize(Vec3{1, 1, 0}))), 1, 1e-4f);
    EXPECT_NEAR(std::fabs(c.up().z), 1, 1e-4f);
    EXPECT_NEAR(std::fabs(dot(c.forward(), normalize(Vec3{1, -1, 0}))), 1, 1e-4f);
    EXPECT_NEAR(c.orientation.length(), 1, 1e-5f);

    // With a fixed up, the up direction wins over the second axis.
    Camera fixed = makeCamera();
    fixed.orient(points, Vec3{1, -1, 0});
    // The caller's up has a definite sign, so it is compared directly; the long axis still runs
    // across the screen with either sign.
    expectNear(fixed.up(), normalize(Vec3{1, -1, 0}));
    EXPECT_NEAR(std::fabs(dot(fixed.right(), normalize(Vec3{1, 1, 0}))), 1, 1e-4f);

    // Too few points, or a zero up with too few points, change nothing.
    Camera few = makeCamera();
    few.orient({{0, 0, 0}, {1, 0, 0}});
    few.orient({{0, 0, 0}, {1, 0, 0}}, Vec3{0, 0, 0});
    EXPECT_EQ(few, makeCamera());
}

Structure threeAtoms() {
    // Carbon at the origin, oxygen at x = 10 and an atom without an element at y = 4. The
    // coordinate and element arrays run in parallel, one entry per atom.
    Structure s;
    s.atoms.x = std::vector<float>{0, 10, 0};
    s.atoms.y = std::vector<float>{0, 0, 4};
    s.atoms.z = std::vector<float>{0, 0, 0};
    s.atoms.elementZ = std::vector<std::uint8_t>{6, 8, 0};
    return s;
}

TEST(Camera, AtomsToSpheresAndFrames) {
    const Structure s = threeAtoms();
    // Indices outside 0 to 2 are dropped, and the spheres keep the order of the request, not that
    // of the atoms.
    const auto spheres = Camera::spheres({2, -1, 0, 3, 1}, s);
    ASSERT_EQ(spheres.size(), 3u);
    EXPECT_EQ(spheres[0], (Vec4{0, 4, 0, 1.7f})); // no element: 1.7
    EXPECT_EQ(spheres[1], (Vec4{0, 0, 0, 1.7f})); // carbon
    EXPECT_EQ(spheres[2], (Vec4{10, 0, 0, 1.52f}));

    Camera c = makeCamera();
    // When no index is valid, the result is empty and the camera stays as it was.
    EXPECT_FALSE(c.frame(std::vector<std::int64_t>{-1, 3}, s));
    EXPECT_EQ(c, makeCamera());
    const auto framed = c.frame(std::vector<std::int64_t>{0, 1, 2, 7}, s);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->centre, (Vec3{5, 2, 0}));
    // The atom centres span 10 by 4, so the half diagonal is sqrt(116) / 2 = 5.385, and a margin
    // of 4 makes 9.385. The default padding adds a tenth, giving a distance of about 24.92.
    EXPECT_NEAR(framed->radius, std::sqrt(116.0f) / 2 + 4, 1e-5f);
    EXPECT_EQ(c.target, (Vec3{5, 2, 0}));
    EXPECT_NEAR(c.distance, framed->radius * 1.1f / tangent(45), 1e-3f);

    const auto empty = Camera::boundingSphere({});
    // An empty list still yields a usable sphere, of radius 1 at the origin.
    EXPECT_EQ(empty.centre, (Vec3{0, 0, 0}));
    EXPECT_EQ(empty.radius, 1);
    const auto bound = Camera::boundingSphere({{0, 0, 0, 1}, {10, 0, 0, 3}});
    // The spheres cover x from −1 to 13, so the middle is 6 and the radius 7. The midpoint of the
    // two centres would be 5 and would leave the larger sphere sticking out.
    EXPECT_EQ(bound.centre, (Vec3{6, 0, 0}));
    EXPECT_EQ(bound.radius, 7);
}

} // namespace
} // namespace quib
