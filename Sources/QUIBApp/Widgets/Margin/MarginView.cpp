#include "QUIBApp/Widgets/Margin/MarginView.hpp"

#include <QAbstractScrollArea>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <iostream>

#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBApp/Widgets/Margin/FeaturePanel.hpp"
#include "QUIBApp/Widgets/Margin/MarginLine.hpp"
#include "QUIBApp/Widgets/Margin/MarginMeters.hpp"
#include "QUIBApp/Widgets/Margin/MarginPanelViews.hpp"
#include "QUIBApp/Widgets/Margin/MarginTabs.hpp"
#include "QUIBApp/Widgets/Margin/MatrixCard.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBStyle/Panels/MarginState.hpp"

namespace quib {

using widgets::colour;
using widgets::qtext;

namespace {

// No on-device language model exists for this platform.
constexpr bool onDeviceModelAvailable = false;

// A line of the column, with the tokens of its statement when it has one and is no continuation.
MarginLineData lineData(std::int64_t index, std::string text, std::vector<std::string> notes,
                        const std::optional<Statement>* statement) {
    MarginLineData data{index, std::move(text), std::move(notes)};
    if (!statement || !*statement || MarginScript::isContinuation(data.line)) return data;
    data.swatch = MarginTokens::swatch(**statement);
    data.emphasised = MarginTokens::emphasised(**statement);
    data.subject = MarginTokens::subject(**statement);
    return data;
}

} // namespace

MarginView::MarginView(const Theme& theme, MarginCallbacks calls, const std::vector<std::string>& launchArguments,
                       QWidget* parent)
    : QWidget(parent), theme_(theme), calls_(std::move(calls)) {
    setObjectName(QStringLiteral("marginView"));
    setFixedWidth(columnWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    tab_ = MarginScript::requestedTab(launchArguments, &std::cerr);
    expanded_ = MarginScript::expandRequested(launchArguments);
    in_.ramaPoints = &rama_;
    in_.contacts = &contacts_;
    in_.chat = &chat_;
    in_.ligands = &ligands_;
    in_.ligandHalos = &halos_;
    in_.interactions = &kinds_;
    in_.modelRows = &modelRows_;
    lines_ = new ScriptLinesModel(this);
    delegate_ = new MarginLineDelegate(theme_, *lines_, this);

    // The surface keeps 8 points clear above, right and below; inside it the
    // sections scroll as one only when the column is too short for them all
    // to show their text whole.
    QVBoxLayout* frame = margin::stack(this, 0, {0, 8, 8, 8}, false);
    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("marginScroller"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller_->viewport()->setAutoFillBackground(false);
    margin::themeScrollBars(scroller_, theme_);
    frame->addWidget(scroller_);
    auto* body = new margin::ShrinkColumn;
    body->setObjectName(QStringLiteral("marginBody"));
    scroller_->setWidget(body);
    // The area fills what it holds with the window's ground; the surface shows through instead.
    body->setAutoFillBackground(false);

    QVBoxLayout* stack = margin::stack(body, 8, {16, 4, 8, 4}, false);
    appearance_ = new QWidget(body);
    appearance_->setObjectName(QStringLiteral("appearanceSlot"));
    QHBoxLayout* top = margin::row(appearance_, 0);
    top->addStretch(1);
    stack->addWidget(appearance_);

    auto* gauges = new QWidget(body);
    QVBoxLayout* gaugeStack = margin::stack(gauges, 8, {0, 8, 0, 0}, false);
    modelMeter_ = new MeterView(theme_, "on-device model", gauges);
    gpuMeter_ = new MeterView(theme_, "GPU", gauges);
    state_ = new QWidget(gauges);
    margin::stack(state_, 8, {}, false);
    gaugeStack->addWidget(modelMeter_);
    gaugeStack->addWidget(gpuMeter_);
    gaugeStack->addWidget(state_);
    stack->addWidget(gauges);

    panel_ = new FeaturePanel(
        theme_, Binding<FeatureTab>{[this] { return tab_; }, [this](FeatureTab t) { tab_ = t; }},
        Binding<bool>{[this] { return expanded_; }, [this](bool e) { setExpanded(e); }},
        [this](FeatureTab tab) { return content(tab); }, body);
    // The feature panel and the panels ask for their content's height and,
    // when the column is short, give way alike down to a few rows each; the
    // feature panel takes whatever is left over.
    panel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    stack->addWidget(panel_);

    MarginCallbacks panelCalls = calls_;
    annotations_ = new AnnotationsPanel(theme_, panelCalls, body);
    interactions_ = new InteractionsPanel(theme_, panelCalls, body);
    model_ = new ModelPanel(theme_, panelCalls, body);
    stack->addWidget(annotations_);
    stack->addWidget(interactions_);
    stack->addWidget(model_);
    setExpanded(expanded_);
}

MarginView::~MarginView() = default;

void MarginView::setTab(FeatureTab tab) {
    tab_ = tab;
    panel_->refresh();
}

void MarginView::setExpanded(bool expanded) {
    expanded_ = expanded;
    // Expanded, the feature panel takes the column and the panels fold away.
    for (QWidget* panel :
         {static_cast<QWidget*>(annotations_), static_cast<QWidget*>(interactions_), static_cast<QWidget*>(model_)})
        if (panel) panel->setVisible(!expanded_ && !snapshot_);
    if (holder_ && tab_ == FeatureTab::ligand) fillTab(holder_, tab_);
}

QWidget* MarginView::tabContent() const { return holder_; }

void MarginView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The surface keeps 8 points clear above, right and below.
    const QRectF surface = QRectF(rect()).adjusted(0, 8, -8, -8);
    QPainterPath path;
    path.addRoundedRect(surface, 16, 16);
    p.fillPath(path, snapshot_ ? colour(theme_.glass) : colour(theme_.chromeGround, 0.52));
}

bool MarginView::tabStands(const MarginInputs& inputs, bool snapshot) const {
    if (!holder_ || filledTab_ != tab_ || filledSnapshot_ != snapshot) return false;
    const auto same = [](const auto& held, const auto* given) { return given ? held == *given : held.empty(); };
    switch (tab_) {
    case FeatureTab::plip: return same(contacts_, inputs.contacts);
    case FeatureTab::rama:
        return inputs.structureState == in_.structureState && same(rama_, inputs.ramaPoints) &&
               inputs.ramaSelected == in_.ramaSelected && inputs.ramaModels == in_.ramaModels;
    case FeatureTab::header:
        return inputs.structureState == in_.structureState && (inputs.header != nullptr) == (in_.header != nullptr) &&
               (!inputs.header || *inputs.header == *in_.header);
    // The chat tab keeps itself; the others are cheap to make again.
    default: return false;
    }
}

void MarginView::show(const MarginInputs& inputs, bool snapshot) {
    // Only what the new inputs change is made again: a statement usually
    // touches what is in force and the script, not the tab or its lists.
    const bool tabStays = shownOnce_ && tabStands(inputs, snapshot);
    const bool rowsStay = shownOnce_ && snapshot == snapshot_ && inputs.state == in_.state;
    const bool chipsStay =
        shownOnce_ && snapshot == snapshot_ && inputs.subjects == in_.subjects && inputs.filter == in_.filter;
    chatChanged_ = !shownOnce_ || (inputs.chat ? chat_ != *inputs.chat : !chat_.empty());
    // A filter chosen shows other lines: the end followed is no longer the one in view.
    if (shownOnce_ && inputs.filter != in_.filter) followEnd_ = false;
    shownOnce_ = true;
    snapshot_ = snapshot;
    in_ = inputs;
    // Missing lists read as empty ones.
    const auto copy = [](auto& into, const auto* from) {
        if (from)
            into = *from;
        else
            into.clear();
    };
    copy(rama_, in_.ramaPoints);
    copy(contacts_, in_.contacts);
    copy(chat_, in_.chat);
    copy(ligands_, in_.ligands);
    copy(halos_, in_.ligandHalos);
    copy(kinds_, in_.interactions);
    copy(modelRows_, in_.modelRows);
    in_.ramaPoints = &rama_;
    in_.contacts = &contacts_;
    in_.chat = &chat_;
    in_.ligands = &ligands_;
    in_.modelRows = &modelRows_;
    structure_ = in_.structure ? std::optional<Structure>(*in_.structure) : std::nullopt;
    in_.structure = structure_ ? &*structure_ : nullptr;
    in_.header = structure_ && structure_->header ? &*structure_->header : nullptr;
    component_ = in_.ligandComponent ? std::optional<ChemComponent>(*in_.ligandComponent) : std::nullopt;
    in_.ligandComponent = component_ ? &*component_ : nullptr;
    pae_ = in_.pae ? std::optional<PredictedAlignedError>(*in_.pae) : std::nullopt;
    in_.pae = pae_ ? &*pae_ : nullptr;
    validation_ = in_.validation ? std::optional<ValidationReport>(*in_.validation) : std::nullopt;
    in_.validation = validation_ ? &*validation_ : nullptr;
    in_.ligandHalos = &halos_;
    in_.interactions = &kinds_;
    appearance_->setVisible(!snapshot_);
    // A snapshot lays everything out at once, with nothing to scroll.
    scroller_->setVerticalScrollBarPolicy(snapshot_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    for (QWidget* panel :
         {static_cast<QWidget*>(annotations_), static_cast<QWidget*>(interactions_), static_cast<QWidget*>(model_)})
        panel->setVisible(!expanded_ && !snapshot_);

    // The meters read the shared records at every rebuild.
    modelMeter_->followModel(ModelMeter::shared(), onDeviceModelAvailable);
    gpuMeter_->readGpu(FrameCounter::shared());
    rebuildState(!rowsStay, !chipsStay);

    // The script lines: the filter note, then the lines the filter keeps, numbered in the whole script.
    std::vector<MarginLineData> shown;
    for (auto& [index, text] : MarginScript::visibleLines(in_.script, in_.filter)) {
        const auto notes = in_.notices.find(index);
        const auto at = std::size_t(index);
        shown.push_back(lineData(index, std::move(text),
                                 notes == in_.notices.end() ? std::vector<std::string>{} : notes->second,
                                 at < in_.statements.size() ? &in_.statements[at] : nullptr));
    }
    std::optional<std::string> note;
    if (in_.filter)
        note = MarginState::filterNote(std::int64_t(shown.size()), std::int64_t(in_.script.size()), *in_.filter);
    lines_->set(std::move(shown), std::move(note));
    const bool grew = lineCount_ && *lineCount_ != in_.script.size();
    lineCount_ = in_.script.size();

    if (!holder_)
        panel_->refresh();
    else if (!tabStays)
        fillTab(holder_, tab_);
    if (grew) scrollToLast();

    annotations_->show(in_.annotations, in_.offline);
    interactions_->show(kinds_);
    model_->show(modelRows_, in_.modelSummary);
}

void MarginView::restyle() {
    if (!shownOnce_) return;
    annotations_->forgetShown();
    interactions_->forgetShown();
    model_->forgetShown();
    // The live chat tab is made again too; its draft is kept apart from it.
    chatTab_ = nullptr;
    shownOnce_ = false;
    const MarginInputs again = in_;
    show(again, snapshot_);
    panel_->refresh();
    // Scroll bars made with the column keep the colours they were made with.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) margin::themeScrollBars(area, theme_);
    // The window repaints every view after a switch, this column's parts among them.
}

void MarginView::rebuildState(bool rows, bool chipRow) {
    auto* parts = static_cast<QVBoxLayout*>(state_->layout());
    if (rows) {
        if (stateBox_) margin::retire(stateBox_);
        stateBox_ = nullptr;
        if (!in_.state.empty()) {
            auto* box = new margin::EntryWell(theme_, state_);
            QVBoxLayout* lines = margin::stack(box, 2, {12, 6, 12, 6}, false);
            lines->addWidget(margin::label("in force", 11, theme_.accent, QFont::DemiBold));
            for (const MarginState::Row& row : in_.state)
                lines->addWidget(margin::pairRow(row.label, row.detail, 46, 6, theme_, false));
            parts->insertWidget(0, box);
            stateBox_ = box;
        }
    }
    if (!chipRow) return;
    // A chip of the old row may be the sender of the click that brought us here.
    if (stateChips_) margin::retire(stateChips_);
    stateChips_ = nullptr;
    if (in_.subjects.empty() || snapshot_) return;
    auto* chips = new QWidget;
    QHBoxLayout* across = margin::row(chips, 4);
    // A chip wider than the row wraps its title, so scrolling to it shows it whole.
    const int row = state_->width() > 0 && state_->width() < columnWidth ? state_->width() : columnWidth - 40;
    const auto chip = [&](std::optional<std::string> value, const std::string& title) {
        auto* button = new QPushButton(widgets::wrapped(qtext(title), widgets::font(11), row - 16), chips);
        const bool selected = in_.filter == value;
        button->setFont(widgets::font(11));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 9px; padding: 4px 8px; "
                                             "background: %1; color: %2; }")
                                  .arg(colour(selected ? theme_.accent : theme_.chip).name(QColor::HexArgb),
                                       colour(selected ? theme_.chromeGround : theme_.secondaryText).name()));
        connect(button, &QPushButton::clicked, this, [this, value] {
            if (calls_.onFilter) calls_.onFilter(value);
        });
        across->addWidget(button);
    };
    chip(std::nullopt, "all");
    for (const std::string& subject : in_.subjects) chip(subject, subject);
    across->addStretch(1);
    auto* scroller = new QScrollArea(state_);
    scroller->setObjectName(QStringLiteral("filterChips"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(chips);
    scroller->setFixedHeight(chips->sizeHint().height());
    // As tall as its chips: the column's spare height is the feature panel's.
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scroller->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);
    // The wheel moves the row along, as it has no scroll bar to drag.
    scroller->viewport()->installEventFilter(this);
    parts->addWidget(scroller);
    stateChips_ = scroller;
    chipsViewport_ = scroller->viewport();
}

QWidget* MarginView::content(FeatureTab tab) {
    auto* holder = new QWidget;
    margin::stack(holder, 0, {}, false);
    holder_ = holder;
    fillTab(holder, tab);
    return holder;
}

void MarginView::fillTab(QWidget* holder, FeatureTab tab) {
    QLayout* layout = holder->layout();
    filledTab_ = tab;
    filledSnapshot_ = snapshot_;
    // The live chat tab stays, with its draft and focus; only its log follows the chat.
    if (tab == FeatureTab::chat && !snapshot_ && chatTab_ && chatTab_->parentWidget() == holder) {
        if (!chatChanged_) return;
        if (chatLog_) margin::retire(chatLog_);
        if (!in_.chat->empty()) {
            chatLog_ = chatLog(chatTab_);
            static_cast<QVBoxLayout*>(chatTab_->layout())->insertWidget(1, chatLog_);
        }
        return;
    }
    // The old content may be the sender of the click that brought us here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) margin::retire(old);
        delete item;
    }
    QWidget* shown = nullptr;
    const Structure* structure = in_.structure;
    if (tab == FeatureTab::chat) {
        shown = chatTab();
    } else if (tab == FeatureTab::rama) {
        if (!structure)
            shown = new FeatureEmpty(theme_, tab);
        else if (rama_.empty())
            shown =
                margin::label(MarginScript::noRamachandran(*structure), 11, theme_.secondaryText, QFont::Normal, true);
        else
            shown = new RamaTab(theme_, *structure, rama_, in_.ramaSelected, in_.ramaModels, ramaCaptionHeight_, calls_);
    } else if (tab == FeatureTab::matrix) {
        if (in_.pae || in_.validation) {
            std::optional<std::string> method = in_.header ? in_.header->method : std::nullopt;
            shown = margin::scrolling(theme_, new MatrixCard(theme_, in_.pae, in_.validation, method, calls_.onOpen));
        } else if (in_.matrixFailure) {
            shown = margin::label("no matrix: " + *in_.matrixFailure, 11, theme_.secondaryText, QFont::Normal, true);
        } else {
            shown = new FeatureEmpty(theme_, tab);
        }
    } else if (tab == FeatureTab::header) {
        shown = in_.header ? static_cast<QWidget*>(margin::scrolling(theme_, new HeaderTab(theme_, *in_.header)))
                           : new FeatureEmpty(theme_, tab);
    } else if (tab == FeatureTab::ligand) {
        if (ligands_.empty()) {
            shown = new FeatureEmpty(theme_, tab);
        } else {
            LigandTab::Inputs given;
            given.ligands = &ligands_;
            given.index = in_.ligandIndex;
            given.component = in_.ligandComponent;
            given.failure = in_.ligandFailure;
            given.halos = in_.ligandHalos;
            given.interactions = in_.interactions;
            given.structure = structure;
            given.expanded = expanded_;
            shown = new LigandTab(theme_, given, calls_);
        }
    } else {
        if (contacts_.empty()) {
            shown = new FeatureEmpty(theme_, tab);
        } else {
            auto* contacts = new ContactsTab(theme_, contacts_, snapshot_, calls_);
            shown = snapshot_ ? static_cast<QWidget*>(margin::scrolling(theme_, contacts)) : contacts;
        }
    }
    if (shown) {
        shown->setParent(holder);
        layout->addWidget(shown);
    }
}

QWidget* MarginView::chatTab() {
    auto* tab = new QWidget;
    QVBoxLayout* stack = margin::stack(tab, 4, {}, false);
    if (snapshot_) {
        // Nothing scrolls in a snapshot: every line is laid out at once, at the top.
        auto* lines = new QWidget(tab);
        QVBoxLayout* rows = margin::stack(lines, 0, {}, false);
        if (lines_->filterNote()) {
            QLabel* note = margin::label(*lines_->filterNote(), 11, theme_.warning);
            note->setContentsMargins(0, 4, 0, 4);
            rows->addWidget(note);
        }
        for (int row = 0; row < lines_->rowCount(); ++row)
            if (const MarginLineData* data = lines_->line(row))
                rows->addWidget(new MarginLine(theme_, *data, lines_->expanded.count(data->index) > 0, lines));
        rows->addStretch(1);
        stack->addWidget(lines, 1);
    } else {
        auto* list = new ScriptColumn(tab);
        list->setObjectName(QStringLiteral("scriptColumn"));
        list->setModel(lines_);
        list->setItemDelegate(delegate_);
        list->setMouseTracking(true);
        list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        margin::themeScrollBars(list, theme_);
        list->viewport()->setAutoFillBackground(false);
        list->viewport()->installEventFilter(this);
        connect(list, &QListView::entered, this, [this](const QModelIndex& index) {
            const MarginLineData* data = lines_->line(index.row());
            if (!data || MarginScript::isContinuation(data->line)) {
                hovered(std::nullopt, -1);
                return;
            }
            hovered(data->subject, data->index);
        });
        // A line that opens its notes may now be the tallest, which the column
        // must find room for whole: its layout is asked again.
        connect(delegate_, &QAbstractItemDelegate::sizeHintChanged, list, [list] {
            list->doItemsLayout();
            list->updateGeometry();
        });
        QScrollBar* along = list->verticalScrollBar();
        connect(along, &QScrollBar::rangeChanged, list, [this, along](int, int maximum) {
            if (followEnd_) along->setValue(maximum);
        });
        connect(along, &QScrollBar::actionTriggered, list, [this] { followEnd_ = false; });
        column_ = list;
        columnViewport_ = list->viewport();
        stack->addWidget(list, 1);
    }
    if (!in_.chat->empty()) {
        chatLog_ = chatLog(tab);
        stack->addWidget(chatLog_);
    }
    if (!snapshot_) {
        auto* ask = new AskBox(
            theme_,
            [this](const std::string& text) {
                asking_.clear();
                if (calls_.onAsk) calls_.onAsk(text);
            },
            tab);
        ask->field()->setText(qtext(asking_));
        connect(ask->field(), &QLineEdit::textEdited, this,
                [this](const QString& text) { asking_ = widgets::utf8(text); });
        ask_ = ask;
        stack->addWidget(ask);
    }
    // Only the live tab is kept between rebuilds.
    chatTab_ = snapshot_ ? nullptr : tab;
    return tab;
}

QWidget* MarginView::chatLog(QWidget* tab) {
    auto* log = new ChatLog(theme_, *in_.chat);
    // Every answer keeps its whole height; a long log scrolls, its latest exchange in view.
    margin::Scroller* area = margin::scrolling(theme_, log, 120, tab);
    area->setObjectName(QStringLiteral("chatLog"));
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int maximum) { bar->setValue(maximum); });
    return area;
}

