/*
 * Checks three results the canvas hands out: the weight note beside a ligand, the sentence about
 * the frame budget, and the camera used for an exported still. The first two are static calls on
 * plain values and need no graphics device. The third builds an engine, so it installs a clock and
 * scheduler first and skips where no device exists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBApp/Canvas/FrameBudget.hpp"

namespace quib {
namespace {

// One residue per case, each with its own component and entity.
Structure ligands() {
    Structure s;
    const auto residue = [](std::string comp, std::string entity) {
        Residue r;
        r.compID = std::move(comp);
        r.entityID = std::move(entity);
        return r;
    };
    // The order matters, because the test names residues by their index here: 0 is GLC and 7 is
    // NOC.
    s.residues = Column<Residue>(std::vector<Residue>{residue("GLC", "2"), residue("hoh", "3"), residue("ALA", "1"),
                                                      residue("ATP", "4"), residue("XYZ", "5"), residue("NUL", "6"),
                                                      residue("BAD", "7"), residue("NOC", "8")});
    // Entities 3 to 8 get no record. ATP, of entity 4, still has a note, so a missing record does
    // not count as a polymer.
    s.entities["1"] = StructureEntity{"1", EntityType::polymer, {}, {}, {}};
    s.entities["2"] = StructureEntity{"2", EntityType::nonPolymer, {}, {}, {}};
    // XYZ is given no component, which makes it the case of a residue whose component is unknown.
    const auto component = [&s](std::string id, std::optional<std::string> formula, std::optional<double> weight) {
        ComponentRef c;
        c.id = id;
        c.formula = std::move(formula);
        c.formulaWeight = weight;
        s.components[id] = c;
    };
    component("GLC", "C6 H12 O6", 180.156);
    component("hoh", "H2 O", 18.015);
    component("ALA", "C3 H7 N O2", 89.093);
    // With no stated weight the formula is summed: 120.11 C + 16.13 H + 70.04 N + 207.99 O + 92.92
    // P comes to 507.18.
    component("ATP", "C10 H16 N5 O13 P3", std::nullopt);
    // The formula is readable, yet the stated 0 is not replaced by a weight worked out from it.
    component("NUL", "C6 H12 O6", 0);
    component("BAD", "C6 Qq12", std::nullopt);
    component("NOC", std::nullopt, std::nullopt);
    return s;
}

TEST(CanvasWeightNote, ALigandCarriesItsWeightAndWatersPolymersAndTheUnweighableNone) {
    const Structure structure = ligands();
    struct Case {
        std::int64_t residue;
        std::optional<std::string> note;
    };
    // The last two entries lie just outside the eight residues, one on either side, and must give
    // no note rather than read out of range.
    const std::vector<Case> cases{
        {0, " \u00b7 180.16 Da"}, // the stated formula weight
        {1, std::nullopt},        // a water, whatever its case
        {2, std::nullopt},        // a residue of a polymer entity
        {3, " \u00b7 507.18 Da"}, // weighed from its formula
        {4, std::nullopt},        // no component
        {5, std::nullopt},        // a weight of 0
        {6, std::nullopt},        // a formula that does not read
        {7, std::nullopt},        // no formula and no weight
        {-1, std::nullopt},       {8, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasWorkspace::weightNote(c.residue, structure), c.note) << "residue " << c.residue;
}

TEST(CanvasFrameBudget, TheBudgetIsSeventyPerCentOfTheScreensFrame) {
    struct Case {
        double rate;
        std::string sentence;
    };
    // The budget is 0.7 * 1000 / rate: 120 Hz gives 5.83, written 5.8. A rate of 0 is divided as
    // 1, hence 700.0, while the text still says 0 Hz.
    const std::vector<Case> cases{
        {120, "budget 5.8 ms \u2014 70% of this 120 Hz panel's frame; 8.3 ms is 1/120 s"},
        {60, "budget 11.7 ms \u2014 70% of this 60 Hz panel's frame; 8.3 ms is 1/120 s"},
        {144, "budget 4.9 ms \u2014 70% of this 144 Hz panel's frame; 8.3 ms is 1/120 s"},
        {0, "budget 700.0 ms \u2014 70% of this 0 Hz panel's frame; 8.3 ms is 1/120 s"},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameBudget::sentence(c.rate), c.sentence) << c.rate;
    // The rate is static, so any value left by other code is cleared before the fallback is tried.
    FrameBudget::screenRate.reset();
    EXPECT_EQ(FrameBudget::sentence(), FrameBudget::sentence(60)) << "no screen: 60 Hz";
}

TEST(CanvasExportCamera, WithNoStructureTheStillIsTheLiveCameraWithoutItsShift) {
    const auto clock = std::make_shared<ManualClock>();
    MainActor::use(clock, std::make_shared<QueuedScheduler>(clock));
    const std::unique_ptr<CanvasEngine> engine = CanvasEngine::make();
    if (!engine) GTEST_SKIP() << "no GL device";
    engine->camera().viewportShift = {0.2f, -0.1f};
    engine->camera().distance = 77;
    // Holds a copy, so clearing the shift for the still leaves the live camera's framing beside
    // the panels alone.
    const Camera still = engine->exportCamera();
    EXPECT_EQ(still.viewportShift, (Vec2{0, 0}));
    EXPECT_EQ(still.distance, 77.0f);
    EXPECT_EQ(still.orientation, engine->camera().orientation);
}

} // namespace
} // namespace quib
