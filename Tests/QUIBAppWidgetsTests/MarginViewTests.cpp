#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <tuple>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "QUIBApp/Widgets/Margin/FeaturePanel.hpp"
#include "QUIBApp/Widgets/Margin/FlowLayout.hpp"
#include "QUIBApp/Widgets/Margin/MarginLine.hpp"
#include "QUIBApp/Widgets/Margin/MarginPanelViews.hpp"
#include "QUIBApp/Widgets/Margin/MarginTabs.hpp"
#include "QUIBApp/Widgets/Margin/MarginView.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"

namespace quib {
namespace {

// Inputs that point at lists the test keeps.
struct MarginData {
    std::vector<Interactions::Kind> interactions;
    std::vector<ModelDetails::Row> modelRows;
    std::vector<ContactTable::Row> contacts;
    std::vector<LigandContacts::Halo> halos;
    std::vector<RamachandranPlot::Placed> rama;
    std::vector<LigandChoice::Candidate> ligands;
    std::vector<ChatExchange> chat;
    MarginInputs in;

    MarginData() {
        in.interactions = &interactions;
        in.modelRows = &modelRows;
        in.contacts = &contacts;
        in.ligandHalos = &halos;
        in.ramaPoints = &rama;
        in.ligands = &ligands;
        in.chat = &chat;
    }
};

std::vector<QString> texts(const QWidget* root) {
    std::vector<QString> out;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty()) out.push_back(label->text());
    return out;
}

bool holds(const std::vector<QString>& all, const QString& text) {
    return std::find(all.begin(), all.end(), text) != all.end();
}

LigandChoice::Candidate candidate(std::string code, std::int64_t number) {
    LigandChoice::Candidate c;
    c.code = std::move(code);
    c.chain = "A";
    c.number = number;
    c.reason = "largest";
    return c;
}

TEST(MarginViewTests, InForceBoxAndFilterChips) {
    MarginData data;
    data.in.state = {{"shown", "the ligand as sticks"}, {"colour", "the protein by rainbow"}};
    data.in.subjects = {"the ligand", "the protein"};
    data.in.script = {"show the ligand as sticks", "colour the protein by rainbow"};
    std::vector<std::optional<std::string>> filters;
    MarginCallbacks calls;
    calls.onFilter = [&](const std::optional<std::string>& f) { filters.push_back(f); };
    MarginView margin(Theme::dark(), calls, {});
    margin.show(data.in, false);

    const auto shown = texts(margin.stateSection());
    EXPECT_TRUE(holds(shown, "in force"));
    EXPECT_TRUE(holds(shown, "shown"));
    EXPECT_TRUE(holds(shown, "the protein by rainbow"));
    const auto chips = margin.stateSection()->findChildren<QPushButton*>();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0]->text(), "all");
    const QString accent = widgets::colour(Theme::dark().accent).name(QColor::HexArgb);
    EXPECT_TRUE(chips[0]->styleSheet().contains(accent)) << "no filter: all is selected";
    EXPECT_FALSE(chips[1]->styleSheet().contains(accent));
    chips[1]->click();
    chips[0]->click();
    EXPECT_EQ(filters, (std::vector<std::optional<std::string>>{std::string("the ligand"), std::nullopt}));

    data.in.filter = "the ligand";
    margin.show(data.in, false);
    const auto again = margin.stateSection()->findChildren<QPushButton*>();
    EXPECT_FALSE(again[0]->styleSheet().contains(accent));
    EXPECT_TRUE(again[1]->styleSheet().contains(accent));
    EXPECT_EQ(margin.lines()->rowCount(), 2) << "the filter note, then the one line kept";
    EXPECT_EQ(*margin.lines()->filterNote(), "showing 1 of 2 \u2014 filtered to the ligand");

    EXPECT_EQ(margin.tabContent()->findChildren<QLineEdit*>().size(), 1) << "the live chat tab has its ask box";
    EXPECT_EQ(margin.tabContent()->findChildren<QListView*>().size(), 1) << "and a lazy list of lines";

    // A snapshot keeps the box, drops the chips, the ask box and the panels.
    data.in.state.clear();
    margin.show(data.in, true);
    EXPECT_TRUE(texts(margin.stateSection()).empty()) << "no state, no box, no heading";
    EXPECT_TRUE(margin.stateSection()->findChildren<QPushButton*>().isEmpty());
    EXPECT_FALSE(margin.annotationsPanel()->isVisibleTo(&margin));
    EXPECT_TRUE(margin.tabContent()->findChildren<QLineEdit*>().isEmpty()) << "no ask box";
    EXPECT_TRUE(margin.tabContent()->findChildren<QListView*>().isEmpty()) << "the lines are laid out eagerly";
}

