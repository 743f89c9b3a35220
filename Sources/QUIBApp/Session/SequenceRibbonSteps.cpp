/*
 * Builds the sequence ribbon from a structure's first chain and turns clicks, drags and searches
 * on it into script statements. The script's own cards are the record of which residues are open:
 * a gesture reads that set from them, works out the new one, then removes and submits lines until
 * the script agrees. Selections travel the other way, from atoms to residues to ribbon columns,
 * and the first selected column is where a newly fitted window is focused.
 */
#include <algorithm>

#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBData/Analysis/ResiduePhrase.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Panels/ResidueOpening.hpp"
#include "QUIBStyle/Panels/RibbonDrawing.hpp"

namespace quib {

namespace {

bool hasClause(const Statement& statement, Modifier::Kind kind, std::string_view canonical) {
    return std::any_of(statement.modifiers.begin(), statement.modifiers.end(),
                       [&](const Modifier& m) { return m.kind == kind && m.canonical == canonical; });
}

std::string objectText(const Statement& statement) { return statement.object ? statement.object->text() : ""; }

// A residue opened as sticks, or coloured by element, by the ribbon or a chip.
bool opensAsSticks(const Statement& statement) {
    // The prefix keeps its trailing space, so an object such as "chain A" or "residues 10 to 20"
    // is not taken for a residue the ribbon opened.
    return statement.verb == Verb::show && hasClause(statement, Modifier::Kind::asStyle, "as sticks") &&
           objectText(statement).starts_with("residue ");
}
bool coloursByElement(const Statement& statement) {
    return statement.verb == Verb::colour && hasClause(statement, Modifier::Kind::byProperty, "by element") &&
           objectText(statement).starts_with("residue ");
}

} // namespace

std::optional<AnnotationRibbon> ShellView::ribbonFor(const Structure& structure,
                                                     const std::vector<AssertedAnnotation>& asserting) {
    return ribbonFor(structure, asserting, ShellAnnotations::derivedAnnotations(structure));
}

// Where two claims cover one residue, the later one's text replaces the earlier's.
std::map<std::int64_t, std::string> ShellView::assertedTexts(const Structure& structure,
                                                            const std::vector<AssertedAnnotation>& asserting) {
    std::map<std::int64_t, std::string> texts;
    for (const AssertedAnnotation& annotation : asserting)
        for (std::int64_t residue : annotation.residueIndices(structure)) texts[residue] = annotation.text();
    return texts;
}

std::optional<AnnotationRibbon> ShellView::ribbonFor(const Structure& structure,
                                                     const std::vector<AssertedAnnotation>& asserting,
                                                     const std::vector<DerivedAnnotation>& derived) {
    // The chain is taken from chains[0] below, so a structure without chains has to leave here.
    if (structure.chains.empty()) return std::nullopt;
    const SecondaryStructure secondary = DSSP::assign(structure);
    // emplace keeps the first annotation to reach a residue, the opposite of assertedTexts. The
    // pointers lead into `derived`, which must outlive this map.
    std::map<std::int64_t, const DerivedAnnotation*> siteOf;
    for (const DerivedAnnotation& annotation : derived)
        for (std::int64_t residue : annotation.residues) siteOf.emplace(residue, &annotation);
    ChainSequence sequence;
    sequence.chain = structure.chains[0].authAsymID;
    for (std::int64_t r = 0; r < structure.residueCount(); ++r) {
        const Residue& residue = structure.residues[static_cast<std::size_t>(r)];
        if (residue.chainIndex != 0) continue;
        const auto letter = Aligner::oneLetter(residue.compID);
        // A residue with no one-letter code gets no column, so column numbers and residue indices
        // drift apart; code that starts from a column must go through its residueIndex.
        if (!letter) continue;
        ChainSequence::Entry entry;
        // An unobserved residue keeps its letter and its place in the sequence but has no index,
        // which is how handleRibbon knows to pass over it.
        entry.residueIndex = residue.isObserved ? std::optional<std::int64_t>(r) : std::nullopt;
        entry.oneLetter = *letter;
        if (residue.isObserved) entry.secondary = secondary.kind(r).rawValue().front();
        entry.isObserved = residue.isObserved;
        entry.authorNumber = residue.authSeqID;
        entry.confidence = ShellSequence::meanB(r, structure);
        if (auto site = siteOf.find(r); site != siteOf.end()) {
            entry.site = site->second->kind.glyph();
            entry.siteLabel = site->second->label + " · " + site->second->evidence;
            entry.siteSelection = site->second->phrase(structure);
        }
        sequence.residues.push_back(entry);
    }
    if (sequence.residues.empty()) return std::nullopt;
    // The same per-residue mean is labelled as pLDDT for a predicted model and as a B-factor for
    // any other.
    return AnnotationRibbon::build(sequence, assertedTexts(structure, asserting),
                                   structure.method.isPredicted() ? ConfidenceKind::pLDDT : ConfidenceKind::bFactor);
}

// Finds the columns under the current selection by resolving it again on the shown structure. An
// empty set stands for no selection as well as for one that cannot be read or resolved.
std::set<std::int64_t> ShellView::selectedSpan() const {
    std::set<std::int64_t> columns;
    const auto& selected = scene.scene().selected;
    const RevisedRibbon& ribbon = sequence.ribbon();
    if (!shown.structure() || !selected || !ribbon) return columns;
    // The selection as `select` read it, when the statement that made it was read.
    const auto& said = scene.scene().statements;
    // Searched from the newest statement back, so when the same words were selected twice the
    // later reading is used.
    const auto made = std::find_if(said.rbegin(), said.rend(), [&](const Statement& statement) {
        return statement.verb == Verb::select && statement.object && statement.object->text() == *selected;
    });
    const SubjectReading* reading = made == said.rend() ? nullptr : made->readingOf("select", *selected);
    if (!reading || !reading->object) return columns;
    std::set<std::int64_t> residues;
    try {
        // Many atoms share a residue, and the set folds them into one entry; an atom with a
        // negative residue index belongs to none and is left out.
        for (std::int64_t atom : SelectionEngine(*shown.structure()).resolve(*reading->object).atomIndices()) {
            const std::int64_t residue = shown.structure()->atoms.residueIndex[static_cast<std::size_t>(atom)];
            if (residue >= 0) residues.insert(residue);
        }
    } catch (const std::exception&) {
        return columns;
    }
    // Selected residues outside the ribbon's chain match no column here and drop out.
    for (const RibbonColumn& column : ribbon->columns)
        if (column.residueIndex && residues.contains(*column.residueIndex)) columns.insert(column.column);
    return columns;
}

// Hovering only updates the pointed label. A click on the sites track runs that site's statement
// if there is one that parses; otherwise it falls through and opens the residue like any other
// click.
void ShellView::handleRibbon(const RibbonGesture& gesture) {
    const RibbonSpan span = gesture.span();
    const RevisedRibbon& ribbon = sequence.ribbon();
    if (gesture.kind == RibbonGesture::Kind::hover) {
        if (ribbon && span.from >= 0 && span.from < ribbon->columnCount()) {
            const PointedText text =
                ribbon->columns[static_cast<std::size_t>(span.from)].pointed(sequence.ribbonChain());
            sequence.point(OverlayLine::Pointed{text.label, text.evidence});
            if (auto* observer = SessionObserver::current()) observer->labelPointed(text.label);
        } else {
            // Off either end of the ribbon, both the overlay and the observer are told that
            // nothing is pointed at.
            sequence.point(std::nullopt);
            if (auto* observer = SessionObserver::current()) observer->labelPointed("");
        }
        return;
    }
    if (gesture.kind == RibbonGesture::Kind::click && gesture.track == RibbonTrack::sites && ribbon) {
        if (auto line = ribbon->siteStatement(gesture.column)) {
            if (auto statement = Canon::tryParse(*line)) {
                // The statement is already parsed, so it goes straight to the scene and then to
                // the script, without passing through submit. An exception from apply leaves the
                // script without the line.
                scene.apply(*statement, ScriptLocale::enGB, std::nullopt);
                script.append(*statement);
                if (auto* observer = SessionObserver::current())
                    observer->statementRan(statement->render(ScriptLocale::enGB));
                scriptCounted();
                const auto& column = ribbon->columns[static_cast<std::size_t>(gesture.column)];
                // recordNotices files under whichever line is last in the scene's script when it
                // is called, so this has to follow the apply.
                if (column.siteLabel) cards.recordNotices({"site     " + *column.siteLabel});
                return;
            }
        }
    }
    if (!ribbon || !shown.structure()) return;
    std::vector<std::string> phrases;
    // Both ends count: a drag over columns 3 to 5 visits 3, 4 and 5, while a click visits
    // span.from alone. Columns off the ribbon or without an observed residue are skipped one by
    // one, so the rest of the drag still counts.
    const std::int64_t last = gesture.kind == RibbonGesture::Kind::drag ? span.to : span.from;
    for (std::int64_t c = span.from; c <= last; ++c) {
        if (c < 0 || c >= ribbon->columnCount()) continue;
        const auto& index = ribbon->columns[static_cast<std::size_t>(c)].residueIndex;
        if (!index) continue;
        if (auto phrase = ResiduePhrase::of(*index, *shown.structure())) phrases.push_back(*phrase);
    }
    if (phrases.empty()) return;
    const std::vector<std::string> open = phrases.size() == 1
                                              ? ResidueOpening::afterClick(phrases.front(), openResiduePhrases(), false)
                                              : ResidueOpening::afterDrag(phrases, openResiduePhrases(), false);
    // The sticks and colour lines are brought into step first, since that may rebuild the scene
    // from the script; the selection and the look are then submitted on top of the result.
    setOpenResidues(open);
    submit(ResidueOpening::selectStatement(open));
    if (auto look = ResidueOpening::lookStatement(open)) submit(*look);
}

// A disabled card does not count as open, so a click on its residue is worked out as if the
// residue were closed.
std::vector<std::string> ShellView::openResiduePhrases() const {
    std::vector<std::string> phrases;
    for (const ScriptWorkspace::Card& card : script.cards())
        if (card.enabled && opensAsSticks(card.statement)) phrases.push_back(objectText(card.statement));
    return phrases;
}

// Makes the script's sticks and colour cards match the wanted phrases. With A and B open and B and
// C wanted, A's two lines are removed, B's are left where they stand and C gains two new ones.
void ShellView::setOpenResidues(const std::vector<std::string>& wanted) {
    struct Opened {
        std::int64_t id;
        std::string phrase;
    };
    // Ids and phrases are copied out before any removal, because script.remove changes the list of
    // cards being walked.
    std::vector<Opened> sticks, colours;
    for (const ScriptWorkspace::Card& card : script.cards()) {
        if (opensAsSticks(card.statement)) sticks.push_back({card.id, objectText(card.statement)});
        if (coloursByElement(card.statement)) colours.push_back({card.id, objectText(card.statement)});
    }
    auto isWanted = [&](const std::string& phrase) {
        return std::find(wanted.begin(), wanted.end(), phrase) != wanted.end();
    };
    bool deleted = false;
    for (const std::vector<Opened>* list : {&sticks, &colours})
        for (const Opened& opened : *list) {
            if (isWanted(opened.phrase)) continue;
            try {
                script.remove(opened.id);
                deleted = true;
            } catch (const std::exception&) {
                // A later line leans on it; it stays.
            }
        }
    // One rebuild serves all the removals, and it comes before the submits so that new lines run
    // on a scene already without the closed residues.
    if (deleted) rebuildFromScript();
    // The lists still hold the removed cards, which does no harm: a card was removed only if its
    // phrase is not wanted, and only wanted phrases are asked about.
    auto carried = [](const std::vector<Opened>& list, const std::string& phrase) {
        return std::any_of(list.begin(), list.end(), [&](const Opened& o) { return o.phrase == phrase; });
    };
    for (const std::string& phrase : wanted)
        if (!carried(sticks, phrase)) submit("show " + phrase + " as sticks");
    for (const std::string& phrase : wanted)
        if (!carried(colours, phrase)) submit("colour " + phrase + " by element");
}

} // namespace quib

