#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QWidget>

#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Widgets/Harness/InteractionDriver.hpp"
#include "QUIBApp/Widgets/ShellWindow.hpp"

namespace quib {
namespace {

TEST(InteractionDriverTests, SyntheticEventsAreAimedOnlyInsideTheWindowsOwnFrame) {
    QWidget window;
    window.setGeometry(200, 150, 400, 300);
    EXPECT_FALSE(InteractionDriver::aimable(&window, QPoint(300, 250))) << "a hidden window takes nothing";
    window.show();
    QApplication::processEvents();
    const QRect frame = window.frameGeometry();
    const std::vector<std::pair<QPoint, bool>> cases{
        {frame.center(), true},
        {frame.topLeft(), true},
        {frame.bottomRight(), true},
        {frame.topLeft() - QPoint(1, 0), false},
        {frame.bottomRight() + QPoint(0, 1), false},
        {QPoint(5, 5), false},
    };
    for (const auto& [point, expected] : cases)
        EXPECT_EQ(InteractionDriver::aimable(&window, point), expected) << point.x() << "," << point.y();
    EXPECT_FALSE(InteractionDriver::aimable(nullptr, frame.center()));
}

TEST(InteractionDriverTests, TheStripNotesTwoDistinctEntryFieldsInsideItsCapsule) {
    QWidget window;
    window.resize(600, 120);
    auto* capsule = new QWidget(&window);
    capsule->setGeometry(20, 40, 560, 60);
    auto* row = new QHBoxLayout(capsule);
    auto* find = new QLineEdit(capsule);
    auto* command = new QLineEdit(capsule);
    row->addWidget(find);
    row->addWidget(command, 1);
    window.show();
    QApplication::processEvents();
    const InteractionTest::Recording recording;
    ShellWindow::tellEntryFrames(capsule, find, command);
    ASSERT_TRUE(InteractionTest::commandCapsule && InteractionTest::findField && InteractionTest::commandField);
    EXPECT_EQ(InteractionTest::commandCapsule->x, 20);
    EXPECT_EQ(InteractionTest::commandCapsule->y, 40);
    const InteractionTest::Rect f = *InteractionTest::findField, g = *InteractionTest::commandField;
    EXPECT_LE(f.x + f.width, g.x) << "the find field ends before the command field begins";
    EXPECT_GE(f.y, 40);
    command->hide();
    ShellWindow::tellEntryFrames(capsule, find, command);
    EXPECT_FALSE(InteractionTest::commandField) << "a hidden field reports no frame";
    InteractionTest::commandCapsule = InteractionTest::findField = InteractionTest::commandField = std::nullopt;
}

} // namespace
} // namespace quib