// A line's swatch, emphasis and subject come from its statement, found by
// the line's place in the whole script when a filter hides lines before it.
// A line with none (text that reads, but is not what the scene holds), and a
// continuation line whatever it holds, get none.
TEST(MarginViewTests, EachLineReadsItsTokensFromItsStatement) {
    MarginData data;
    data.in.script = {"hide the water", "show the ligand as sticks in orange", "  -> the ligand in red",
                      "colour the ligand in red"};
    data.in.statements = {Canon::parse("hide the water"), Canon::parse("show the ligand as sticks in orange"),
                          Canon::parse("colour the ligand in red"), std::nullopt};
    data.in.filter = "the ligand";
    MarginView margin(Theme::dark(), MarginCallbacks{}, {});
    margin.show(data.in, false);
    ASSERT_EQ(margin.lines()->rowCount(), 4) << "the filter note, then three lines";
    const MarginLineData* shown = margin.lines()->line(1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->index, 1);
    EXPECT_EQ(shown->swatch, ColourParser::parse("orange"));
    EXPECT_EQ(shown->emphasised, (std::vector<std::string>{"sticks", "orange"}));
    EXPECT_EQ(shown->subject, "the ligand");
    for (const int row : {2, 3}) {
        const MarginLineData* bare = margin.lines()->line(row);
        ASSERT_TRUE(bare);
        EXPECT_FALSE(bare->swatch) << bare->line;
        EXPECT_TRUE(bare->emphasised.empty()) << bare->line;
        EXPECT_FALSE(bare->subject) << bare->line;
    }
}

