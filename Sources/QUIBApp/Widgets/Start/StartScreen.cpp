/*
 * Builds a start page of a heading strip, four doors side by side, sentence chips and a footer, in
 * one column inside a scroll area. Entries and chips are turned into statements by SplashDoors
 * functions and leave through onStatement_, while help and browsing go out by their own routes.
 * The doors are made in a fixed order, because the SMILES door looks at what the archive door
 * made. Changes of the margin or the bottom strip run pad(), which sets the insets and then the
 * mask; a resize renews the mask alone. The requests object is used until the destructor, so it
 * must outlive the screen.
 */
#include "QUIBApp/Widgets/Start/StartScreen.hpp"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "QUIBApp/Widgets/QUIBApp.hpp"
#include "QUIBApp/Widgets/WidgetKit.hpp"
#include "QUIBApp/Window/SplashDoors.hpp"
#include "QUIBData/Chemistry/SMILES.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"

namespace quib {

using widgets::colour;
using widgets::ink;
using widgets::plainLabel;
using widgets::qtext;

namespace {

QFrame* startRule(const Theme& theme, bool vertical, QWidget* parent) {
    auto* line = new QFrame(parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    // The line has no frame shape to draw; it shows only because the widget fills itself with the
    // palette's window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour(theme.border));
    line->setPalette(palette);
    return line;
}

QPushButton* startPlainButton(const QString& text, double points, bool mono, const Colour& ink, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(widgets::font(points, QFont::Normal, mono));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; "
                                         "text-align: left; }"));
    // The parameter named ink hides the function of that name here, so the call has to be
    // qualified.
    widgets::ink(button, ink);
    return button;
}

// A door's content under its bay's heading.
QVBoxLayout* startColumn(QWidget* owner, int spacing) {
    // As wide as the bay, even where a row of chips wants more: a minimum
    // wider than the bay has the bay measure the texts' heights at the wrong
    // width and cut off their last lines.
    owner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(owner);
    // No margins here, since the bay already keeps its own around the content.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The "Browse…" button: plain text on a chip-filled rounded rectangle.
class BrowseButton : public QPushButton {
public:
    BrowseButton(const Theme& theme, QWidget* parent)
        : QPushButton(QStringLiteral("Browse\u2026"), parent), theme_(theme) {
        setFlat(true);
        setFont(widgets::font(13));
        setCursor(Qt::PointingHandCursor);
    }
    // Leaves 16 at each side of the text and 8 above and below it.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        paintEdged(this, theme_.chip, theme_.border, 12);
        QPainter p(this);
        // The painter starts with the button's own font, the one sizeHint() measured with, so it
        // is not set again.
        p.setPen(colour(theme_.text));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    const Theme& theme_;
};

// A 10 × 10 swatch of one confidence band.
class BandSwatch : public QWidget {
public:
    // The colour is copied, so the swatch does not depend on the band it came from.
    BandSwatch(const Colour& fill, QWidget* parent) : QWidget(parent), fill_(fill) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour(fill_));
        // Without a pen there is no outline to keep inside, so the full rectangle is filled with
        // no half-point inset.
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    Colour fill_;
};

} // namespace

// MARK: fitting chips

FittingChips::FittingChips(const Theme& theme, const std::vector<std::string>& samples,
                           std::function<void(const std::string&)> action, QWidget* parent)
    : QWidget(parent) {
    // All four rows are made now and later only shown or hidden. They go from most chips to
    // fewest, so the last is the narrowest. The count is capped by the samples: with two samples
    // the rows hold 2, 2, 2 and 1.
    for (std::size_t n : {4, 3, 2, 1}) {
        const std::vector<std::string> first(samples.begin(), samples.begin() + std::min(n, samples.size()));
        auto* row = new ChipRow(theme, "Built in", first, action, this);
        row->hide();
        rows_.push_back(row);
    }
    // The width comes from the door's column, not from the chips; the chips are then chosen to
    // suit it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Chooses a row before a layout first asks sizeHint(), which reads shown_.
    fit();
}

QSize FittingChips::sizeHint() const { return rows_[shown_]->sizeHint(); }
// A minimum width of 0 lets the door become narrower than even the shortest row. The height is
// that of the one-chip row on a single line.
QSize FittingChips::minimumSizeHint() const { return {0, rows_.back()->sizeHint().height()}; }

void FittingChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

