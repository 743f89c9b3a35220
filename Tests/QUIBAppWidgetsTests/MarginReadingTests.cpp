#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBApp/Widgets/Margin/MarginLine.hpp"
#include "QUIBApp/Widgets/Margin/MarginView.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"

namespace quib {
namespace {

const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;

// A session with the structure loaded and a script long enough to wrap and
// to carry notes; its dictionary entries are read from the fixtures.
class MarginReadingTests : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (const char* was = std::getenv("QUIB_CCD_DIR")) ccdWas = was;
        if (const char* was = std::getenv("XDG_DATA_HOME")) dataWas = was;
        ::setenv("QUIB_CCD_DIR", (fixtures / "ccd").c_str(), 1);
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        view = std::make_unique<ShellView>();
        ASSERT_TRUE(view->loadStructure(fixtures / "mmcif" / (std::string(GetParam()) + ".cif"), std::nullopt,
                                        std::nullopt));
        for (const char* line : {"show the protein as surface, 50% transparent", "show the small molecules as sticks",
                                 "colour the ligand in deep violet", "label the ligand"})
            view->submit(line);
        view->awaitFetches(10);
    }
    void TearDown() override {
        view.reset();
        ShellView::awaitLookupWorkers(30);
        const auto restore = [](const char* name, const std::optional<std::string>& was) {
            if (was)
                ::setenv(name, was->c_str(), 1);
            else
                ::unsetenv(name);
        };
        restore("QUIB_CCD_DIR", ccdWas);
        restore("XDG_DATA_HOME", dataWas);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::optional<std::string> ccdWas, dataWas;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quib-margin-reading-" + std::to_string(::getpid()));
    std::unique_ptr<ShellView> view;
};

// Every widget's geometry, to tell when the layouts have come to rest.
std::map<const QWidget*, QRect> geometries(const QWidget& top) {
    std::map<const QWidget*, QRect> all;
    for (const QWidget* w : top.findChildren<QWidget*>()) all[w] = QRect(w->mapTo(&top, QPoint()), w->size());
    return all;
}

// Lays out until nothing moves: wrapped text settles its height over a few passes.
void settle(QWidget& top) {
    for (int pass = 0; pass < 20; ++pass) {
        const auto before = geometries(top);
        QApplication::processEvents();
        if (geometries(top) == before) return;
    }
    ADD_FAILURE() << "the margin never came to rest";
}

// The scrolling area whose viewport this is, if it is one.
const QAbstractScrollArea* areaOf(const QWidget* viewport) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget());
    return area && area->viewport() == viewport ? area : nullptr;
}

// Why this label's text does not show whole, or nothing when it does:
// too small for its text, or cut by a widget around it. Inside a scrolling
// area the label only has to lie within what scrolls.
std::optional<std::string> cut(const QLabel& label, const QWidget& top) {
    const QString text = label.text();
    if (label.wordWrap() || label.hasHeightForWidth()) {
        if (label.height() < label.heightForWidth(label.width()))
            return "squeezed below its wrapped height";
    } else {
        const QFontMetrics metrics(label.font());
        const QRect needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, text);
        if (needed.width() > label.contentsRect().width()) return "narrower than its text";
        if (needed.height() > label.contentsRect().height()) return "shorter than its text";
    }
    const QWidget* item = &label;
    QRect area = label.rect();
    while (item != &top) {
        const QWidget* parent = item->parentWidget();
        const QRect inParent = area.translated(item->pos());
        if (const QAbstractScrollArea* scrolling = areaOf(parent)) {
            // What scrolls may run past the viewport, but only the way it scrolls:
            // the filter chips scroll along, everything else up and down.
            const bool along = scrolling->objectName() == "filterChips";
            const QRect seen = parent->rect();
            if (!along && (inParent.left() < seen.left() || inParent.right() > seen.right()))
                return "cut at the side of a scrolling area";
            area = seen;
        } else {
            if (!parent->rect().contains(inParent))
                return std::string("cut by a ") + parent->metaObject()->className() + " " +
                       parent->objectName().toStdString();
            area = inParent;
        }
        item = parent;
    }
    return std::nullopt;
}

struct Look {
    const char* name;
    const Theme& theme;
};

