/*
 * Checks boundaryChoice, which picks the heavier of the colours meeting inside a triangle and
 * works out how much of a pixel it gets. One table of hand-worked cases drives both tests. The
 * first calls the C++ function; the second compiles the GLSL text of the same function into a
 * compute shader, runs the table through it and compares the results with the table and with the
 * C++ answers.
 */
#include "QUIBRender/Geometry/BoundaryChoice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLTestSupport.hpp"

namespace quib {
namespace {

// Weights of corners with the same slot are added up before colours are compared, and `first` and
// `second` are corner indices, not slots. In "pair heavier" the pair weighs 0.6 against 0.4, a
// lead of 0.2. That lead changes by 0.3 - (-0.3) = 0.6 per pixel in x, which is `inward`, so the
// share is 0.5 + 0.2 / 0.6 = 0.833. A tie gives 0.5. With a zero gradient the share is 1 when one
// colour leads and 0.5 when they tie.
struct Case {
    const char* name;
    std::array<std::uint32_t, 3> slot;
    Vec3 w, dx, dy;
    bool soft;
    std::uint32_t first, second;
    float share;
    Vec2 inward;
};

// Shares and directions worked out by hand.
const Case cases[] = {
    {"one colour", {1, 1, 1}, {0.2f, 0.3f, 0.5f}, {0.1f, 0, -0.1f}, {0, 0.1f, -0.1f}, true, 0, 0, 1, {0, 0}},
    {"two colours, pair heavier",
     {1, 1, 2},
     {0.3f, 0.3f, 0.4f},
     {0.5f, -0.2f, -0.3f},
     {0, 0, 0},
     true,
     0,
     2,
     0.5f + 0.2f / 0.6f,
     {0.6f, 0}},
    {"two colours, hard", {1, 1, 2}, {0.3f, 0.3f, 0.4f}, {0.5f, -0.2f, -0.3f}, {0, 0, 0}, false, 0, 2, 1, {0, 0}},
    {"two colours split around one",
     {2, 1, 2},
     {0.3f, 0.4f, 0.3f},
     {0, 0, 0},
     {0.4f, -0.6f, 0.2f},
     true,
     0,
     1,
     0.5f + 0.2f / 1.2f,
     {0, 1.2f}},
    {"tie between colours", {1, 2, 2}, {0.5f, 0.25f, 0.25f}, {0.1f, 0, -0.1f}, {0, 0, 0}, true, 0, 1, 0.5f, {0.2f, 0}},
    {"three colours",
     {1, 2, 3},
     {0.2f, 0.5f, 0.3f},
     {0, -0.3f, 0.3f},
     {0.2f, 0.2f, -0.4f},
     true,
     1,
     2,
     0.5f + 0.2f / std::sqrt(0.36f + 0.36f),
     {-0.6f, 0.6f}},
    {"three colours, all tied",
     {1, 2, 3},
     {1.0f / 3, 1.0f / 3, 1.0f / 3},
     {0, 0, 0},
     {0, 0, 0},
     true,
     0,
     1,
     0.5f,
     {0, 0}},
    {"zero gradient", {4, 4, 9}, {0.4f, 0.4f, 0.2f}, {0, 0, 0}, {0, 0, 0}, true, 0, 2, 1, {0, 0}},
};

// The picks must match exactly, while the share and direction may be off by a rounding error. Both
// the C++ and the shader results go through here.
void expectCase(const Case& c, const BoundaryChoice& got) {
    EXPECT_EQ(got.first, c.first);
    EXPECT_EQ(got.second, c.second);
    EXPECT_NEAR(got.share, c.share, 1e-6f);
    EXPECT_NEAR(got.inward.x, c.inward.x, 1e-6f);
    EXPECT_NEAR(got.inward.y, c.inward.y, 1e-6f);
}

TEST(BoundaryChoice, ChoosesTheHeavierColourAndItsShare) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectCase(c, boundaryChoice(c.slot, c.w, c.dx, c.dy, c.soft));
    }
}