// Measures each row at its one-line width, lets SplashDoors choose one for the present width, and
// shows that row alone.
void FittingChips::fit() {
    std::vector<double> widths;
    for (ChipRow* row : rows_) widths.push_back(row->sizeHint().width());
    shown_ = SplashDoors::fittingRow(widths, width());
    for (std::size_t k = 0; k < rows_.size(); ++k) {
        if (k != shown_) rows_[k]->hide();
    }
    ChipRow* row = rows_[shown_];
    // The row is never made narrower than its one-line width, as it would then wrap onto a second
    // line. With 120 available and 150 needed it gets 150, and the last 30 are cut off at this
    // widget's edge.
    row->setGeometry(0, 0, std::max(width(), row->sizeHint().width()), row->sizeHint().height());
    // Shown after it is placed, so the position its first chip reports on appearing is the final
    // one.
    row->show();
}

// MARK: the screen

StartScreen::StartScreen(const Theme& theme, std::function<void(const std::string&)> onStatement,
                         FileRequests& requests, const std::vector<std::string>& bundledSamples, QWidget* parent)
    : QWidget(parent), onBrowse([] { QUIBApp::presentOpenPanel(); }),
      marginCover([&requests] { return requests.marginWidth.get(); }), onStatement_(std::move(onStatement)),
      requests_(requests), samples_(SplashDoors::samples(bundledSamples)) {
    setObjectName(QStringLiteral("startScreen"));
    padding_ = new QVBoxLayout(this);
    padding_->setSpacing(0);
    // A canvas too short for the screen scrolls it rather than squeezing its
    // blocks over one another; only the height scrolls, the width follows
    // the canvas as it always has.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area itself stays out of the Tab order, leaving the focus to the entries and
    // buttons.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // A thin bar in the screen's own colours, not the platform's light one.
    scroll_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(colour(theme.secondaryText).name(QColor::HexArgb)));
    padding_->addWidget(scroll_);
    content_ = new QWidget(scroll_);
    // An ignored width keeps the content's own minimum out of the reckoning. The scroll area can
    // then always fit it to the viewport, which matters because sideways scrolling is switched
    // off.
    content_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(32, 0, 32, 24);
    strip->setSpacing(24);
    strip->addWidget(plainLabel(QStringLiteral("QUIB"), 19, QFont::DemiBold, theme.text, content_), 0,
                     Qt::AlignBaseline);
    QLabel* tagline = plainLabel(
        QStringLiteral("A molecular structure viewer driven by plain English sentences. Open a structure, then say "
                       "what you want to see. Every sentence is kept in a script that redraws the figure."),
        13, QFont::Normal, theme.secondaryText, content_);
    tagline->setWordWrap(true);
    tagline->setMaximumWidth(520);
    // Up to its 520 points, then the flexible space takes the rest.
    tagline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    strip->addWidget(tagline, 1, Qt::AlignBaseline);
    // The filter and the entry in tall_ belong together: eventFilter() corrects the height on a
    // resize only for widgets found in that list.
    tagline->installEventFilter(this);
    tall_.push_back(tagline);
    strip->addSpacing(16);
    strip->addStretch(1);
    help_ = startPlainButton(QStringLiteral("help"), 13, true, theme.accent, content_);
    help_->setToolTip(QStringLiteral("What you can say"));
    // Only raises a flag on the requests object; the screen shows no help itself.
    connect(help_, &QPushButton::clicked, this, [this] { requests_.showingHelp = true; });
    strip->addWidget(help_, 0, Qt::AlignBaseline);
    column_->addLayout(strip);
    column_->addWidget(startRule(theme, false, content_));

    auto* doors = new QHBoxLayout;
    doors->setSpacing(0);
    // A braced list is evaluated from left to right, and this relies on it: archiveDoor() must
    // have set builtIn_ before smilesDoor() tests it. As arguments of a function call the doors
    // would have no such order.
    const std::vector<QWidget*> bays{archiveDoor(theme), predictedDoor(theme), localDoor(theme), smilesDoor(theme)};
    for (std::size_t k = 0; k < bays.size(); ++k) {
        if (k > 0) doors->addWidget(startRule(theme, true, content_));
        // Replaces the policy the bay gave itself. With the width ignored and equal stretch, the
        // four bays share the row evenly however long their texts are.
        bays[k]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        doors->addWidget(bays[k], 1);
        // The layout does not carry a wrapped text's height for its width up
        // through the nested rows: each bay asks for it when it is resized.
        bays[k]->installEventFilter(this);
        tall_.push_back(bays[k]);
        blocks_.push_back(bays[k]);
    }
    column_->addLayout(doors);
    // The stretches before and after the starters share the spare height equally. When there is
    // none, the fixed 16 still keeps the blocks apart.
    column_->addStretch(1);
    column_->addSpacing(16);
    blocks_.push_back(startersBlock(theme));
    column_->addWidget(blocks_.back());
    column_->addStretch(1);
    column_->addSpacing(16);
    blocks_.push_back(footer(theme));
    column_->addWidget(blocks_.back());
    // Handed over once its layout is filled; QScrollArea expects the layout to be in place before
    // this call.
    scroll_->setWidget(content_);
    // Scrolling shows up as Move events on the content, which eventFilter() waits for.
    content_->installEventFilter(this);
    // Set after the widget: the scroll area gives it a background of its own.
    content_->setAutoFillBackground(false);

    // The id is kept for the destructor. Changes to other fields are passed over, since they do
    // not alter the padding.
    observation_ = requests_.observe([this](const FileRequests::Change& change) {
        if (change.field == FileRequests::Field::marginWidth || change.field == FileRequests::Field::bottomStripHeight)
            pad();
    });
    // Sets the first padding and mask without waiting for a change.
    pad();
}