// The label showing `text` under root, or none.
QPointer<QLabel> labelReading(const QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

TEST(MarginViewTests, ARebuildMakesAgainOnlyWhatTheNewInputsChange) {
    MarginData data;
    data.in.state = {{"shown", "the ligand as sticks"}};
    data.in.subjects = {"the ligand"};
    data.in.script = {"show the ligand as sticks"};
    ContactTable::Row row;
    row.kind = "hydrogen bonds";
    row.subject = "REA 200 A O1";
    data.contacts = {row};
    MarginView margin(Theme::dark(), MarginCallbacks{}, {});
    margin.setTab(FeatureTab::plip);
    margin.show(data.in, false);
    const auto pieces = [&] {
        return std::tuple{labelReading(margin.stateSection(), "in force"),
                          QPointer<QPushButton>(margin.stateSection()->findChild<QPushButton*>()),
                          QPointer<QListView>(margin.tabContent()->findChild<QListView*>())};
    };
    const auto [box, chip, tab] = pieces();
    ASSERT_TRUE(box && chip && tab);

    // A line appended with nothing else changed: the box, the chips and the tab stay.
    data.in.script.push_back("show the ligand as sticks");
    margin.show(data.in, false);
    EXPECT_EQ(pieces(), std::tuple(box, chip, tab));
    EXPECT_EQ(margin.lines()->rowCount(), 2);

    struct Case {
        const char* change;
        std::function<void()> make;
        bool box, chip, tab; // which of the three are made again
    };
    const std::vector<Case> cases = {
        {"what is in force",
         [&] {
             data.in.state.push_back({"hidden", "the water"});
         },
         true, false, false},
        {"the subjects", [&] { data.in.subjects.push_back("the water"); }, false, true, false},
        {"the filter", [&] { data.in.filter = "the water"; }, false, true, false},
        {"the contacts", [&] { data.contacts.push_back(row); }, false, false, true},
    };
    for (const Case& c : cases) {
        const auto before = pieces();
        c.make();
        margin.show(data.in, false);
        const auto after = pieces();
        EXPECT_EQ(std::get<0>(after) != std::get<0>(before), c.box) << c.change;
        EXPECT_EQ(std::get<1>(after) != std::get<1>(before), c.chip) << c.change;
        EXPECT_EQ(std::get<2>(after) != std::get<2>(before) || !std::get<2>(after), c.tab) << c.change;
        EXPECT_TRUE(std::get<0>(after) && std::get<1>(after)) << c.change;
    }
    ASSERT_TRUE(std::get<2>(pieces()));
    EXPECT_EQ(std::get<2>(pieces())->model()->index(0, 0).data().toString(), "hydrogen bonds  2")
        << "the tab shows the new contacts";
    EXPECT_TRUE(labelReading(margin.stateSection(), "the water")) << "and the box the new row";

    // The chat tab's log is made again only for another log.
    data.chat = {ChatExchange{1, "how many chains?", "one", {}}};
    margin.setTab(FeatureTab::chat);
    margin.show(data.in, false);
    const QPointer<QLabel> answer = labelReading(margin.tabContent(), "one");
    ASSERT_TRUE(answer);
    data.in.script.push_back("hide the water");
    margin.show(data.in, false);
    EXPECT_EQ(labelReading(margin.tabContent(), "one"), answer);
    data.chat.push_back(ChatExchange{2, "and residues?", "137", {}});
    margin.show(data.in, false);
    EXPECT_NE(labelReading(margin.tabContent(), "one"), answer);
    EXPECT_TRUE(labelReading(margin.tabContent(), "137"));
}

TEST(MarginViewTests, LigandTabCounterStaysInTheListAndWrapsAround) {
    std::vector<LigandChoice::Candidate> three = {candidate("REA", 200), candidate("GOL", 301), candidate("SO4", 302)};
    std::vector<std::int64_t> asked;
    MarginCallbacks calls;
    calls.onLigandIndex = [&](std::int64_t index) { asked.push_back(index); };
    LigandTab::Inputs in;
    in.ligands = &three;
    in.index = 5;
    LigandTab tab(Theme::dark(), in, calls);
    ASSERT_NE(tab.counter(), nullptr);
    EXPECT_EQ(tab.counter()->text(), "3 of 3");
    tab.nextButton()->click();
    tab.previousButton()->click();
    EXPECT_EQ(asked, (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(holds(texts(&tab), QString::fromUtf8("reading the dictionary entry for SO4\u2026")));

    std::vector<LigandChoice::Candidate> one = {candidate("REA", 200)};
    in.ligands = &one;
    in.index = 0;
    in.failure = "not in the dictionary";
    LigandTab single(Theme::dark(), in, calls);
    EXPECT_EQ(single.counter(), nullptr) << "one candidate: no chooser";
    EXPECT_TRUE(holds(texts(&single), "no depiction for REA: not in the dictionary"));
}

TEST(MarginViewTests, AskBoxSubmitsAsTypedAndEmpties) {
    std::vector<std::string> asked;
    AskBox box(Theme::dark(), [&](const std::string& text) { asked.push_back(text); });
    box.field()->setText("   ");
    EXPECT_FALSE(box.sendButton()->isEnabled());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box.field(), &press);
    EXPECT_EQ(asked, (std::vector<std::string>{"   "})) << "Return submits even a blank field";
    EXPECT_TRUE(box.field()->text().isEmpty());
    box.field()->setText("what is the resolution");
    EXPECT_TRUE(box.sendButton()->isEnabled());
    box.sendButton()->click();
    EXPECT_EQ(asked.back(), "what is the resolution");
}

TEST(MarginViewTests, ContactLinesOpenResiduesElseRunTheirStatement) {
    std::vector<std::vector<std::string>> opened;
    std::vector<std::string> ran;
    MarginCallbacks calls;
    calls.onOpen = [&](const std::vector<std::string>& p) { opened.push_back(p); };
    calls.onStatement = [&](const std::string& s) { ran.push_back(s); };
    ContactTable::Row both, statementOnly, neither;
    both.phrases = {"residue 1 of chain A"};
    both.statement = "select residue 1 of chain A";
    statementOnly.statement = "select residue 2";
    ContactsTab::activate(both, calls);
    ContactsTab::activate(statementOnly, calls);
    ContactsTab::activate(neither, calls);
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{"residue 1 of chain A"}}));
    EXPECT_EQ(ran, (std::vector<std::string>{"select residue 2"}));

    both.kind = "hydrogen bonds";
    both.subject = "REA 200 A O1";
    both.distance = 2.712f;
    ContactsTab snapshot(Theme::dark(), {both, both}, true, calls);
    EXPECT_TRUE(holds(texts(&snapshot), "hydrogen bonds  2"));
    EXPECT_TRUE(holds(texts(&snapshot), "2.71 A"));
    EXPECT_TRUE(holds(texts(&snapshot), "ligand against chains and waters"));
    ContactsTab lazy(Theme::dark(), {both}, false, calls);
    EXPECT_TRUE(holds(texts(&lazy), "ligand against chains and waters"));
}

