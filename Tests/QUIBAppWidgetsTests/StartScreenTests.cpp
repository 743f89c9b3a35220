/*
 * Drives the start screen and its parts with synthetic key events and button clicks, then compares
 * what they hand to their callbacks with expected lists. Screen is the shared fixture: it writes
 * sample files, reads their names through a SampleShelf, builds a StartScreen on those names and
 * collects the statements in sent. The last tests build a lone field, chip row or bay without it.
 * Statements pile up in order, so a test that checks several actions clears sent between them.
 * Sizes and positions are read after processEvents(), once pending layout work has run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBApp/Session/SampleShelf.hpp"
#include "QUIBApp/Widgets/QUIBApp.hpp"
#include "QUIBApp/Widgets/Start/StartScreen.hpp"

namespace quib {
namespace {

using Names = std::vector<std::string>;

// Sends one press per character, each delivered before the next, so handlers see "1U" as "1" and
// then "U". The key code is 0 and the character travels only as the event's text, so code that
// looks at key() cannot recognise it.
void typeInto(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// True when the key was taken by the widget or its filters.
bool pressKey(QWidget* widget, int key) {
    // A key event starts out accepted, so isAccepted() alone would also be true for a key that no
    // handler touched.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    return QApplication::sendEvent(widget, &press) && press.isAccepted();
}

// A start screen over the samples of a temporary resource folder, with
// every statement it hands over recorded.
struct Screen {
    // The view's callbacks capture this, so a Screen must stay where it was built. Only one may be
    // alive per process: the folder name varies by process id alone, and a second Screen would
    // delete the first one's files.
    explicit Screen(const Names& files) : bus(FileRequests::make({}, nullptr)) {
        folder = std::filesystem::temp_directory_path() / ("quib-start-" + std::to_string(::getpid()));
        // A run that ended before its destructor may have left files under the same process id,
        // and they would count as extra samples.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of each pass, so the files are complete before
        // the shelf is built on the folder.
        for (const std::string& name : files) std::ofstream(folder / (name + ".cif")) << "data_" << name << "\n";
        SampleShelf shelf(folder, [](const std::filesystem::path& at) { return QUIBApp::bundledSamples(at); });
        view = std::make_unique<StartScreen>(
            Theme::dark(), [this](const std::string& s) { sent.push_back(s); }, *bus, shelf.names());
        view->onBrowse = [this] { ++browsed; };
        view->resize(1400, 900);
        view->show();
        QApplication::processEvents();
    }
    ~Screen() {
        // Members are destroyed in reverse order, which would take sent before the view whose
        // callback appends to it. Resetting the view first keeps both sent and the bus alive while
        // it goes.
        view.reset();
        // With an error code remove_all() reports a failed removal instead of throwing, and a
        // throw from a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::shared_ptr<FileRequests> bus;
    std::unique_ptr<StartScreen> view;
    Names sent;
    int browsed = 0;
};

TEST(StartScreenTests, SamplesFromTheResourceFolderSetThePlaceholderChipsNoteAndStarters) {
    const std::string note = " structures ship inside QUIB and open with the network off.";
    struct Case {
        Names files;
        std::string placeholder;
        std::string first; // the first chip, the starters' structure; empty for none
        std::string count;
    };
    // 1atp leads although it is listed last in the first row, and 1ATP keeps the capitals of its
    // file name. With no files the placeholder falls back to 1ubq.
    const std::vector<Case> cases{
        {{"1ubq", "4hhb", "1atp"}, "1atp", "1atp", "3"},
        {{"1ATP", "1abc"}, "1ATP", "1ATP", "2"},
        {{"2ptc"}, "2ptc", "2ptc", "1"},
        {{}, "1ubq", "", ""},
    };
    for (const Case& c : cases) {
        Screen screen(c.files);
        StartScreen& view = *screen.view;
        EXPECT_EQ(view.archiveField()->field()->placeholderText().toStdString(), c.placeholder);
        if (c.first.empty()) {
            EXPECT_EQ(view.builtIn(), nullptr) << "no chips without samples";
            EXPECT_EQ(view.sampleNote(), nullptr);
            EXPECT_EQ(view.startersText(), nullptr);
            EXPECT_TRUE(view.starterChips().empty());
            // The checks below dereference the chip row and the note, which are null here.
            continue;
        }
        ASSERT_NE(view.builtIn(), nullptr);
        EXPECT_EQ(view.builtIn()->shown()->chips().front()->text().toStdString(), c.first);
        EXPECT_EQ(view.sampleNote()->text().toStdString(), c.count + note);
        // The sentence shows the name in capitals while the statement keeps the file's spelling:
        // for 1atp it reads 1ATP, yet the click sends "load 1atp".
        EXPECT_EQ(view.startersText()->text(),
                  QString::fromStdString("Or start with a sentence. These open the built-in ") +
                      QString::fromStdString(c.first).toUpper() + QStringLiteral(" and run on it."));
        ASSERT_EQ(view.starterChips().size(), 4u);
        view.starterChips()[2]->click();
        EXPECT_EQ(screen.sent, (Names{"load " + c.first, "count the water within 5 \u00C5 of the ligand"}));
        EXPECT_EQ(view.sampleNote()->textFormat(), Qt::PlainText);
    }
}

TEST(StartScreenTests, TheBuiltInRowDropsChipsAsTheWindowNarrowsAndKeepsOne) {
    Screen screen({"1abc", "1atp", "2ptc", "3xyz", "4hhb", "5abc"});
    // Holds a count only when it differs from the one before, so 4, 3, 2, 1 also proves that no
    // count is skipped or comes back as the width shrinks. Six samples still give at most four
    // chips.
    std::vector<std::size_t> counts;
    for (int width = 2600; width >= 240; width -= 40) {
        screen.view->resize(width, 900);
        QApplication::processEvents();
        const std::size_t shown = screen.view->builtIn()->shown()->chips().size();
        if (counts.empty() || counts.back() != shown) counts.push_back(shown);
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{4, 3, 2, 1}));
    // 1atp comes before 1abc, so the order is not plainly alphabetical, and it is the chip left at
    // the narrowest width.
    EXPECT_EQ(screen.view->builtIn()->shown()->chips().front()->text(), QStringLiteral("1atp"));
    screen.view->builtIn()->shown()->chips().front()->click();
    EXPECT_EQ(screen.sent,
              (Names{"load 1atp", "show the protein as cartoon with shadows", "colour the protein by rainbow"}));
}

TEST(StartScreenTests, DoorsSendTheirStatementsAndTheOtherButtonsSendNone) {
    Screen screen({"1atp", "2ptc"});
    StartScreen& view = *screen.view;
    QLineEdit* archive = view.archiveField()->field();

    typeInto(archive, QStringLiteral("   "));
    pressKey(archive, Qt::Key_Return);
    EXPECT_TRUE(screen.sent.empty()) << "blanks send nothing";
    EXPECT_EQ(archive->text(), QStringLiteral("   ")) << "and stay";
    archive->clear();

    typeInto(archive, QStringLiteral(" 2ptc "));
    pressKey(archive, Qt::Key_Return);
    EXPECT_EQ(screen.sent,
              (Names{"load 2ptc", "show the protein as cartoon with shadows", "colour the protein by rainbow"}));
    EXPECT_EQ(archive->text(), QStringLiteral(" 2ptc ")) << "the typed id stays until a structure has loaded";
    view.clearEntries();
    EXPECT_TRUE(archive->text().isEmpty());

    screen.sent.clear();
    typeInto(view.predictedField()->field(), QStringLiteral("P69905"));
    view.predictedField()->sendButton()->click();
    EXPECT_EQ(screen.sent,
              (Names{"load P69905", "show the protein as cartoon with shadows", "colour the protein by pLDDT"}));

    screen.sent.clear();
    typeInto(view.smilesField()->field(), QStringLiteral("CC(=O)O"));
    pressKey(view.smilesField()->field(), Qt::Key_Return);
    // Case carries meaning in SMILES, where lower-case atoms are aromatic, so folding it would
    // change the molecule.
    EXPECT_EQ(screen.sent, Names{"load smiles CC(=O)O"}) << "the letter case is kept";
    EXPECT_EQ(view.smilesField()->field()->placeholderText(), QStringLiteral("CC(=O)Oc1ccccc1C(=O)O"));

    ASSERT_EQ(view.exampleRows().size(), 2u);
    ASSERT_EQ(view.exampleRows()[1]->chips().size(), 2u);
    EXPECT_EQ(view.exampleRows()[0]->chips()[1]->text(), QStringLiteral("caffeine"));
    screen.sent.clear();
    view.exampleRows()[1]->chips()[0]->click();
    EXPECT_EQ(screen.sent, Names{"load smiles c1ccccc1"}) << "the benzene chip";

    screen.sent.clear();
    EXPECT_EQ(view.helpButton()->toolTip(), QStringLiteral("What you can say"));
    view.helpButton()->click();
    EXPECT_TRUE(screen.bus->showingHelp.get());
    view.browseButton()->click();
    EXPECT_EQ(screen.browsed, 1);
    EXPECT_TRUE(screen.sent.empty()) << "help and Browse send no statement";
}

TEST(StartScreenTests, TheScreenKeepsClearOfTheMarginAndTheBottomStrip) {
    Screen screen({"1atp"});
    screen.bus->marginWidth = 304;
    screen.bus->bottomStripHeight = 120;
    const QMargins margins = screen.view->layout()->contentsMargins();
    // QMargins takes left, top, right, bottom: the margin width lands on the right and the strip
    // height at the bottom. They are read with no event processing in between, so the layout must
    // follow the bus at once.
    EXPECT_EQ(margins, QMargins(0, 40, 304, 120));
}

TEST(AccessionFieldTests, TabFillsTheSuggestionTheGhostShowsTheRestAndSendingEmptiesTheField) {
    auto bus = FileRequests::make({}, nullptr);
    Names sent, expanded;
    QWidget window;
    auto* field = new AccessionField(
        Theme::dark(), "1ubq", {"4hhb"},
        [&](const std::string& entry) {
            expanded.push_back(entry);
            return Names{"a " + entry, "b", "c"};
        },
        [&](const std::string& s) { sent.push_back(s); }, &window);
    // Gives Tab another widget to move the focus to.
    auto* after = new QPushButton(QStringLiteral("next"), &window);
    after->move(0, 60);
    window.resize(400, 120);
    window.show();
    // Keyboard focus belongs to the active window, and the hasFocus() check further down relies on
    // the entry having had it.
    QApplication::setActiveWindow(&window);
    QLineEdit* entry = field->field();
    entry->setFocus();
    QApplication::processEvents();

    EXPECT_FALSE(field->sendButton()->isEnabled()) << "nothing to send";
    EXPECT_TRUE(pressKey(entry, Qt::Key_Tab)) << "Tab on an empty field takes the placeholder";
    EXPECT_EQ(entry->text(), QStringLiteral("1ubq"));
    EXPECT_TRUE(field->ghost().isEmpty());

    entry->clear();
    typeInto(entry, QStringLiteral("1U"));
    // Matching ignores case: "1U" fits 1ubq, and the ghost is what remains after two characters.
    EXPECT_EQ(field->ghost(), QStringLiteral("bq"));
    EXPECT_TRUE(pressKey(entry, Qt::Key_Tab));
    EXPECT_EQ(entry->text(), QStringLiteral("1ubq")) << "written as the candidate is";
    EXPECT_TRUE(field->ghost().isEmpty()) << "nothing longer begins with it";
    EXPECT_TRUE(sent.empty()) << "a suggestion is never sent by itself";

    pressKey(entry, Qt::Key_Tab);
    EXPECT_EQ(entry->text(), QStringLiteral("1ubq")) << "with no suggestion Tab keeps its own meaning";
    EXPECT_FALSE(entry->hasFocus());

    entry->setText(QStringLiteral("  4hhb\n"));
    field->send();
    EXPECT_EQ(expanded, Names{"4hhb"}) << "the trimmed entry";
    // What is sent is the expander's list, in its order, and not the entry itself.
    EXPECT_EQ(sent, (Names{"a 4hhb", "b", "c"}));
    EXPECT_TRUE(entry->text().isEmpty());
}

TEST(ChipRowTests, AChipSendsItsOwnTextAndOnlyTheFirstReportsItsFrame) {
    const InteractionTest::Recording recording;
    std::vector<std::string> picked;
    // The frame is static and outlives a test, so it is cleared to make sure the values read below
    // come from this row.
    InteractionTest::splashFirstChip = {};
    QWidget window;
    auto* row = new ChipRow(
        Theme::dark(), "Built in", {"1atp", "1ubq", "R&D"}, [&](const std::string& chip) { picked.push_back(chip); },
        &window);
    row->move(30, 40);
    window.resize(600, 100);
    window.show();
    QApplication::processEvents();
    row->chips()[1]->click();
    EXPECT_EQ(picked, Names{"1ubq"});
    EXPECT_EQ(row->chips()[2]->label(), QStringLiteral("R&D")) << "a name from a file is shown as it is";
    // Qt reads an ampersand in button text as a mnemonic, which would hide it and give the chip an
    // Alt+D shortcut.
    EXPECT_TRUE(row->chips()[2]->shortcut().isEmpty());
    const QRect first(row->chips()[0]->mapTo(&window, QPoint(0, 0)), row->chips()[0]->size());
    // A reference, so the second comparison reads the frame as it stands after the other chip has
    // moved.
    const InteractionTest::Rect& frame = InteractionTest::splashFirstChip;
    EXPECT_EQ(QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)), first);

    row->chips()[1]->move(400, 0);
    QApplication::processEvents();
    EXPECT_EQ(QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)), first)
        << "another chip writes nothing";
}

TEST(BayTests, ABlurbOfOneLineStillTakesItsFloorAndALongOneGrowsTheBay) {
    Bay short_(Theme::dark(), "Yours", "A file", "One line.", new QWidget);
    std::string blurb;
    for (int k = 0; k < 80; ++k) blurb += "words ";
    Bay long_(Theme::dark(), "Yours", "A file", blurb, new QWidget);
    for (Bay* bay : {&short_, &long_}) {
        // heightForWidth() is negative when height does not depend on width, and the size hint
        // then serves. Both bays get the same width, so the blurb alone makes the difference.
        bay->resize(300, bay->heightForWidth(300) > 0 ? bay->heightForWidth(300) : bay->sizeHint().height());
        bay->show();
    }
    QApplication::processEvents();
    EXPECT_EQ(short_.kickerLabel()->text(), QStringLiteral("YOURS"));
    EXPECT_GE(short_.blurbLabel()->height(), 56);
    EXPECT_GT(long_.blurbLabel()->height(), short_.blurbLabel()->height());
}

} // namespace
} // namespace quib