StartScreen::~StartScreen() {
    // The observer holds this pointer, so it must be removed before the screen is gone; a later
    // change would otherwise call pad() on a destroyed object.
    if (observation_ >= 0) requests_.stopObserving(observation_);
}

// Only watches: no event is consumed here, so the watched widgets still handle them all.
bool StartScreen::eventFilter(QObject* watched, QEvent* event) {
    // Scrolling moves the content, not the chips within it: each row tells
    // where its first chip now is in the window.
    if (watched == content_ && event->type() == QEvent::Move) {
        // The built-in chips exist only when there are samples. Of their rows only the visible one
        // is asked, and a row told to keep its frame to itself returns from report() without
        // sending anything.
        if (builtIn_) builtIn_->shown()->report();
        for (ChipRow* row : exampleRows_) row->report();
    }
    if (event->type() == QEvent::Resize)
        for (QWidget* item : tall_)
            if (item == watched) widgets::holdHeightForWidth(item);
    return QWidget::eventFilter(watched, event);
}

void StartScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mask is a fixed region and does not follow the widget's size, so it is worked out again
    // each time.
    clip();
}

void StartScreen::clip() {
    // The padding lies over the margin and the bottom strip, and over the
    // canvas between them: the pointer passes through it to what is below.
    const QMargins margins = padding_->contentsMargins();
    // Only the right and bottom insets are cut away; the 40 at the top stay part of the screen. At
    // 1000 by 700, with a right inset of 240 and a bottom one of 60, the region left is 760 by
    // 640. Painting is limited to it as well as the pointer.
    setMask(QRegion(rect().marginsRemoved(QMargins(0, 0, margins.right(), margins.bottom()))));
}

// Negative widths count as 0 and fractions are rounded to whole points, so 239.6 becomes 240.
// clip() reads the margins back from the layout and must therefore come last.
void StartScreen::pad() {
    const double trailing = marginCover ? marginCover() : 0.0;
    padding_->setContentsMargins(0, 40, int(std::lround(std::max(0.0, trailing))),
                                 int(std::lround(std::max(0.0, requests_.bottomStripHeight.get()))));
    clip();
}

// Sends the statements in the order given; without a callback they are dropped.
void StartScreen::say(const std::vector<std::string>& statements) const {
    for (const std::string& statement : statements)
        if (onStatement_) onStatement_(statement);
}