TEST(MarginViewTests, PanelsSummariseAndFold) {
    MarginCallbacks calls;
    AnnotationsPanel annotations(Theme::dark(), calls);
    annotations.show({}, false);
    EXPECT_TRUE(holds(texts(&annotations), "no structure"));
    using Chip = MarginPanels::Chip;
    using State = MarginPanels::SourceState;
    std::vector<Chip> chips = {
        Chip("structure.a", "a", 1, {"residue 1"}, std::nullopt, State::ready()),
        Chip("structure.b", "b", 1, {}, std::string("select b"), State::ready()),
        Chip("PDB.c", "c", 1, {"residue 3"}, std::nullopt, State::ready()),
        Chip("other.d", "d", 1, {}, std::nullopt, State::ready()),
        Chip("UniProt", "UniProt", std::nullopt, {}, std::nullopt, State::pending()),
    };
    annotations.show(chips, true);
    const auto shown = texts(&annotations);
    EXPECT_TRUE(holds(shown, "3 of 5"));
    EXPECT_TRUE(holds(shown, QString::fromUtf8(MarginPanels::offlineLine.data())));
    EXPECT_FALSE(holds(shown, "d")) << "a source outside the six starts closed";
    annotations.toggle("other");
    EXPECT_TRUE(holds(texts(&annotations), "d"));

    InteractionsPanel interactions(Theme::dark(), calls);
    EXPECT_TRUE(holds(texts(&interactions), "no ligand"));
    Interactions::Kind stacking;
    stacking.name = "\u03c0-stacking";
    interactions.show({stacking});
    EXPECT_TRUE(holds(texts(&interactions), "not computed"));
    EXPECT_FALSE(holds(texts(&interactions), "no ligand"));
    EXPECT_TRUE(holds(texts(&interactions), "ligand against chains and waters"));

    ModelPanel model(Theme::dark(), calls);
    model.show({{"chains", "A", {}, std::nullopt}}, "1UBQ \u00b7 1 chain");
    EXPECT_FALSE(holds(texts(&model), "chains")) << "starts folded";
    model.toggle();
    EXPECT_TRUE(holds(texts(&model), "chains"));
}

// A line laid out in a column narrower than its own hint is as tall as its
// wrapped text there, so its last words are not cut off.
TEST(MarginViewTests, AWrappedScriptLineInANarrowColumnKeepsItsLastLine) {
    QWidget column;
    auto* rows = new QVBoxLayout(&column);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* line = new MarginLine(Theme::dark(), MarginLineData{4, "show the small molecules as sticks", {}}, false);
    auto* next = new MarginLine(Theme::dark(), MarginLineData{5, "show the ligand as sticks", {}}, false);
    rows->addWidget(line);
    rows->addWidget(next);
    rows->addStretch(1);
    for (const int width : {160, 230, 272}) {
        SCOPED_TRACE(width);
        column.resize(width, 400);
        column.show();
        QApplication::processEvents();
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        EXPECT_GE(next->y(), line->y() + line->heightForWidth(line->width())) << "the next line starts below it";
    }
    EXPECT_GT(line->heightForWidth(160), line->heightForWidth(272)) << "the narrow column wraps the line";

    // A window rendered offscreen lays its lines out once, with no events
    // between: the next line still starts below the wrapped one.
    QWidget once;
    auto* stack = new QVBoxLayout(&once);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* wrapped = new MarginLine(Theme::dark(), MarginLineData{4, "show the small molecules as sticks", {}}, false);
    auto* after = new MarginLine(Theme::dark(), MarginLineData{5, "show the ligand as sticks", {}}, false);
    stack->addWidget(wrapped);
    stack->addWidget(after);
    stack->addStretch(1);
    once.resize(230, 400);
    stack->activate();
    ASSERT_GT(wrapped->heightForWidth(230), wrapped->heightForWidth(272));
    EXPECT_GE(after->y(), wrapped->y() + wrapped->heightForWidth(230));
}