// Builds a compute program that the caller must delete. A compile error is recorded with its log
// as a test failure and does not stop the function. The shader object can be deleted right after
// linking because GL keeps it for as long as it is attached to the program.
GLuint compute(const std::string& source) {
    const GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    return program;
}

TEST(BoundaryChoice, TheShaderTextChoosesAsTheCPUDoes) {
    auto device = test::device();
    // GLSL wants #version before anything else, so it goes in front of the shared text, which
    // therefore can't carry one of its own.
    const std::string source = "#version 450\n" + std::string(boundaryChoiceSource) + R"GLSL(
struct Case { uvec4 slot; vec4 w; vec4 dx; vec4 dy; uvec4 soft; };
struct Result { uvec4 pick; vec4 values; };
layout(std430, binding = 0) readonly buffer Cases { Case cases[]; };
layout(std430, binding = 1) writeonly buffer Results { Result results[]; };
layout(local_size_x = 1) in;
void main() {
    Case c = cases[gl_GlobalInvocationID.x];
    BoundaryChoice b = boundaryChoice(c.slot.xyz, c.w.xyz, c.dx.xyz, c.dy.xyz, c.soft.x != 0u);
    results[gl_GlobalInvocationID.x] = Result(uvec4(b.first, b.second, 0u, 0u), vec4(b.share, b.inward, 0.0));
}
)GLSL";
    // Four-element arrays match the 16-byte vectors of the shader's std430 blocks, so an Input is
    // 80 bytes and an Output 32 on both sides. The fourth values are padding. A change to either
    // struct has to be made in the GLSL text too.
    struct Input {
        std::uint32_t slot[4];
        float w[4], dx[4], dy[4];
        std::uint32_t soft[4];
    };
    struct Output {
        std::uint32_t pick[4];
        float values[4];
    };
    std::vector<Input> inputs;
    for (const Case& c : cases)
        inputs.push_back({{c.slot[0], c.slot[1], c.slot[2], 0},
                          {c.w.x, c.w.y, c.w.z, 0},
                          {c.dx.x, c.dx.y, c.dx.z, 0},
                          {c.dy.x, c.dy.y, c.dy.z, 0},
                          {c.soft ? 1u : 0u, 0, 0, 0}});
    const GLBuffer in = device->makeBuffer(std::int64_t(inputs.size() * sizeof(Input)), inputs.data());
    const GLBuffer out = device->makeBuffer(std::int64_t(inputs.size() * sizeof(Output)));
    const GLuint program = compute(source);
    glUseProgram(program);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, in.name());
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, out.name());
    // One work group per case with a local size of 1, so gl_GlobalInvocationID.x is the index into
    // the table.
    glDispatchCompute(GLuint(inputs.size()), 1, 1);
    // Makes the shader's writes visible to buffer reads through the API, so it has to stand
    // between the dispatch and the read.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<Output> outputs(inputs.size());
    out.read(0, outputs.data(), std::int64_t(outputs.size() * sizeof(Output)));
    glUseProgram(0);
    glDeleteProgram(program);
    EXPECT_EQ(device->takeErrors(), "");

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Case& c = cases[i];
        const BoundaryChoice gpu{
            outputs[i].pick[0], outputs[i].pick[1], outputs[i].values[0], {outputs[i].values[1], outputs[i].values[2]}};
        expectCase(c, gpu);
        // Two results can each lie within 1e-6 of the table and still be 2e-6 apart, so the shader
        // is also held directly against the C++ function.
        const BoundaryChoice cpu = boundaryChoice(c.slot, c.w, c.dx, c.dy, c.soft);
        EXPECT_EQ(gpu.first, cpu.first);
        EXPECT_EQ(gpu.second, cpu.second);
        EXPECT_NEAR(gpu.share, cpu.share, 1e-6f);
        EXPECT_NEAR(gpu.inward.x, cpu.inward.x, 1e-6f);
        EXPECT_NEAR(gpu.inward.y, cpu.inward.y, 1e-6f);
    }
}

} // namespace
} // namespace quib