QWidget* StartScreen::archiveDoor(const Theme& theme) {
    auto* content = new QWidget(content_);
    QVBoxLayout* stack = startColumn(content, 8);
    // The samples serve both for the placeholder and as completions. The field gets its own copy
    // of the callback, so typed entries do not pass through say().
    archive_ = new AccessionField(theme, SplashDoors::archivePlaceholder(samples_), samples_,
                                  SplashDoors::archiveStatements, onStatement_, content);
    archive_->keepsEntryAfterSending = true;
    stack->addWidget(archive_);
    // Without samples builtIn_ is never made, and the code that uses it tests for that.
    if (!samples_.empty()) {
        builtIn_ = new FittingChips(
            theme, samples_, [this](const std::string& name) { say(SplashDoors::archiveStatements(name)); }, content);
        stack->addWidget(builtIn_);
        note_ = plainLabel(qtext(SplashDoors::sampleNote(samples_.size())), 11, QFont::Normal, theme.secondaryText,
                           content);
        note_->setWordWrap(true);
        stack->addWidget(note_);
    }
    // The content was made as a child of content_; the bay takes it over as its own child.
    return new Bay(theme, "Experimental", "Protein Data Bank",
                   "A deposited structure by its accession. Opens as a rainbow cartoon, N to C terminus.", content,
                   content_);
}

QWidget* StartScreen::predictedDoor(const Theme& theme) {
    auto* content = new QWidget(content_);
    QVBoxLayout* stack = startColumn(content, 8);
    // The completion list is empty, which leaves the placeholder as the single candidate for the
    // ghost.
    predicted_ = new AccessionField(theme, "P69905", {}, SplashDoors::predictedStatements, onStatement_, content);
    predicted_->keepsEntryAfterSending = true;
    stack->addWidget(predicted_);
    auto* legend = new QVBoxLayout;
    legend->setContentsMargins(0, 2, 0, 0);
    legend->setSpacing(2);
    const std::vector<RampBand>& bands = Ramps::pLDDT().bands;
    // Runs backwards, so the legend starts with the last band of the ramp and ends with the first.
    for (auto band = bands.rbegin(); band != bands.rend(); ++band) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new BandSwatch(band->colour, content), 0, Qt::AlignVCenter);
        row->addWidget(plainLabel(qtext(band->label), 11, QFont::Normal, theme.secondaryText, content), 0,
                       Qt::AlignVCenter);
        row->addStretch(1);
        legend->addLayout(row);
    }
    stack->addLayout(legend);
    QLabel* fetched = plainLabel(QStringLiteral("Fetched from ") + qtext(SplashDoors::predictedHost()) +
                                     QStringLiteral(" the first time, then cached. The ledger records it."),
                                 11, QFont::Normal, theme.secondaryText, content);
    fetched->setWordWrap(true);
    stack->addWidget(fetched);
    return new Bay(theme, "Predicted", "AlphaFold DB",
                   "A predicted model by UniProt accession. Opens coloured by pLDDT, so you see which parts to "
                   "believe.",
                   content, content_);
}

QWidget* StartScreen::localDoor(const Theme& theme) {
    auto* content = new QWidget(content_);
    QVBoxLayout* stack = startColumn(content, 8);
    // The key's hint goes under the button in a narrow column.
    auto* row = new FlowRow(content);
    browse_ = new BrowseButton(theme, row);
    // onBrowse is looked up at the click and not copied here, so a handler set after construction
    // is the one that runs.
    connect(browse_, &QPushButton::clicked, this, [this] {
        if (onBrowse) onBrowse();
    });
    row->add(browse_);
    // Text only; no shortcut is bound here.
    row->add(plainLabel(QStringLiteral("Ctrl+O"), 12, QFont::Normal, theme.secondaryText, row, true));
    stack->addWidget(row);
    QLabel* drop = plainLabel(QStringLiteral("or drop a file anywhere in this window"), 11, QFont::Normal,
                              theme.secondaryText, content);
    drop->setWordWrap(true);
    stack->addWidget(drop);
    QLabel* extensions =
        plainLabel(qtext(SplashDoors::readableExtensionsLine()), 11, QFont::Normal, theme.secondaryText, content, true);
    extensions->setContentsMargins(0, 2, 0, 0);
    extensions->setWordWrap(true);
    stack->addWidget(extensions);
    return new Bay(theme, "Yours", "A file on this computer",
                   "Your own model, map or saved session. Nothing leaves the machine.", content, content_);
}