// A new line lands in view whole, at the foot of the column, and the line
// at the column's top is whole too; a line replaced at the same count
// moves nothing.
TEST(MarginViewTests, AnAppendedLineComesIntoViewWholeAtTheColumnsFoot) {
    MarginData data;
    for (int k = 0; k < 14; ++k)
        data.in.script.push_back(k % 3 ? "show residue " + std::to_string(k) + " as sticks"
                                       : "show the protein as surface, 50% transparent, with shadows");
    MarginView margin(Theme::dark(), MarginCallbacks{}, {});
    margin.resize(MarginView::columnWidth, 616);
    margin.show(data.in, false);
    margin.QWidget::show();
    QApplication::processEvents();
    QListView* column = margin.column();
    ASSERT_TRUE(column);
    const auto lastInView = [&] {
        const QRect last = column->visualRect(column->model()->index(column->model()->rowCount() - 1, 0));
        return column->viewport()->rect().contains(last);
    };
    ASSERT_FALSE(lastInView()) << "the script is longer than the column";

    data.in.script.push_back("colour the ligand in deep violet");
    margin.show(data.in, false);
    for (int turn = 0; turn < 20 && !lastInView(); ++turn) QApplication::processEvents();
    EXPECT_TRUE(lastInView());
    const QModelIndex top = column->indexAt(QPoint(1, 1));
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(column->visualRect(top).top(), 0) << "the top line shows whole";

    const int scrolled = column->verticalScrollBar()->value();
    data.in.script.back() = "colour the ligand in red";
    margin.show(data.in, false);
    QApplication::processEvents();
    EXPECT_EQ(column->verticalScrollBar()->value(), scrolled);
}

// A line whose notes are opened in a short column full of panels shows
// whole: the column asks for its room again, and the panels give way.
TEST(MarginViewTests, ALineWhoseNotesAreOpenedShowsWhole) {
    MarginData data;
    // Long enough that the column scrolls before the notes open, so its
    // scroll bar, already shown, leaves its width as it was.
    for (int k = 0; k < 12; ++k) data.in.script.push_back("show residue " + std::to_string(k + 1) + " as sticks");
    for (int k = 0; k < 8; ++k)
        data.in.notices[3].push_back("sticks   the small molecules \u2014 note " + std::to_string(k) +
                                     " of a line with many notes");
    for (int k = 0; k < 12; ++k)
        data.in.annotations.emplace_back("structure.site" + std::to_string(k), "site " + std::to_string(k), 1,
                                         std::vector<std::string>{"residue " + std::to_string(k + 1)}, std::nullopt,
                                         MarginPanels::SourceState::ready());
    MarginView margin(Theme::dark(), MarginCallbacks{}, {});
    margin.resize(MarginView::columnWidth, 560);
    margin.show(data.in, false);
    margin.QWidget::show();
    QApplication::processEvents();
    QListView* column = margin.column();
    ASSERT_TRUE(column);
    const QModelIndex line = column->model()->index(3, 0);
    column->scrollTo(line);
    QApplication::processEvents();
    const QRect closed = column->visualRect(line);
    const MarginLineData* shown = static_cast<const ScriptLinesModel*>(column->model())->line(3);
    ASSERT_TRUE(shown);
    const QRect toggle = MarginLine::toggleRect(closed, *shown, false);
    ASSERT_FALSE(toggle.isEmpty());
    QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, toggle.center());
    // The layouts above the column are asked again one posted request at a time.
    for (int turn = 0; turn < 50 && column->height() < column->visualRect(line).height(); ++turn)
        QApplication::processEvents();
    ASSERT_GT(column->visualRect(line).height(), closed.height() + 80) << "the notes opened";
    EXPECT_GE(column->height(), column->visualRect(line).height()) << "the column has room for the open line";
    column->scrollTo(line, QAbstractItemView::PositionAtTop);
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    EXPECT_TRUE(column->viewport()->rect().contains(column->visualRect(line)))
        << column->visualRect(line).height() << " tall in " << column->viewport()->height();
}

TEST(MarginViewTests, FlowChipsWrapAtTheGivenWidth) {
    std::vector<QWidget*> views;
    for (int k = 0; k < 5; ++k) {
        auto* w = new QWidget;
        w->setFixedSize(40, 10);
        views.push_back(w);
    }
    FlowChips chips(views);
    chips.resize(100, chips.heightForWidth(100));
    chips.layout()->activate();
    EXPECT_EQ(chips.layout()->heightForWidth(100), 38);
    EXPECT_EQ(views[2]->geometry().topLeft(), QPoint(0, 14));
    EXPECT_EQ(views[4]->geometry().topLeft(), QPoint(0, 28));
}

} // namespace
} // namespace quib
