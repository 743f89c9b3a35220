/*
 * Drives three widgets without a user: the overlay line's bar, the light and dark switch, and the
 * help page. Clicks and menu triggers are made in code, and callbacks or a bus observer record
 * what comes out, so the expectations compare the exact statement text sent. The bar tests share a
 * fixture that shows a line, lets Qt settle, and finds controls by their displayed titles. Its
 * record of statements builds up over a test until the test clears it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Session/Snapshot.hpp"
#include "QUIBApp/Widgets/Canvas/OverlayLineView.hpp"
#include "QUIBApp/Widgets/Margin/AppearanceSwitch.hpp"
#include "QUIBApp/Widgets/Panels/HelpPage.hpp"
#include "QUIBStyle/Script/HelpContent.hpp"

namespace quib {
namespace {

using Names = std::vector<std::string>;
using Kind = OverlayLine::Controls::Kind;

// A bar on screen with every statement and dismissal it makes recorded.
struct Bar {
    Bar() : view(Theme::dark()) {
        // Both callbacks capture this, so a Bar has to stay where it was built; a copy or move
        // would leave them pointing at the old object.
        view.onStatement = [this](const std::string& s) { sent.push_back(s); };
        view.onDismiss = [this] { ++dismissed; };
        view.resize(900, 32);
        view.show();
    }
    void show(OverlayLine::Level level, const std::string& subject, OverlayLine::Controls controls,
              std::vector<OverlayLineView::Site> sites = {}, const std::string& detail = "") {
        view.setLine(OverlayLine::Line{level, subject, detail, controls}, std::move(sites));
        // Pending events are run here so that layout has settled before a test reads titles,
        // widths or menus. The tests look controls up again after each show rather than keeping
        // pointers from the previous line.
        QApplication::processEvents();
    }
    // The title has to match the displayed text, count included, as in "Sites (4)". A control that
    // is not a push button, such as a label, gives null, as does a button without a menu.
    QMenu* menu(const QString& title) const {
        auto* button = qobject_cast<QPushButton*>(view.control(title));
        return button ? button->menu() : nullptr;
    }
    // Keeps the order of the bar's controls. A widget is never both a push button and a label, so
    // it adds at most one title, and other kinds of widget are passed over.
    QStringList titles() const {
        QStringList out;
        for (QWidget* control : view.controls()) {
            if (auto* button = qobject_cast<QPushButton*>(control)) out << button->text();
            if (auto* label = qobject_cast<QLabel*>(control)) out << label->text();
        }
        return out;
    }
    static QStringList labels(const QMenu* menu) {
        QStringList out;
        for (const QAction* action : menu->actions()) out << action->text();
        return out;
    }
    OverlayLineView view;
    Names sent;
    int dismissed = 0;
};

// Dismiss and Cancel differ in level, kind and title but report through the same callback.
TEST(OverlayLineViewTests, DismissAndCancelCallBackOnceAndSendNoStatement) {
    Bar bar;
    // The tuple deduces both titles as const char*, so the two entries have one type and can share
    // a braced list although the words differ in length.
    for (const auto& [level, kind, title] : {std::tuple{OverlayLine::Level::problem, Kind::dismiss, "Dismiss"},
                                             std::tuple{OverlayLine::Level::tool, Kind::cancel, "Cancel"}}) {
        bar.dismissed = 0;
        bar.show(level, "Nothing is loaded", OverlayLine::Controls::of(kind));
        EXPECT_EQ(bar.titles(), QStringList{title});
        qobject_cast<QPushButton*>(bar.view.control(title))->click();
        EXPECT_EQ(bar.dismissed, 1);
    }
    // The record is not cleared between the two passes, so this one check covers both clicks.
    EXPECT_TRUE(bar.sent.empty());
}

// A verb's statement is built from the subject unchanged and the menu label in lower case. Menu
// items are picked by position, so the order of the labels is part of what is checked.
TEST(OverlayLineViewTests, TheVerbsSendTheSubjectVerbatimWithTheCataloguesLowerCase) {
    Bar bar;
    const std::string subject = "residues 1 to 10 of chain A";
    bar.show(OverlayLine::Level::selection, subject, OverlayLine::Controls::of(Kind::verbs));
    EXPECT_EQ(bar.titles(), (QStringList{"Show as", "Colour", "Hide", "Look at"}));
    EXPECT_EQ(Bar::labels(bar.menu("Show as")),
              (QStringList{"Cartoon", "Ribbon", "Sticks", "Spheres", "Surface", "Lines", "Ball And Stick", "Tube",
                           "Worm", "Trace", "Dots", "Mesh"}));
    EXPECT_EQ(Bar::labels(bar.menu("Colour")), (QStringList{"By Chain", "By B-Factor", "By Rainbow", "By Element",
                                                            "By Secondary Structure", "By Domain"}));
    qobject_cast<QPushButton*>(bar.view.control("Hide"))->click();
    // Counting from 0, item 7 is "Tube", which is sent as "show residues 1 to 10 of chain A as
    // tube".
    bar.menu("Show as")->actions()[7]->trigger();
    qobject_cast<QPushButton*>(bar.view.control("Look at"))->click();
    EXPECT_EQ(bar.sent, (Names{"hide " + subject, "show " + subject + " as tube", "look at " + subject}));

    bar.sent.clear();
    bar.show(OverlayLine::Level::selection, "the ligand", OverlayLine::Controls::of(Kind::verbs));
    // Labels of several words are lowered throughout: item 6, "Ball And Stick", becomes "ball and
    // stick", and item 4 of Colour becomes "by secondary structure".
    bar.menu("Show as")->actions()[6]->trigger();
    bar.menu("Colour")->actions()[4]->trigger();
    EXPECT_EQ(bar.sent, (Names{"show the ligand as ball and stick", "colour the ligand by secondary structure"}));

    // A line that shows a residue's reading sends the selection's phrase,
    // which reads as a statement where the reading does not.
    bar.sent.clear();
    bar.show(OverlayLine::Level::selection, "Residue ILE 44 of chain A",
             OverlayLine::Controls::verbsNaming("residue 44 of chain A"));
    qobject_cast<QPushButton*>(bar.view.control("Look at"))->click();
    bar.menu("Show as")->actions()[2]->trigger();
    EXPECT_EQ(bar.sent, (Names{"look at residue 44 of chain A", "show residue 44 of chain A as sticks"}));
}

TEST(OverlayLineViewTests, ASubjectThatWouldNotReadBackAsItselfOffersNoVerb) {
    // Among these cases a # that begins a word makes the subject unspeakable, while one inside a
    // word, as in "C#N", does not. A line break also rules it out, since the text after it would
    // read as a second statement.
    const std::vector<std::pair<std::string, bool>> cases{
        {"residues 1 to 10 of chain A", true},
        {"the HEM of chain B", true},
        {"colour #ff0000", false},
        {"#1 of chain A", false},
        {"a\nshow all", false},
        {"C#N", true},
    };
    for (const auto& [subject, speakable] : cases) EXPECT_EQ(OverlayLineView::speakable(subject), speakable) << subject;
    Bar bar;
    // The verbs stay on the bar but are disabled when the subject cannot be spoken.
    bar.show(OverlayLine::Level::selection, "chain A\nload 1ubq", OverlayLine::Controls::of(Kind::verbs));
    for (QWidget* control : bar.view.controls()) EXPECT_FALSE(control->isEnabled());
}

TEST(OverlayLineViewTests, StructureLinesOfferSitesAndContourByTheirControls) {
    Bar bar;
    // The first argument is the number of sites and the second whether contouring is offered; with
    // 0 sites there is no Sites button.
    bar.show(OverlayLine::Level::structure, "1ubq", OverlayLine::Controls::structureMenu(0, true));
    EXPECT_EQ(bar.titles(), QStringList{"Contour"});
    EXPECT_EQ(Bar::labels(bar.menu("Contour")),
              (QStringList{"1.0 \u03C3", "1.5 \u03C3", "2.0 \u03C3", "2.5 \u03C3", "3.0 \u03C3"}));
    // Item 3 is labelled 2.5 with the sigma sign, and the statement spells the sign out as a word.
    bar.menu("Contour")->actions()[3]->trigger();
    EXPECT_EQ(bar.sent, Names{"show the map at 2.5 sigma"});

    bar.sent.clear();
    // A site holds its title, its detail and the statement its menu item sends. The second has an
    // empty detail to show that the label keeps its dash and that the click still sends the right
    // statement.
    const std::vector<OverlayLineView::Site> sites{{"Zn site", "3 Cys, 1 His", "select residues 10 to 12 of chain A"},
                                                   {"Disulphide", "", "select residues 4 and 9 of chain A"},
                                                   {"Heme pocket", "HEM", "select the HEM of chain A"}};
    bar.show(OverlayLine::Level::structure, "1ubq", OverlayLine::Controls::structureMenu(4, false), sites);
    EXPECT_EQ(bar.titles(), QStringList{"Sites (4)"}) << "the title counts from the line, the items from the list";
    EXPECT_EQ(Bar::labels(bar.menu("Sites (4)")),
              (QStringList{"Zn site \u2014 3 Cys, 1 His", "Disulphide \u2014 ", "Heme pocket \u2014 HEM"}));
    bar.menu("Sites (4)")->actions()[1]->trigger();
    EXPECT_EQ(bar.sent, Names{"select residues 4 and 9 of chain A"});

    bar.show(OverlayLine::Level::structure, "1ubq", OverlayLine::Controls::structureMenu(0, false));
    EXPECT_TRUE(bar.titles().isEmpty());
}

TEST(OverlayLineViewTests, AFrozenAnswerShowsItsBadgeAndHeadlessMenusArePlainText) {
    Bar bar;
    bar.show(OverlayLine::Level::result, "12 waters", OverlayLine::Controls::of(Kind::provenance));
    EXPECT_EQ(bar.titles(), QStringList{"frozen"});
    bar.show(OverlayLine::Level::result, "12 waters", OverlayLine::Controls::of(Kind::none));
    EXPECT_TRUE(bar.view.controls().empty());

    // The flag is shared by the whole process and matters while the line is being set, so it goes
    // back to false straight after, before any expectation, and later tests get real menus.
    Snapshot::isRenderingSnapshot = true;
    bar.show(OverlayLine::Level::selection, "the ligand", OverlayLine::Controls::of(Kind::verbs));
    Snapshot::isRenderingSnapshot = false;
    // Only the two titles that would open a menu carry the down mark; Hide and Look at keep their
    // plain text.
    EXPECT_EQ(bar.titles(), (QStringList{"Show as  \u2304", "Colour  \u2304", "Hide", "Look at"}));
    EXPECT_NE(qobject_cast<QLabel*>(bar.view.controls()[0]), nullptr) << "a title, without items";
}

TEST(OverlayLineViewTests, ALongSubjectIsCutInItsMiddleAndTheDetailGoesFirst) {
    Bar bar;
    // Narrowed before the line is shown, so that the subject cannot fit and has to be shortened.
    bar.view.resize(300, 32);
    const std::string subject = "residues 1 to 10 of chain A and residues 20 to 40 of chain B and the ligand";
    bar.show(OverlayLine::Level::selection, subject, OverlayLine::Controls::of(Kind::none), {}, "1,204 atoms");
    const QString shown = bar.view.subject()->shown();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("residues"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("ligand"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(bar.view.detail()->width(), 0) << "the subject keeps its room before the detail";
    // The bar's text keeps the whole subject and detail, joined by a dash, even though neither is
    // fully visible.
    EXPECT_EQ(bar.view.text(), QString::fromStdString(subject + " \u2014 1,204 atoms"));
    // The letter after a hyphen is raised as well, which gives the "By B-Factor" of the Colour
    // menu.
    EXPECT_EQ(OverlayLineView::capitalised("by B-factor"), "By B-Factor");
}

// A click writes the wanted appearance to the bus and leaves the switch as it was; the current
// half and the tooltip change through setTheme.
TEST(AppearanceSwitchTests, TheThemeDecidesTheCurrentHalfAndAClickOnlyWritesTheBus) {
    auto bus = FileRequests::make({}, nullptr);
    std::vector<std::optional<Theme::Appearance>> written;
    bus->observe([&](const FileRequests::Change& change) {
        // The field is checked first because std::get throws if the change holds a value of
        // another type.
        if (change.field == FileRequests::Field::appearance)
            written.push_back(std::get<std::optional<Theme::Appearance>>(change.now));
    });
    AppearanceSwitch toggle(Theme::light(), *bus);
    EXPECT_EQ(toggle.currentHalf(), toggle.sunHalf());
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Light. Click the moon for dark."));
    EXPECT_EQ(toggle.sunHalf()->accessibleName(), QStringLiteral("Light appearance"));
    EXPECT_EQ(toggle.moonHalf()->accessibleName(), QStringLiteral("Dark appearance"));

    toggle.moonHalf()->click();
    EXPECT_EQ(written, (std::vector<std::optional<Theme::Appearance>>{Theme::Appearance::dark}));
    EXPECT_EQ(toggle.currentHalf(), toggle.sunHalf()) << "the halves swap only when the dark theme comes down";
    toggle.setTheme(Theme::dark());
    EXPECT_EQ(toggle.currentHalf(), toggle.moonHalf());
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Dark. Click the sun for light."));

    toggle.setTheme(Theme::light());
    written.clear();
    // The half that is already current still answers a click, writing light under the light theme.
    toggle.sunHalf()->click();
    EXPECT_EQ(written, (std::vector<std::optional<Theme::Appearance>>{Theme::Appearance::light})) << "written again";
    EXPECT_EQ(toggle.currentHalf(), toggle.sunHalf());
}

// The page takes two callbacks, one for statements and one for closing, and the test checks that
// neither click sets off the other.
TEST(HelpPageTests, TheGrammarRowsCountLineUpAndSendOneStatementPerClick) {
    Names sent;
    int closed = 0;
    HelpPage page(
        Theme::dark(), [&](const std::string& s) { sent.push_back(s); }, [&] { ++closed; });
    page.resize(1200, 800);
    page.show();
    QApplication::processEvents();

    const std::vector<HelpContent::Row> rows = HelpContent::grammar();
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) texts << label->text();
    // The expected heading takes its number from the grammar itself, so adding a verb does not
    // break this line.
    EXPECT_TRUE(texts.contains(QStringLiteral("All %1 verbs").arg(rows.size())));
    for (const char* eyebrow : {"START HERE", "A MOLECULE YOU TYPE", "THE CHAT TAB", "THE GRAMMAR", "THE RIGHT MARGIN"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(eyebrow))) << eyebrow;
    // A QLabel left on automatic format may take text that looks like markup for rich text; plain
    // text shows it as written.
    for (const QLabel* label : page.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("GRAMMAR.md"))) << "a document users lack";

    // Stops the test here if there are fewer than two examples, because front() and index 1 are
    // used below.
    ASSERT_GE(page.examples().size(), 2u);
    const QWidget* content = page.findChild<QScrollArea*>()->widget();
    // Positions are taken relative to the scrolled content, so neither scrolling nor the nesting
    // of rows affects the comparison.
    const int column = page.examples().front()->mapTo(content, QPoint(0, 0)).x();
    for (const QPushButton* example : page.examples())
        EXPECT_EQ(example->mapTo(content, QPoint(0, 0)).x(), column) << "every example starts at the same place";

    page.examples()[1]->click();
    ASSERT_EQ(sent.size(), 1u);
    // The button's own text is the statement it sends, word for word.
    EXPECT_EQ(QString::fromStdString(sent[0]), page.examples()[1]->text());
    EXPECT_EQ(closed, 0);
    page.closeButton()->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(sent.size(), 1u);
}

} // namespace
} // namespace quib