QWidget* StartScreen::smilesDoor(const Theme& theme) {
    auto* content = new QWidget(content_);
    QVBoxLayout* stack = startColumn(content, 8);
    // Two lists in the same order: the strings feed the entry field, the names label the chips.
    std::vector<std::string> strings, names;
    for (const auto& example : SMILES::examples) {
        strings.emplace_back(example.smiles);
        names.emplace_back(example.name);
    }
    // Taking the first string as the placeholder needs at least one example to exist.
    smiles_ = new AccessionField(theme, strings.front(), strings, SplashDoors::smilesStatements, onStatement_, content);
    smiles_->keepsEntryAfterSending = true;
    stack->addWidget(smiles_);
    // A chip hands over the example's name, not its SMILES string, so exampleStatements() starts
    // from the name.
    const auto pick = [this](const std::string& name) { say(SplashDoors::exampleStatements(name)); };
    // Five names split into two and three. The limit keeps the iterators below within the list
    // when there are fewer than two.
    const std::size_t split = std::min<std::size_t>(2, names.size());
    exampleRows_.push_back(
        new ChipRow(theme, "Try one", std::vector<std::string>(names.begin(), names.begin() + split), pick, content));
    exampleRows_.push_back(
        new ChipRow(theme, "or", std::vector<std::string>(names.begin() + split, names.end()), pick, content));
    for (ChipRow* row : exampleRows_) {
        // The built-in structures come first on the screen (their door is made first).
        if (builtIn_) row->keepFrameToItself();
        stack->addWidget(row);
    }
    QLabel* note = plainLabel(QStringLiteral("Read by RDKit, which is inside the app. A string it cannot read is "
                                             "refused in its own words, naming the character it stopped at."),
                              11, QFont::Normal, theme.secondaryText, content);
    note->setWordWrap(true);
    note->setContentsMargins(0, 2, 0, 0);
    stack->addWidget(note);
    return new Bay(theme, "SMILES", "A molecule you type",
                   "A SMILES string, read on this computer: laid out flat and embedded in three dimensions. "
                   "Nothing is uploaded.",
                   content, content_);
}

QWidget* StartScreen::startersBlock(const Theme& theme) {
    auto* block = new QWidget(content_);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(32, 0, 32, 0);
    stack->setSpacing(16);
    stack->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Without samples there is no structure for the sentences to act on. The empty block is still
    // returned, as the caller puts it in the column either way.
    if (samples_.empty()) return block;
    const std::string first = samples_.front();
    startersText_ = plainLabel(qtext(SplashDoors::startersText(first)), 13, QFont::Normal, theme.secondaryText, block);
    stack->addWidget(startersText_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    const std::vector<std::string>& sentences = SplashDoors::starters();
    for (std::size_t k = 0; k < sentences.size(); ++k) {
        // Each chip keeps its own copies of the sample name and the sentence, so the click does
        // not depend on the loop's variables.
        auto* chip = new Chip(
            theme, sentences[k], true,
            [this, first, sentence = sentences[k]] { say(SplashDoors::starterStatements(first, sentence)); }, block);
        starters_.push_back(chip);
        // Fills two columns row by row: the fifth sentence, k = 4, goes to row 2, column 0.
        grid->addWidget(chip, int(k / 2), int(k % 2), Qt::AlignLeading);
    }
    stack->addLayout(grid);
    return block;
}

QWidget* StartScreen::footer(const Theme& theme) {
    auto* block = new QWidget(content_);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(32, 24, 32, 24);
    row->setSpacing(16);
    for (const SplashDoors::Link& link : SplashDoors::links()) {
        QPushButton* button = startPlainButton(qtext(link.title), 12, false, theme.secondaryText, block);
        button->setToolTip(qtext(link.address));
        // The address is copied into the handler, because the click comes long after the loop's
        // reference has ended. Strict parsing leaves a malformed address invalid instead of
        // guessing at it.
        connect(button, &QPushButton::clicked, this,
                [address = link.address] { QDesktopServices::openUrl(QUrl(qtext(address), QUrl::StrictMode)); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Takes the spare width, which keeps the links at one end and the version at the other.
    row->addStretch(1);
    row->addWidget(plainLabel(qtext(SplashDoors::versionLine()), 11, QFont::Normal, theme.secondaryText, block), 0,
                   Qt::AlignVCenter);
    return block;
}

// The focus goes to the line edit inside, as the AccessionField around it takes no typing itself.
void StartScreen::focusArchive() { archive_->field()->setFocus(Qt::OtherFocusReason); }

// The three fields keep their entries after a send, so this is what empties them. Each clear also
// runs the field's typed(), which hides the ghost and disables the send button.
void StartScreen::clearEntries() {
    for (AccessionField* field : {archive_, predicted_, smiles_}) field->field()->clear();
}

} // namespace quib
