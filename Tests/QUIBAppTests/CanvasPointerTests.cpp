/*
 * Checks the pointer logic of the canvas without a window: when a resting pointer is reported,
 * what a rest says about the residue under it, when a pinch starts to count, and how high the
 * title strip is. Time comes from a manual clock that the tests advance through a queued
 * scheduler, so no test really waits. The hover test passes its own pick function and collects the
 * preview and the pointed text that come back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Canvas/CanvasPointer.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBData/Files/StructureFile.hpp"

namespace quib {
namespace {

using Pixel = PointerRest::Pixel;

// The members are destroyed in reverse order, so rest goes first, while the reports its callback
// writes to still exist.
struct RestingPointer : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QueuedScheduler> scheduler = std::make_shared<QueuedScheduler>(clock);
    std::vector<std::optional<Pixel>> reports;
    std::unique_ptr<PointerRest> rest;

    void SetUp() override {
        // The clock and scheduler are installed before PointerRest is made, so its waits run on
        // the manual time.
        MainActor::use(clock, scheduler);
        rest = std::make_unique<PointerRest>([this](std::optional<Pixel> pixel) { reports.push_back(pixel); });
    }
};

TEST_F(RestingPointer, ReportsThePixelOnce0Point15SecondsAfterTheLastMove) {
    rest->moved({10, 20});
    scheduler->advance(0.1);
    rest->moved({12, 24});
    scheduler->advance(0.1);
    EXPECT_TRUE(reports.empty()) << "0.2 s since the first move, only 0.1 s since the last";
    // Brings the time since the last move to 0.1 + 0.05 = 0.15 s. The second move restarted the
    // wait, and its pixel is the one reported.
    scheduler->advance(0.05);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (Pixel{12, 24}));
    scheduler->advance(1);
    EXPECT_EQ(reports.size(), 1u) << "a pointer that keeps resting is reported once";

    // Leaving reports none at once and drops the wait; a press drops it silently.
    rest->moved({5, 5});
    // Reports an empty pixel without the clock moving, whereas cancel below adds no report even
    // after a full second.
    rest->left();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], std::nullopt);
    rest->moved({6, 6});
    rest->cancel();
    scheduler->advance(1);
    EXPECT_EQ(reports.size(), 2u);

    // A canvas that goes takes its wait with it.
    rest->moved({7, 7});
    rest.reset();
    scheduler->advance(1);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(CanvasHoverTests, TheRestingPointerNamesTheResidueUnderItOrSaysWhyNot) {
    const InteractionTest::Recording recording;
    const Structure crambin = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif");
    // Atom indices start at 0, so lastAtom + 1 in the cases is the first index outside the
    // structure.
    const int lastAtom = int(crambin.atomCount()) - 1;
    const std::int64_t lastResidue = crambin.atoms.residueIndex[std::size_t(lastAtom)];
    struct Case {
        const char* name;
        std::optional<Pixel> pixel;
        bool withStructure;
        std::optional<int> picked;
        std::optional<std::string> why;
        bool found;
        std::optional<std::string> label;
        std::optional<std::string> phrase;
    };
    // The rows go from the earliest reason to stop to a full answer. The first two carry a pick of
    // atom 0, which would name a residue if the missing pixel or structure were ignored. An index
    // beyond the structure finds nothing, yet gives no reason.
    const std::vector<Case> cases{
        {"left", std::nullopt, true, 0, "the pointer left the canvas", false, {}, {}},
        {"no structure", Pixel{3, 4}, false, 0, "no structure in this view", false, {}, {}},
        {"background", Pixel{3, 4}, true, std::nullopt, "the frame's id buffer says nothing is there", false, {}, {}},
        {"an atom beyond the structure", Pixel{3, 4}, true, lastAtom + 1, std::nullopt, false, {}, {}},
        {"the first atom", Pixel{3, 4}, true, 0, std::nullopt, true, "T1 of chain A", "residue 1 of chain A"},
        {"the last atom", Pixel{9, 9}, true, lastAtom, std::nullopt, true,
         CanvasWorkspace::pointed(lastResidue, crambin)->label, "residue 46 of chain A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are shared by the whole program, so the checks compare against their values
        // from before the call.
        const std::int64_t rests = InteractionTest::pointerRests, found = InteractionTest::pointerFoundAtoms;
        std::vector<std::pair<int, int>> asked;
        std::vector<std::optional<std::string>> previews;
        std::vector<std::optional<PointedText>> pointed;
        CanvasHover::rested(
            c.pixel, c.withStructure ? &crambin : nullptr,
            [&](int x, int y, int tolerance) {
                EXPECT_EQ(tolerance, 4);
                asked.emplace_back(x, y);
                return c.picked;
            },
            [&](const std::optional<std::string>& phrase) { previews.push_back(phrase); },
            [&](const std::optional<PointedText>& text) { pointed.push_back(text); });
        EXPECT_EQ(InteractionTest::pointerRests, rests + 1);
        EXPECT_EQ(InteractionTest::pointerWhyNot, c.why);
        EXPECT_EQ(InteractionTest::pointerFoundAtoms, found + (c.found ? 1 : 0));
        EXPECT_EQ(InteractionTest::pointerLastPixel.has_value(), c.pixel.has_value());
        if (c.pixel) {
            // Holds for the row without a structure too: the pick is asked exactly once whenever
            // there is a pixel.
            EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{c.pixel->x, c.pixel->y}}));
        }
        // Both callbacks must run once even when nothing is found, since an empty value is what
        // clears the earlier label and preview.
        ASSERT_EQ(pointed.size(), 1u);
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(pointed[0] ? std::optional(pointed[0]->label) : std::nullopt, c.label);
        EXPECT_EQ(previews[0], c.phrase) << "no phrase clears the preview to the scene's selection";
    }
    // Residue indices run from 0 to residueCount() - 1; the count itself and -1 both give no text.
    EXPECT_EQ(CanvasWorkspace::pointed(crambin.residueCount(), crambin), std::nullopt);
    EXPECT_EQ(CanvasWorkspace::pointed(-1, crambin), std::nullopt);
}

TEST(PinchTrackerTests, APinchCountsOnceItHasMovedAHundredthAndEndsOnlyWhenItCounted) {
    PinchTracker pinch;
    pinch.begin();
    // Steps multiply. Two of 0.004 reach 1.004 * 1.004 = 1.008, still within a hundredth of 1; the
    // third reaches 1.012 and counts.
    EXPECT_EQ(pinch.step(0.004), std::nullopt);
    EXPECT_EQ(pinch.step(0.004), std::nullopt);
    const std::optional<double> counted = pinch.step(0.004);
    ASSERT_TRUE(counted);
    EXPECT_NEAR(*counted, 1.004 * 1.004 * 1.004, 1e-12);
    // Once counted, every step reports the whole magnification since the start.
    const std::optional<double> back = pinch.step(-0.001);
    ASSERT_TRUE(back);
    EXPECT_NEAR(*back, *counted * 0.999, 1e-12);
    EXPECT_TRUE(pinch.end());

    pinch.begin();
    EXPECT_EQ(pinch.step(0.005), std::nullopt);
    // The factor would be 1 - 1.5 = -0.5, which is no valid scale.
    EXPECT_EQ(pinch.step(-1.5), std::nullopt) << "a step to no scale at all is dropped";
    EXPECT_FALSE(pinch.end()) << "a pinch that never counted sends nothing at its end";
    // The next pinch starts again from 1.
    pinch.begin();
    // Shows that begin clears the old product: carried over, 1.005 * 1.006 = 1.011 would already
    // count.
    EXPECT_EQ(pinch.step(0.006), std::nullopt);
}

TEST(TitleStripTests, OnlyContentRunningUnderTheTitleBarHasAStrip) {
    using W = TitleStrip::Window;
    // The strip is the first height minus the second, 928 - 900 = 28, provided the flag is set. No
    // window gives 0, and so does 880 against 900, where the difference would be negative.
    const std::vector<std::pair<std::optional<W>, double>> cases{
        {std::nullopt, 0},      {W{928, 900, false}, 0}, {W{928, 900, true}, 28},
        {W{900, 900, true}, 0}, {W{880, 900, true}, 0},
    };
    for (const auto& [window, height] : cases) EXPECT_EQ(TitleStrip::height(window), height);
}

TEST(TitleStripTests, TheKeyWindowCountsEvenHiddenAndOnlyTheFallbackMustBeVisible) {
    using W = TitleStrip::Window;
    // The three windows give strips of 28, 40 and 50, so the height alone tells which one was
    // chosen.
    const W key{928, 900, true}, hidden{940, 900, true}, shown{950, 900, true};
    EXPECT_EQ(TitleStrip::height(TitleStrip::choose(std::nullopt, {})), 0) << "no window at all";
    EXPECT_EQ(TitleStrip::height(TitleStrip::choose(std::nullopt, {{hidden, false}})), 0) << "none visible";
    EXPECT_EQ(TitleStrip::height(TitleStrip::choose(key, {{shown, true}})), 28) << "the key window, not the list";
    // Passes over the hidden window, though it is first in the list, and takes the visible one:
    // 950 - 900 = 50.
    EXPECT_EQ(TitleStrip::height(TitleStrip::choose(std::nullopt, {{hidden, false}, {shown, true}})), 50);
}

} // namespace
} // namespace quib
