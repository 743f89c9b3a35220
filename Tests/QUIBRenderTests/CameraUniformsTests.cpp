/*
 * Checks that one uniform block agrees in three places: the CPU struct, the GLSL text shared with
 * the shaders, and the linked program as the GL driver reports it. Two small builders feed the
 * value tests: one makes a rotated, shifted camera, the other turns a camera and a target size
 * into a block with the remaining arguments filled in. The layout tests compare offsets and sizes
 * and do not depend on any stored value; the value tests then check what the constructor writes
 * into the fields. Only the driver test asks for a GL device.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/Scene/CameraUniforms.hpp"

namespace quib {
namespace {

// The rotation and the viewport shift are not zero and the shift differs in x and y, so a dropped
// term or swapped component shows up in a comparison. The 5 and 90 are expected back as
// depthParams.x and y.
Camera shiftedCamera() {
    Camera c({1, 2, 3}, 40, Quat::rotationDegrees(30, normalize(Vec3{0, 1, 1})), 35, 5, 90, false);
    c.viewportShift = {0.25f, -0.5f};
    return c;
}

// The fixed 12 and 3 are what the tests look for in instancing.x and y. Jitter defaults to zero,
// so a test that leaves it out can compare with projectionMatrix(aspect, {0, 0}).
CameraUniforms block(const Camera& camera, int width, int height, Vec2 jitter = {0, 0},
                     Lighting lighting = Lighting::threePoint) {
    return CameraUniforms(camera, width, height, 12, 3, jitter, TierAAppearance(Material::glossy), lighting, true);
}

TEST(CameraUniforms, GLSLDeclarationHasTheCPULayout) {
    // std140 offsets of the declared members, read from the shared text: a
    // member added, dropped, retyped or moved in either declaration fails here.
    std::istringstream lines{std::string(CameraUniforms::glslBlock)};
    std::string line;
    std::vector<std::pair<std::string, std::size_t>> members;
    // A running sum gives the std140 offsets only because mat4 and vec4 both align to 16 bytes and
    // fill whole multiples of 16, so no padding arises between them.
    std::size_t offset = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string type, name;
        words >> type >> name;
        // Lines that begin with neither type, such as the layout line and the braces, add nothing
        // to the offset.
        if (type != "mat4" && type != "vec4") continue;
        ASSERT_FALSE(name.empty());
        // The second word still carries its semicolon, which is cut off here. The check above
        // keeps size() - 1 from wrapping round on an empty name.
        members.emplace_back(name.substr(0, name.size() - 1), offset);
        offset += type == "mat4" ? 64 : 16;
    }
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"viewProjection", offsetof(CameraUniforms, viewProjection)},
        {"view", offsetof(CameraUniforms, view)},
        {"projection", offsetof(CameraUniforms, projection)},
        {"eye", offsetof(CameraUniforms, eye)},
        {"viewport", offsetof(CameraUniforms, viewport)},
        {"depthParams", offsetof(CameraUniforms, depthParams)},
        {"instancing", offsetof(CameraUniforms, instancing)},
        {"material", offsetof(CameraUniforms, material)},
        {"lighting", offsetof(CameraUniforms, lighting)},
    };
    EXPECT_EQ(members, expected);
    EXPECT_EQ(offset, sizeof(CameraUniforms));
    // Three matrices of 64 bytes and six vectors of 16 bytes: 192 + 96 = 288.
    EXPECT_EQ(offset, 288u);
    EXPECT_NE(CameraUniforms::glslBlock.find(
                  "layout(std140, binding = " + std::to_string(CameraUniforms::bindingPoint) + ")"),
              std::string_view::npos);
}

// Links a small program around the shared block and reads its layout back through program
// interface queries. Nothing is drawn; the shader bodies matter only for the members they read.
TEST(CameraUniforms, DriverLaysTheBlockOutAsTheCPUDoes) {
    // Every member is read, so the driver reports each one as active.
    std::string source(CameraUniforms::glslBlock);
    source += R"(
#ifdef QUIB_VERTEX_STAGE
void block_vertex() {
    vec4 sum = camera.eye + camera.viewport + camera.depthParams + camera.instancing + camera.material + camera.lighting;
    gl_Position = camera.viewProjection * camera.view * camera.projection * sum;
}
#endif
#ifdef QUIB_FRAGMENT_STAGE
layout(location = 0) out vec4 colour;
void block_fragment() { colour = camera.lighting; }
#endif
)";
    const auto device = test::device();
    const GLProgram program = device->makeProgram("Camera block", source, "block_vertex", "block_fragment");
    ASSERT_TRUE(program);
    // The query takes the block's name, not the instance name camera used in the shader code. The
    // member names below are qualified by the block name for the same reason.
    const GLuint block = glGetProgramResourceIndex(program.name(), GL_UNIFORM_BLOCK, "CameraUniforms");
    ASSERT_NE(block, GL_INVALID_INDEX);
    const GLenum sizeProperty = GL_BUFFER_DATA_SIZE;
    GLint size = 0;
    glGetProgramResourceiv(program.name(), GL_UNIFORM_BLOCK, block, 1, &sizeProperty, 1, nullptr, &size);
    EXPECT_EQ(size, GLint(sizeof(CameraUniforms)));
    const GLenum bindingProperty = GL_BUFFER_BINDING;
    // No binding can be -1, so a query that writes nothing does not pass as a match.
    GLint binding = -1;
    glGetProgramResourceiv(program.name(), GL_UNIFORM_BLOCK, block, 1, &bindingProperty, 1, nullptr, &binding);
    EXPECT_EQ(binding, CameraUniforms::bindingPoint);

    const std::pair<const char*, std::size_t> members[] = {
        {"CameraUniforms.viewProjection", offsetof(CameraUniforms, viewProjection)},
        {"CameraUniforms.view", offsetof(CameraUniforms, view)},
        {"CameraUniforms.projection", offsetof(CameraUniforms, projection)},
        {"CameraUniforms.eye", offsetof(CameraUniforms, eye)},
        {"CameraUniforms.viewport", offsetof(CameraUniforms, viewport)},
        {"CameraUniforms.depthParams", offsetof(CameraUniforms, depthParams)},
        {"CameraUniforms.instancing", offsetof(CameraUniforms, instancing)},
        {"CameraUniforms.material", offsetof(CameraUniforms, material)},
        {"CameraUniforms.lighting", offsetof(CameraUniforms, lighting)},
    };
    for (const auto& [name, offset] : members) {
        const GLuint index = glGetProgramResourceIndex(program.name(), GL_UNIFORM, name);
        ASSERT_NE(index, GL_INVALID_INDEX) << name;
        const GLenum properties[] = {GL_OFFSET, GL_MATRIX_STRIDE, GL_IS_ROW_MAJOR};
        GLint values[3] = {-1, -1, -1};
        glGetProgramResourceiv(program.name(), GL_UNIFORM, index, 3, properties, 3, nullptr, values);
        EXPECT_EQ(values[0], GLint(offset)) << name;
        EXPECT_EQ(values[2], 0) << name; // column-major, as the CPU stores matrices
        // Vectors report a matrix stride of 0, so this holds for the matrices alone: 16 bytes from
        // one column to the next, four floats without a gap.
        if (values[1] > 0) {
            EXPECT_EQ(values[1], 16) << name;
        }
    }
    EXPECT_EQ(device->takeErrors(), "");
}

TEST(CameraUniforms, FillsEveryField) {
    const Camera camera = shiftedCamera();
    // 200 by 100 gives the aspect 2 used below. The jitter is not zero, so its way into the
    // projection is checked as well.
    const CameraUniforms u = block(camera, 200, 100, {0.01f, 0.02f});
    EXPECT_EQ(u.projection, camera.projectionMatrix(2, {0.01f, 0.02f}));
    EXPECT_EQ(u.view, camera.viewMatrix());
    EXPECT_EQ(u.viewProjection, u.projection * u.view);
    const Vec3 eye = camera.eye();
    EXPECT_EQ(u.eye, (Vec4{eye.x, eye.y, eye.z, 1}));
    EXPECT_EQ(u.viewport, (Vec4{200, 100, 1 / 200.0f, 1 / 100.0f}));
    EXPECT_EQ(u.depthParams, (Vec4{5, 90, 0, 0}));
    EXPECT_EQ(u.instancing, (Vec4{12, 3, 0, 0}));
    const TierAAppearance glossy(Material::glossy);
    EXPECT_EQ(u.material,
              (Vec4{glossy.specularExponent(), glossy.specularStrength(), glossy.posterise() ? 1.0f : 0.0f, 1}));

    Camera orthographic = camera;
    orthographic.isOrthographic = true;
    // The z component is the projection flag: 0 for the perspective camera above, 1 once
    // isOrthographic is set.
    EXPECT_EQ(block(orthographic, 200, 100).depthParams.z, 1);
}

TEST(CameraUniforms, SmallTargetsNeverDivideByZero) {
    const Camera camera = shiftedCamera();
    struct Case {
        int width, height;
        float aspect;
        Vec4 viewport;
    };
    // A size of 0 counts as 1 where it would be a divisor but is stored unchanged: 64 x 0 gives
    // aspect 64 / 1 and a viewport of {64, 0, 1/64, 1}, while 0 x 64 gives aspect 0 / 64 = 0.
    const Case cases[] = {
        {64, 0, 64, {64, 0, 1 / 64.0f, 1}},
        {64, 1, 64, {64, 1, 1 / 64.0f, 1}},
        {1, 64, 1 / 64.0f, {1, 64, 1, 1 / 64.0f}},
        {0, 64, 0, {0, 64, 1, 1 / 64.0f}},
    };
    for (const Case& k : cases) {
        const CameraUniforms u = block(camera, k.width, k.height);
        EXPECT_EQ(u.viewport, k.viewport) << k.width << "x" << k.height;
        EXPECT_EQ(u.projection, camera.projectionMatrix(k.aspect, {0, 0})) << k.width << "x" << k.height;
    }
}

TEST(CameraUniforms, LightingPresets) {
    struct Case {
        Lighting preset;
        Vec4 factors;
    };
    const Case cases[] = {
        {Lighting::threePoint, {1.0f, 0.45f, 0.3f, 0.25f}},
        {Lighting::flat, {0.6f, 0.6f, 0, 0.5f}},
        {Lighting::rim, {0.5f, 0.2f, 1.0f, 0.2f}},
        {Lighting::dramatic, {1.2f, 0.08f, 0.5f, 0.05f}},
        {Lighting::ambientOnly, {0, 0, 0, 1}},
    };
    // A preset added to Lighting stops the test here until it has a row in the table.
    ASSERT_EQ(std::size(cases), std::size_t(Lighting::caseCount));
    for (const Case& k : cases)
        EXPECT_EQ(block(shiftedCamera(), 8, 8, {0, 0}, k.preset).lighting, k.factors) << k.preset.rawValue();
}

TEST(CameraUniforms, ShiftReachesTheProjectionWithoutJitter) {
    Camera unshifted = shiftedCamera();
    unshifted.viewportShift = {0, 0};
    const CameraUniforms shifted = block(shiftedCamera(), 100, 100);
    const CameraUniforms plain = block(unshifted, 100, 100);
    EXPECT_NE(shifted.projection, plain.projection);
    EXPECT_NE(shifted.viewProjection, plain.viewProjection);
    // The shift must act on the projection alone; the view matrix stays equal, so the camera
    // itself has not moved.
    EXPECT_EQ(shifted.view, plain.view);
}

TEST(CameraUniforms, BytesAreTheFieldsInOrder) {
    const CameraUniforms u = block(shiftedCamera(), 30, 20);
    float words[72];
    // 72 floats are 288 bytes; if the struct changes size, this stops the build before the copy
    // can read too much or too little.
    static_assert(sizeof(words) == sizeof(CameraUniforms));
    std::memcpy(words, &u, sizeof(words));
    EXPECT_EQ(words[0], u.viewProjection[0].x);
    // A matrix takes 16 words, column by column: view begins at word 16, and y of its column 3
    // lies 3 * 4 + 1 = 13 words further on.
    EXPECT_EQ(words[16 + 13], u.view[3].y);
    EXPECT_EQ(words[48], u.eye.x);
    EXPECT_EQ(words[52], 30.0f);
    // From word 48 the vectors follow in fours: eye at 48, viewport at 52, depthParams at 56,
    // instancing at 60. Word 61 is therefore instancing.y, the 3 passed by block().
    EXPECT_EQ(words[61], 3.0f);
    EXPECT_EQ(words[71], u.lighting.w);
}

} // namespace
} // namespace quib