namespace quib {

void ShellView::setSearchQuery(std::string query) {
    sequence.setQuery(std::move(query));
    updateSearch();
}

// Must run again whenever the query or the ribbon changes, as the stored result is worked out from
// this ribbon's columns.
void ShellView::updateSearch() {
    const RevisedRibbon& ribbon = sequence.ribbon();
    if (!ribbon || sequence.searchQuery().empty()) {
        sequence.found(std::nullopt);
        return;
    }
    // Names are gathered from the whole structure, not just the ribbon's chain, so the search also
    // knows components that have no column.
    std::set<std::string, std::less<>> components;
    if (shown.structure())
        for (const Residue& residue : shown.structure()->residues) components.insert(residue.compID);
    sequence.found(SequenceSearch::run(sequence.searchQuery(), ribbon->columns, sequence.ribbonChain(), components));
}

void ShellView::submitSearch() {
    const std::optional<SequenceSearch::Result>& searchResult = sequence.searchResult();
    if (!searchResult) return;
    if (searchResult->statement) {
        // Copied because searchResult refers to state held by sequence, which should not be relied
        // on once submit has run.
        const std::string statement = *searchResult->statement;
        submit(statement);
        submit("look at the selection");
    } else if (searchResult->askTheModel) {
        askTheModel(sequence.searchQuery());
    }
}

void ShellView::fitWindow(std::int64_t columns, double width) {
    if (width <= 1) return;
    const std::set<std::int64_t> span = selectedSpan();
    // The set is ordered, so its first element is the leftmost selected column. The width passed
    // on is what the row labels leave, held to at least 1.
    const std::optional<std::int64_t> focus = span.empty() ? std::nullopt : std::optional(*span.begin());
    sequence.fit(SequenceWindow::initial(columns, std::max(width - ShellSequence::ribbonLabelAllowance, 1.0), focus));
}

void ShellView::fitWindowToRibbon() {
    const RevisedRibbon& ribbon = sequence.ribbon();
    const std::optional<double>& width = sequence.blockWidth();
    if (!ribbon || !width) return;
    // A window whose total still equals the column count is kept, so a rebuild of the same length
    // does not undo the user's scrolling; going from 300 columns to 310 fits a new one.
    if (const auto& window = sequence.window(); !window || window->total != ribbon->columnCount())
        fitWindow(ribbon->columnCount(), *width);
}

void ShellView::refitWindow(double width) { sequence.refit(width); }

std::vector<std::uint8_t> ShellView::figureResidueColours() const {
    const SequenceColouring colouring = requests.sequenceColouring.get();
    // In B-factor mode the figure's colours are used only if the script colours by B-factor too.
    // An empty vector tells the caller that the ribbon does not follow the figure.
    const bool follows = colouring == SequenceColouring::figure ||
                         (colouring == SequenceColouring::bfactor && scriptColourMode() == SequenceColouring::bfactor);
    return follows ? sequence.ribbonColours() : std::vector<std::uint8_t>{};
}

void ShellView::scrubWindow(double fraction) { sequence.scrub(fraction); }

} // namespace quib
