/*
 * Checks how render errors are worded and compared, how the GL device refuses work, and how
 * command buffers complete. The device tests share one GLDevice for the whole process, so a fault
 * hook set in one test stays on until it is cleared, which FaultScope does. The queue tests follow
 * a buffer from makeCommandBuffer through commit or a wait to its completion handlers and out of
 * the pending count. The capped-driver case needs a fresh process, so its parent test starts this
 * executable again and reads what the child prints.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GLTestSupport.hpp"
#include "QUIBRender/GL/CommandQueue.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/GL/RenderError.hpp"

namespace quib {
namespace {

TEST(GPUErrorTests, DescriptionsAndEquality) {
    struct Case {
        GPUError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {GPUError::allocationFailed(20000), "could not allocate 20000 bytes of page-aligned memory"},
        // 3.2 MB of positions against a 2 MiB limit: whole mebibytes, rounded down.
        {GPUError::bufferTooLarge(3'200'000, 2 * 1048576),
         "geometry needs 3 MB but this device's buffer limit is 2 MB"},
        {GPUError::noDevice("display: none"), "no OpenGL 4.5 device is available"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.c_str());
    }
    EXPECT_EQ(GPUError::allocationFailed(4), GPUError::allocationFailed(4));
    EXPECT_FALSE(GPUError::allocationFailed(4) == GPUError::allocationFailed(5));
    EXPECT_FALSE(GPUError::bufferTooLarge(1, 2) == GPUError::bufferTooLarge(1, 3));
    // Equality leaves out the detail of noDevice, and so does description(); a test that cares
    // about it has to ask failureDetail().
    EXPECT_EQ(GPUError::noDevice("a"), GPUError::noDevice("b"));
    EXPECT_EQ(GPUError::noDevice("display: none").failureDetail(), "display: none");
}

TEST(RenderErrorTests, Descriptions) {
    const std::vector<std::pair<RenderError, std::string>> cases = {
        {RenderError::shaderCompilation("RibbonShaders: 0:1: error"),
         "a GLSL shader did not compile:\nRibbonShaders: 0:1: error"},
        {RenderError::gpu("0x0505"), "the GPU reported an error: 0x0505"},
        {RenderError::noCommandQueue(), "could not create an OpenGL command queue"},
        {RenderError::missingShaderFunction("cylinder_fragment"), "the shader library has no cylinder_fragment"},
        {RenderError::noDepthState(), "could not create a depth-stencil state"},
        {RenderError::noSharedEvent(), "could not create an OpenGL fence sync for queue sync"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
}

TEST(GLDeviceTests, RequiresVersionFourFive) {
    struct Case {
        int major, minor;
        bool accepted;
    };
    // Major decides first and minor counts only within major 4: 5.0 passes although its minor is
    // below 5, and 4.4 fails.
    for (const Case& c : {Case{3, 3, false}, Case{4, 4, false}, Case{4, 5, true}, Case{4, 6, true}, Case{5, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        if (c.accepted) {
            EXPECT_NO_THROW(GLDevice::requireVersion(c.major, c.minor, "x"));
            continue;
        }
        try {
            // Both refused cases pass the same 3.3 text, so for 4.4 the detail can contain "4.4"
            // only if it is built from the two numbers.
            GLDevice::requireVersion(c.major, c.minor, "3.3 (Core Profile) Mesa");
            ADD_FAILURE() << "accepted";
        } catch (const GPUError& error) {
            EXPECT_EQ(error.kind(), GPUError::Kind::noDevice);
            EXPECT_NE(error.failureDetail().find(std::to_string(c.major) + "." + std::to_string(c.minor)),
                      std::string::npos)
                << error.failureDetail();
        }
    }
}

TEST(GLDeviceTests, HeadlessContextOnLlvmpipeWithZeroToOneDepth) {
    auto device = test::device();
    ASSERT_EQ(device, GLDevice::shared()) << "one device per process";
    const DeviceCaps& caps = device->caps();
    EXPECT_TRUE(caps.major > 4 || (caps.major == 4 && caps.minor >= 5)) << caps.version;
    EXPECT_TRUE(caps.isSoftware) << caps.renderer;
    EXPECT_GE(caps.maxBufferLength, 1 << 24);
    EXPECT_GT(caps.maxTextureSize, 196);
    EXPECT_TRUE(device->isCurrentThread());
    // GL starts with a lower-left origin and a -1 to 1 depth range, so these values show that the
    // device has changed the clip control. The upper-left origin is what puts the top row first in
    // read-backs.
    GLint origin = 0, depthMode = 0;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &depthMode);
    EXPECT_EQ(origin, GL_UPPER_LEFT);
    EXPECT_EQ(depthMode, GL_ZERO_TO_ONE);
}

// Restores the device's fault hooks however a test ends.
struct FaultScope {
    GLDevice& device;
    // Replaces the whole set of hooks, so a test may set several and still leave the shared device
    // without faults, even when an ASSERT returns early.
    ~FaultScope() { device.faults() = DeviceFaults{}; }
};

TEST(GLDeviceTests, RefusedResourcesAreWordedErrors) {
    auto device = test::device();
    FaultScope scope{*device};
    device->faults().refuseTexture = true;
    try {
        (void)device->makeTexture2D(GL_R32UI, 100, 50);
        ADD_FAILURE() << "texture made";
    } catch (const GPUError& error) {
        // R32UI takes 4 bytes a texel, and 100 x 50 x 4 = 20000: the error names the size asked
        // for.
        EXPECT_EQ(error, GPUError::allocationFailed(20000));
    }
    device->faults() = {};
    device->faults().refuseBuffer = true;
    EXPECT_THROW((void)device->makeBuffer(64), GPUError);
    device->faults() = {};
    device->faults().bufferLimit = 2 * 1048576;
    EXPECT_EQ(device->maxBufferLength(), 2 * 1048576);
    device->faults() = {};
    // A buffer asked for 0 bytes still exists, 1 byte long.
    GLBuffer tiny = device->makeBuffer(0);
    EXPECT_TRUE(tiny);
    EXPECT_EQ(tiny.length(), 1);
}

// One source serves both stages: the stage macro leaves in only that stage's function, so the
// fragment stage never meets gl_Position. There is no main and no #version line; makeProgram is
// given the names of the two entry functions.
constexpr const char* kTinySource = R"(
#ifdef QUIB_VERTEX_STAGE
void tiny_vertex() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#ifdef QUIB_FRAGMENT_STAGE
layout(location = 0) out vec4 colour;
void tiny_fragment() { colour = vec4(1.0); }
#endif
)";

TEST(GLDeviceTests, ProgramsNameWhatFailed) {
    auto device = test::device();
    FaultScope scope{*device};
    EXPECT_TRUE(device->makeProgram("Tiny", kTinySource, "tiny_vertex", "tiny_fragment"));
    try {
        (void)device->makeProgram("Tiny", kTinySource, "tiny_vertex", "other_fragment");
        ADD_FAILURE() << "missing function accepted";
    } catch (const RenderError& error) {
        EXPECT_EQ(error, RenderError::missingShaderFunction("other_fragment"));
    }
    // The function exists by name, so the lookup succeeds and the failure comes from the compiler:
    // an int does not convert to a vec4 in an assignment.
    const std::string broken =
        std::string(kTinySource) + "\n#ifdef QUIB_FRAGMENT_STAGE\nvoid broken_fragment() { colour = 1; }\n#endif\n";
    try {
        (void)device->makeProgram("Tiny", broken, "tiny_vertex", "broken_fragment");
        ADD_FAILURE() << "broken source compiled";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.kind(), RenderError::Kind::shaderCompilation);
        EXPECT_EQ(error.description().rfind("a GLSL shader did not compile:\nTiny: broken_fragment: ", 0), 0u)
            << error.description();
        EXPECT_GT(error.payload().size(), std::string("Tiny: broken_fragment: ").size()) << "the driver's log is kept";
    }
    // The same arguments built a program at the top of the test, so only the hook can make this
    // call throw.
    device->faults().refuseCompile = true;
    EXPECT_THROW((void)device->makeProgram("Tiny", kTinySource, "tiny_vertex", "tiny_fragment"), RenderError);
}

TEST(CommandQueueTests, CommitWaitAndHandlersInOrder) {
    auto device = test::device();
    CommandQueue queue(device);
    std::vector<int> seen;
    auto first = queue.makeCommandBuffer();
    first->addCompletedHandler([&](const CommandBuffer& b) {
        EXPECT_EQ(b.status(), CommandBuffer::Status::completed);
        seen.push_back(1);
    });
    glClearColor(0, 0, 0, 1);
    first->commit();
    auto second = queue.makeCommandBuffer();
    second->addCompletedHandler([&](const CommandBuffer&) { seen.push_back(2); });
    // The chain needs the fence that first's commit created, so it comes after that commit; a
    // buffer without one makes chain throw.
    queue.chain(*first);
    second->commit();
    EXPECT_EQ(queue.pending(), 2);
    second->waitUntilCompleted();
    // The queue still reports the earlier buffer first, and each handler runs once.
    while (queue.pending() > 0) queue.pollCompletions();
    first->waitUntilCompleted();
    // Waiting ran second's own handler at once, ahead of the earlier buffer's, which the polling
    // then ran. A handler run again by the poll or by the late wait on first would lengthen this
    // list.
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    EXPECT_EQ(first->status(), CommandBuffer::Status::completed);
    if (device->caps().timestampBits > 0) {
        ASSERT_TRUE(first->gpuStartTime() && first->gpuEndTime());
        EXPECT_LE(*first->gpuStartTime(), *first->gpuEndTime());
    }
}

TEST(CommandQueueTests, PollingRunsHandlersInCommitOrderAndRefusals) {
    auto device = test::device();
    FaultScope scope{*device};
    CommandQueue queue(device);
    std::vector<int> seen;
    for (int k = 0; k < 3; ++k) {
        auto buffer = queue.makeCommandBuffer();
        // k is captured by value because the handler runs after the loop has ended. The local
        // handle goes away each pass, so the queue itself has to keep a committed buffer until it
        // completes.
        buffer->addCompletedHandler([&seen, k](const CommandBuffer&) { seen.push_back(k); });
        buffer->commit();
    }
    // Finishes the GPU's work so that a single poll can report all three buffers; without it the
    // count would depend on timing.
    glFinish();
    EXPECT_EQ(queue.pollCompletions(), 3);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

    // Without timer queries a buffer still completes, with no times.
    device->faults().refuseTimer = true;
    auto untimed = queue.makeCommandBuffer();
    // No commit comes first: waiting on an uncommitted buffer has to bring it to completed all the
    // same.
    untimed->waitUntilCompleted();
    EXPECT_EQ(untimed->status(), CommandBuffer::Status::completed);
    EXPECT_FALSE(untimed->gpuStartTime());

    // A GL error raised while encoding completes the buffer as failed.
    auto failing = queue.makeCommandBuffer();
    // No GL capability has this value, so glEnable raises GL_INVALID_ENUM, which is the 0x0500
    // expected below.
    glEnable(0x7FFF);
    failing->waitUntilCompleted();
    EXPECT_EQ(failing->status(), CommandBuffer::Status::error);
    EXPECT_EQ(failing->error(), "0x0500");

    auto uncommitted = queue.makeCommandBuffer();
    try {
        queue.chain(*uncommitted);
        ADD_FAILURE() << "chained to a buffer without a fence";
    } catch (const RenderError& error) {
        EXPECT_EQ(error, RenderError::noSharedEvent());
    }
    // A buffer that was never committed is still held here, and the queue has to end up empty all
    // the same.
    queue.waitUntilIdle();
    EXPECT_EQ(queue.pending(), 0);
}

// A caller that only ever waits for its buffers never polls: what it waited
// for leaves the queue when it takes the next one, or the queue would keep
// every fence and timer query it ever made. A committed buffer not yet seen
// complete stays, and so does everything after it.
TEST(CommandQueueTests, BuffersWaitedForLeaveTheQueueWithoutAPoll) {
    auto device = test::device();
    CommandQueue queue(device);
    for (int k = 0; k < 20; ++k) {
        auto buffer = queue.makeCommandBuffer();
        buffer->waitUntilCompleted();
    }
    // Each makeCommandBuffer drops the finished buffer before it, so 19 have left and the
    // twentieth stays until the next call.
    EXPECT_EQ(queue.pending(), 1);
    auto unseen = queue.makeCommandBuffer();
    unseen->commit();
    auto waited = queue.makeCommandBuffer();
    waited->waitUntilCompleted();
    (void)queue.makeCommandBuffer();
    EXPECT_EQ(queue.pending(), 3) << "the unseen buffer, the one waited for behind it and the newest";
    int heard = 0;
    unseen->addCompletedHandler([&heard](const CommandBuffer&) { ++heard; });
    queue.waitUntilIdle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(queue.pending(), 0);
}

// Run in a child process whose driver is capped at 3.3.
TEST(GLDeviceChild, CappedDriverIsNoDevice) {
    // In an ordinary run the shared device may already exist on an uncapped driver, and the cap
    // has to be in the environment before GL starts, so the test means something only in a child
    // process.
    if (!test::isChild()) GTEST_SKIP() << "run by CappedDriverGivesNoDevice";
    try {
        (void)GLDevice::shared();
        ADD_FAILURE() << "a 3.3 driver gave a device";
    } catch (const GPUError& error) {
        EXPECT_EQ(error.kind(), GPUError::Kind::noDevice);
        std::printf("detail: %s\n", error.failureDetail().c_str());
    }
}

TEST(GLDeviceTests, CappedDriverGivesNoDevice) {
    const auto run = test::runChild("MESA_GL_VERSION_OVERRIDE=3.3", "GLDeviceChild.*");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // A skipped test, or a filter that matches nothing, also exits with 0, so the count of passed
    // tests shows that the child did its check.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("detail: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("3.3"), std::string::npos) << "the version found is named: " << run.output;
}

} // namespace
} // namespace quib
