/*
 * Runs view statements against a Camera and checks both the camera left behind and the lines
 * reported. The run() helper parses the lines, hands them to ViewStatements::apply as one batch
 * and returns its report, while the camera is changed in place. A callback stands in for the
 * structure and decides whether the subject of a "look at" selects anything.
 */
#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Scene/ViewStatements.hpp"

namespace quib {
namespace {

// The target lies off the origin and the orientation is the identity, so a pan, a turn or a
// reframing shows up as a difference.
Camera startingCamera() { return Camera({1, 2, 3}, 10, Quat::identity(), 30, 1, 100, false); }

// Lines that do not parse are left out, as a script's reader leaves them.
std::vector<std::string> run(const std::vector<std::string>& lines, Camera& camera, bool subjectSelects = true) {
    std::vector<Statement> statements;
    for (const std::string& line : lines)
        if (auto statement = Canon::tryParse(line)) statements.push_back(std::move(*statement));
    return ViewStatements::apply(statements, camera, 1.0f, 0.0f, Camera::Fit::sphereAboutPivot,
                                 [&](const ObjectPhrase&) -> std::optional<std::vector<Vec4>> {
                                     // No value means that the phrase selects nothing, which is
                                     // reported instead of framed.
                                     if (!subjectSelects) return std::nullopt;
                                     // Two points 4 apart on the x axis. Their midpoint (2, 0, 0)
                                     // is away from the starting target (1, 2, 3), so framing them
                                     // has to move the target.
                                     return std::vector<Vec4>{{0, 0, 0, 1.5f}, {4, 0, 0, 1.5f}};
                                 });
}

TEST(ViewStatementsTests, ASavedViewRestoresTheCameraWhole) {
    Camera camera = startingCamera();
    const Camera before = camera;
    const auto report = run({"save the view as A", "turn 90 degrees about y", "use the A view"}, camera);
    EXPECT_EQ(camera, before);
    // Stops the test here if a line is missing, since the checks below index the report.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "save the view as A");
    EXPECT_TRUE(report[1].starts_with("turn 90.0° ")) << report[1];
    EXPECT_EQ(report[2], "use the A view");
}

TEST(ViewStatementsTests, StatementsThatDoNotApplyLeaveTheCamera) {
    struct Case {
        std::string line;
        std::vector<std::string> report;
    };
    // Only the missing view is worth a message. A turn without an axis, a pan with two numbers, a
    // zoom that is not positive and a save of something other than the view all pass without a
    // report.
    const std::vector<Case> cases = {
        {"use the B view", {"no view called B has been saved"}},
        {"turn 90 degrees", {}},
        {"pan the view to 1 2", {}},
        {"zoom the view to 0", {}},
        {"zoom the view to -5", {}},
        {"save the session as A", {}},
        {"this is not a statement", {}},
    };
    for (const Case& c : cases) {
        Camera camera = startingCamera();
        EXPECT_EQ(run({c.line}, camera), c.report) << c.line;
        EXPECT_EQ(camera, startingCamera()) << c.line;
    }
    Camera camera = startingCamera();
    // The sentence is valid but its subject is empty, so it is reported and the camera stays put.
    EXPECT_EQ(run({"look at the ligand"}, camera, false),
              std::vector<std::string>{"look at the ligand selects nothing"});
    EXPECT_EQ(camera, startingCamera());
}

TEST(ViewStatementsTests, PanZoomAndLookChangeWhatTheySay) {
    Camera camera = startingCamera();
    EXPECT_EQ(run({"pan the view to 4 5 6"}, camera), std::vector<std::string>{"pan to 4 5 6"});
    EXPECT_EQ(camera.target, (Vec3{4, 5, 6}));
    // A pan moves the target alone, so distance and orientation must come through unchanged.
    EXPECT_EQ(camera.distance, 10);
    EXPECT_EQ(camera.orientation, startingCamera().orientation);

    EXPECT_EQ(run({"zoom the view to 40"}, camera), std::vector<std::string>{"zoom to 40 Å"});
    EXPECT_FLOAT_EQ(camera.distance, 40);

    // Each look starts from a fresh camera, so the pan and zoom above cannot account for the
    // change.
    Camera along = startingCamera();
    EXPECT_EQ(run({"look along x"}, along), std::vector<std::string>{"look along the x axis"});
    EXPECT_NE(along.orientation, startingCamera().orientation);

    Camera framed = startingCamera();
    EXPECT_EQ(run({"look at the ligand"}, framed), std::vector<std::string>{"look at the ligand"});
    EXPECT_NE(framed.target, startingCamera().target);
}

TEST(ViewStatementsTests, SavingTwiceKeepsTheLaterCamera) {
    Camera camera = startingCamera();
    // The distance runs 10, 30 (saved over the first A), 50, then back to 30. A result of 10 would
    // mean that the first save was kept, and 50 that the view was not restored.
    run({"save the view as A", "zoom the view to 30", "save the view as A", "zoom the view to 50", "use the A view"},
        camera);
    EXPECT_FLOAT_EQ(camera.distance, 30);
}

TEST(ViewStatementsTests, ViewNamesAndCameraStatements) {
    struct Case {
        std::string line;
        std::optional<std::string> viewName;
        bool camera;
    };
    // A view name may hold several words, and a turn is a camera statement without a view name.
    const std::vector<Case> cases = {
        {"use the front view", "front", true},
        {"use the side on view", "side on", true},
        {"turn 30 degrees about x", std::nullopt, true},
        {"show the protein", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const Statement s = Canon::parse(c.line);
        EXPECT_EQ(ViewStatements::viewName(s), c.viewName) << c.line;
        EXPECT_EQ(ViewStatements::isCameraStatement(s), c.camera) << c.line;
    }
    EXPECT_EQ(ViewStatements::savedName(Canon::parse("save the view as A")), "A");
    EXPECT_EQ(ViewStatements::savedName(Canon::parse("save the session as A")), std::nullopt);
}

} // namespace
} // namespace quib
