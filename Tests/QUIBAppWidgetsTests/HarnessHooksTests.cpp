#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBApp/Widgets/Margin/LigandCard.hpp"
#include "QUIBApp/Widgets/Margin/MarginMeters.hpp"

namespace quib {
namespace {

ChemComponent retinoicAcid() {
    std::ifstream in(std::filesystem::path(QUIB_TEST_FIXTURES) / "ccd" / "REA.cif");
    std::stringstream text;
    text << in.rdbuf();
    const auto component = ChemComponent::read(text.str());
    if (!component) throw std::runtime_error("REA.cif did not read");
    return *component;
}

void release(QWidget& widget, QPointF at) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The card tells the harness where it draws each atom, in the window's
// points, and a release on a published point picks the atom named there.
TEST(HarnessHooksTests, TheLigandCardPublishesWhereItsAtomsAreDrawnAndCountsItsReleases) {
    const InteractionTest::Recording recording;
    QWidget window;
    window.resize(400, 400);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(30, 50, 30, 0);
    auto* card = new LigandCard(Theme::light(), retinoicAcid(), {}, 150, &window);
    column->addWidget(card);
    column->addStretch(1);
    std::vector<std::string> picked;
    card->onPick = [&picked](const std::string& name) { picked.push_back(name); };
    const std::int64_t publishes = InteractionTest::ligandPublishes;
    InteractionTest::ligandAtomPoints.clear();
    window.show();
    QApplication::processEvents();
    card->repaint();

    ASSERT_GT(InteractionTest::ligandPublishes, publishes);
    const auto points = InteractionTest::ligandAtomPoints;
    ASSERT_FALSE(points.empty());
    ASSERT_TRUE(InteractionTest::ligandCardFrame);
    const QPoint origin = card->mapTo(&window, QPoint(0, 0));
    EXPECT_EQ(InteractionTest::ligandCardFrame->x, origin.x());
    EXPECT_EQ(InteractionTest::ligandCardFrame->y, origin.y());
    EXPECT_EQ(InteractionTest::ligandCardFrame->width, card->width());
    // A second paint at the same frame publishes nothing new.
    const std::int64_t once = InteractionTest::ligandPublishes;
    card->repaint();
    EXPECT_EQ(InteractionTest::ligandPublishes, once);

    const std::int64_t gestures = InteractionTest::ligandGestures, hits = InteractionTest::ligandHits;
    const auto& target = points[points.size() / 2];
    release(*card, card->mapFrom(&window, QPointF(target.at.x, target.at.y).toPoint()));
    EXPECT_EQ(picked, std::vector<std::string>{target.name});
    EXPECT_EQ(InteractionTest::ligandGestures, gestures + 1);
    EXPECT_EQ(InteractionTest::ligandHits, hits + 1);
    // A release on the drawing that meets no atom counts as a gesture and no hit.
    release(*card, QPointF(1, 1));
    EXPECT_EQ(InteractionTest::ligandGestures, gestures + 2);
    EXPECT_EQ(InteractionTest::ligandHits, hits + 1);
    EXPECT_EQ(picked.size(), 1u);
}

// A call that begins lights the model meter at once, with no rebuild of the margin to prompt it.
TEST(HarnessHooksTests, TheModelMeterRedrawsWhenACallBeginsAndTheGPUMeterCountsItsBuilds) {
    const InteractionTest::Recording recording;
    auto clock = std::make_shared<ManualClock>();
    auto scheduler = std::make_shared<QueuedScheduler>(clock);
    std::shared_ptr<ModelMeter> meter = ModelMeter::make(clock, scheduler);
    MeterView view(Theme::light(), "on-device model");
    InteractionTest::modelMeterDrawn = 0;
    const std::int64_t draws = InteractionTest::modelMeterDraws;
    view.followModel(*meter, false);
    EXPECT_EQ(InteractionTest::modelMeterDraws, draws + 1);
    EXPECT_FALSE(view.isVisibleTo(nullptr)) << "never used and unavailable: no meter";
    meter->began();
    EXPECT_GT(InteractionTest::modelMeterDraws, draws + 1);
    EXPECT_EQ(InteractionTest::modelMeterDrawn, 1.0);
    EXPECT_EQ(view.reading(), "asking");
    meter->ended();
    scheduler->advance(0.8);
    EXPECT_GT(view.level(), 0.0);
    EXPECT_LT(view.level(), 1.0) << "the bar falls away after the call, redrawn at each step";
    EXPECT_EQ(InteractionTest::modelMeterDrawn, 1.0) << "the highest activity drawn stays";

    MeterView gpu(Theme::light(), "GPU");
    const std::int64_t builds = InteractionTest::gpuMeterDraws;
    gpu.readGpu(FrameCounter::shared());
    EXPECT_EQ(InteractionTest::gpuMeterDraws, builds + 1);
}

} // namespace
} // namespace quib