TEST_P(MarginReadingTests, EveryTextOfTheMarginShowsWholeInBothThemesTallAndShort) {
    const std::vector<Look> looks = {{"dark", Theme::dark()}, {"light", Theme::light()}};
    // The window's full height, its smallest less a menu bar, and shorter still.
    for (const Look& look : looks)
        for (const int height : {1000, 616, 560})
            for (const FeatureTab tab : {FeatureTab::chat, FeatureTab::rama, FeatureTab::ligand, FeatureTab::plip}) {
                SCOPED_TRACE(std::string(GetParam()) + " " + look.name + " " + std::to_string(height) + " " +
                             std::string(tab.rawValue()));
                MarginMemo memo;
                MarginInputs inputs = MarginInputs::of(*view, memo);
                // A lookup that failed says why at length, and a file's path is a subject.
                for (MarginPanels::Chip& chip : inputs.annotations)
                    if (chip.id == "UniProt")
                        chip.state = MarginPanels::SourceState::absent(
                            "(network error: www.ebi.ac.uk: Could not resolve host: www.ebi.ac.uk)");
                inputs.subjects.push_back("\"/home/someone/structures/haemoglobin/deoxy/4hhb.cif\"");
                MarginView margin(look.theme, MarginCallbacks{}, {});
                margin.setTab(tab);
                margin.resize(MarginView::columnWidth, height);
                margin.show(inputs, false);
                margin.QWidget::show();
                settle(margin);

                for (const QLabel* label : margin.findChildren<QLabel*>()) {
                    if (!label->isVisibleTo(&margin) || label->text().isEmpty()) continue;
                    if (const auto why = cut(*label, margin))
                        ADD_FAILURE() << '"' << widgets::utf8(label->text()) << "\" is " << *why;
                }

                // A filter chip is never wider than its row, so scrolling along shows it whole.
                const auto* chipRow = margin.stateSection()->findChild<QScrollArea*>();
                ASSERT_TRUE(chipRow);
                for (const QPushButton* chip : chipRow->findChildren<QPushButton*>()) {
                    EXPECT_LE(chip->width(), chipRow->viewport()->width()) << widgets::utf8(chip->text());
                    const QRect needed = chip->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, chip->text());
                    EXPECT_LE(needed.width(), chip->width()) << widgets::utf8(chip->text());
                    EXPECT_LE(needed.height(), chip->height()) << widgets::utf8(chip->text());
                }

                // Laid-out neighbours never lie over each other.
                for (const QWidget* parent : margin.findChildren<QWidget*>()) {
                    if (!parent->layout() || !parent->isVisibleTo(&margin)) continue;
                    std::vector<const QWidget*> laid;
                    for (int k = 0; k < parent->layout()->count(); ++k)
                        if (QWidget* child = parent->layout()->itemAt(k)->widget(); child && child->isVisibleTo(&margin))
                            laid.push_back(child);
                    for (std::size_t a = 0; a < laid.size(); ++a)
                        for (std::size_t b = a + 1; b < laid.size(); ++b)
                            EXPECT_FALSE(laid[a]->geometry().intersects(laid[b]->geometry()))
                                << laid[a]->metaObject()->className() << " over " << laid[b]->metaObject()->className()
                                << " in " << parent->metaObject()->className();
                }

                // Scroll bars wear the theme, never the platform's white.
                const QString secondary = widgets::colour(look.theme.secondaryText).name().mid(1);
                for (const QScrollBar* bar : margin.findChildren<QScrollBar*>()) {
                    if (!bar->isVisibleTo(&margin)) continue;
                    EXPECT_TRUE(bar->styleSheet().contains(secondary, Qt::CaseInsensitive))
                        << "a scroll bar of a " << bar->parentWidget()->parentWidget()->metaObject()->className();
                }
                // What is taller than the column scrolls as one.
                const QWidget* body = margin.scroller()->widget();
                EXPECT_GE(margin.scroller()->verticalScrollBar()->maximum(),
                          body->height() - margin.scroller()->viewport()->height());

                if (tab != FeatureTab::chat) continue;
                // The script column shows whole lines only, each as tall as it was measured at its width.
                QListView* column = margin.column();
                ASSERT_TRUE(column);
                int shownLines = 0, previousBottom = -1;
                for (int row = 0; row < column->model()->rowCount(); ++row) {
                    const QRect line = column->visualRect(column->model()->index(row, 0));
                    if (!line.intersects(column->viewport()->rect())) continue;
                    ++shownLines;
                    EXPECT_TRUE(column->viewport()->rect().contains(line)) << "line " << row + 1 << " is cut";
                    EXPECT_GE(line.top(), previousBottom) << "line " << row + 1 << " lies over the one above";
                    previousBottom = line.bottom() + 1;
                    if (const MarginLineData* data = margin.lines()->line(row)) {
                        EXPECT_EQ(line.height(), MarginLine::heightFor(*data, false, line.width()))
                            << "line " << row + 1 << " is painted at another width than it was measured at";
                    }
                }
                EXPECT_GE(shownLines, std::min(ScriptColumn::leastLines, column->model()->rowCount()));
                ASSERT_TRUE(margin.askBox());
                EXPECT_EQ(margin.askBox()->field()->palette().color(QPalette::PlaceholderText),
                          widgets::colour(look.theme.secondaryText))
                    << "the placeholder is as readable as any secondary text";
            }
}

INSTANTIATE_TEST_SUITE_P(Entries, MarginReadingTests, ::testing::Values("1ubq", "4hhb", "1cbs"));

} // namespace
} // namespace quib