void MarginView::hovered(const std::optional<std::string>& subject, std::int64_t index) {
    if (onPreview) onPreview(subject);
    if (!calls_.onPointed) return;
    if (subject)
        calls_.onPointed(std::pair<std::string, std::string>{*subject, "line " + std::to_string(index + 1)});
    else
        calls_.onPointed(std::nullopt);
}

bool MarginView::eventFilter(QObject* watched, QEvent* event) {
    // Compared as a plain object: the filter also sees the viewport's events
    // while the list around it is being destroyed.
    if (event->type() == QEvent::Leave && columnViewport_ && watched == columnViewport_.data())
        hovered(std::nullopt, -1);
    if (event->type() == QEvent::Wheel && chipsViewport_ && watched == chipsViewport_.data()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint turn = wheel->angleDelta();
        if (auto* area = qobject_cast<QScrollArea*>(chipsViewport_->parentWidget())) {
            QScrollBar* along = area->horizontalScrollBar();
            along->setValue(along->value() - (turn.x() != 0 ? turn.x() : turn.y()) / 2);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MarginView::scrollToLast() {
    // A column put away with its tab, and not yet deleted, has nothing to show.
    if (!column_ || !column_->isVisibleTo(this) || in_.script.empty()) return;
    // A last line the filter hides moves nothing.
    // The last line is the last row, so its end is the column's.
    if (lines_->row(std::int64_t(in_.script.size()) - 1)) {
        followEnd_ = true;
        column_->verticalScrollBar()->setValue(column_->verticalScrollBar()->maximum());
    }
}

} // namespace quib
