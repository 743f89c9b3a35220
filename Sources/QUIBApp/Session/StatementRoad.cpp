// The statement road of a script's session: submit, compile and run, undo and rebuild, an echo's lines, and the recovery copy.

#include "QUIBApp/Session/ShellView.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/RecoveryCopy.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/FigureFile.hpp"
#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBData/Selection/SelectionError.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Schemes/ColourSchemeProvider.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Look/FigureAppearance.hpp"
#include "QUIBStyle/Look/FigureFormat.hpp"
#include "QUIBStyle/Look/StyleSheet.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"
#include "QUIBStyle/Script/SessionRecovery.hpp"
#include "QUIBStyle/Script/UnappliedStatements.hpp"
#include "QUIBStyle/Script/UnknownClause.hpp"

namespace quib {

namespace {

// The text a `load` names, its double quotes taken off both ends.
std::string loadText(const Statement& statement) {
    if (!statement.object) return "";
    const std::string text = statement.object->text();
    return std::string(text::trimmedOf(text, "\""));
}

} // namespace

ScriptSession::ScriptSession() : ScriptSession(FileRequests::shared(), FrameCounter::shared()) {}

ScriptSession::ScriptSession(FileRequests& requests, FrameCounter& frameCounter)
    : requests(requests), frameCounter_(frameCounter) {}

ScriptSession::~ScriptSession() {
    alive_.reset();
    // The last text handed over reaches the disk before the session is gone.
    RecoveryCopy::finishWrites();
}

ShellView::ShellView() : ShellView(FileRequests::shared(), FrameCounter::shared()) {}

ShellView::ShellView(FileRequests& requests, FrameCounter& frameCounter) : ScriptSession(requests, frameCounter) {
    // The Undo, Redo and Recover Last Session items raise pulses; each change
    // is one request, answered only on the main actor.
    observation_ = requests.observe([this](const FileRequests::Change& change) {
        if (!MainActor::isCurrent()) return;
        switch (change.field) {
        case FileRequests::Field::undo: undoLastStatement(); break;
        case FileRequests::Field::redo: redoLastStatement(); break;
        case FileRequests::Field::recoverRequested: recoverSession(); break;
        default: break;
        }
    });
}

ShellView::~ShellView() {
    alive_.reset();
    requests.stopObserving(observation_);
}

// MARK: the two entries

namespace {

// Files the cards of one act however it ends: what was left over before it
// into the chat log, then its own under the line it added, or as answers
// to what was said.
class ActFiling {
public:
    ActFiling(ScriptSession& view, std::string asked)
        : view_(view), asked_(std::move(asked)), before_(view.scene.scene().script.size()) {
        view_.cards.fileCards(before_, {}, view_.chatExchanges());
    }
    ~ActFiling() { view_.cards.fileCards(before_, asked_, view_.chatExchanges()); }
    ActFiling(const ActFiling&) = delete;
    ActFiling& operator=(const ActFiling&) = delete;

private:
    ScriptSession& view_;
    std::string asked_;
    std::size_t before_;
};

} // namespace

void ScriptSession::runFiled(const std::string& asked) {
    ActFiling filing(*this, asked);
    run();
}

void ScriptSession::submit(const std::string& text) { submit(text, nullptr); }

void ScriptSession::submit(const std::string& text, const CommandLayer::Echo& compiled) { submit(text, &compiled); }

void ScriptSession::submit(const std::string& text, const CommandLayer::Echo* compiled) {
    ActFiling filing(*this, Canon::quotable(text));
    // Pasted or relayed from a file, such text could hide a second statement.
    if (const auto refused = MarginScript::refusal(text)) {
        cards.problem(*refused, "Not run");
        return;
    }
    const std::string lowered = text::lowercased(text::trimmed(text));
    if (auto action = CommandLayer::typedAction(lowered)) {
        switch (action->kind) {
        case CommandLayer::TypedAction::Kind::sequence:
            sequencePanelAsked(action->open);
            cards.note(action->open ? "The sequence panel is open. It is part of the window rather than part of the "
                                      "figure, so no line is written and an exported figure is the same either way."
                                    : "The sequence panel is closed.");
            return;
        case CommandLayer::TypedAction::Kind::undo: undoLastStatement(); return;
        case CommandLayer::TypedAction::Kind::redo: redoLastStatement(); return;
        case CommandLayer::TypedAction::Kind::pan: break;
        }
    }
    const FrameCounter& camera = frameCounter_;
    if (camera.cameraTarget && camera.cameraRight && camera.cameraUp && camera.cameraHalfHeight) {
        auto vec = [](const FrameCounter::Float3& v) { return Vec3{v[0], v[1], v[2]}; };
        if (auto absolute = CommandLayer::relativePan(lowered, vec(*camera.cameraTarget), vec(*camera.cameraRight),
                                                      vec(*camera.cameraUp), *camera.cameraHalfHeight)) {
            submit(*absolute);
            return;
        }
    }
    replay.forgetUndone();
    cards.beginAct();
    utterance.type(text);
    if (auto* observer = SessionObserver::current()) observer->statementRan(text);
    compile(compiled && compiled->utterance == text ? compiled : nullptr);
    run();
    fetchMapIfNeeded();
}

std::optional<CommandLayer::Echo> ScriptSession::echoOfRead(const Statement& statement, std::string_view read) const {
    std::string line = statement.render(ScriptLocale::enGB);
    if (line != read) return std::nullopt;
    return CommandLayer::compile(line, statement, knownNames(), {}, std::nullopt, frameCounter_.cameraDistance);
}

CommandLayer::Names ScriptSession::knownNames() const {
    CommandLayer::Names known;
    for (const auto& [name, subject] : scene.scene().names) known.insert(name);
    return known;
}

void ScriptSession::compile() { compile(nullptr); }

void ScriptSession::compile(const CommandLayer::Echo* made) {
    if (made) {
        utterance.compiled(*made);
    } else {
        utterance.compiled(
            CommandLayer::compile(utterance.text(), knownNames(), {}, std::nullopt, frameCounter_.cameraDistance));
    }
    if (const CommandLayer::Echo& echo = *utterance.echo();
        echo.problem && echo.problem->kind == CommandLayer::Echo::Problem::Kind::notUnderstood)
        askTheModel(utterance.text());
}

// MARK: refusals

std::optional<std::string> ScriptSession::refusalBeforeEffects(const Statement& statement,
                                                               const std::string& line) const {
    if (auto refusal = UnknownClause::refusal(statement)) return text::backticked(line) + " REFUSED: " + *refusal;
    if (statement.verb == Verb::load && statement.object && statement.object->kind() != ObjectPhrase::Kind::smiles) {
        const std::string object = statement.object->text();
        const std::string named(text::trimmedOf(object, "\"'"));
        const std::string extension = files::lowerExtension(named);
        // A file loaded as the map is judged by the map reader, whatever its extension.
        if (!extension.empty() && !namesTheMap(statement.firstOperand(Modifier::Kind::asName))) {
            static const std::vector<std::string> others = {"quib", "pml", "cxc", "dcd"};
            const auto& structures = StructureFile::readableExtensions();
            const auto& maps = MapFile::readableExtensions();
            auto among = [&](const std::vector<std::string>& list) {
                return std::find(list.begin(), list.end(), extension) != list.end();
            };
            if (!among(structures) && !among(maps) && !among(others)) {
                std::vector<std::string> dotted;
                for (const std::string& e : structures) dotted.push_back("." + e);
                return text::backticked(line) + " REFUSED: QUIB does not read ." + extension + ". It reads " +
                       text::join(dotted, ", ") +
                       ", maps as .ccp4, .mrc and .mtz, scripts as .quib, .pml and .cxc, and trajectories as .dcd.";
            }
        }
    }
    // A colour word the figure cannot draw is refused here, not recorded as
    // applied and then passed over by the figure.
    std::optional<std::string> colourWord;
    if (const Modifier* colour = statement.firstModifier(Modifier::Kind::inColour))
        colourWord = SceneState::splitMaterial(colour->operands).colour;
    if (!colourWord) colourWord = SceneState::carbonColourOf(statement);
    // With no colour word the grammar knows, `colour X in Y` reads as the
    // subject "X in Y" and would colour nothing: Y is the colour it meant.
    if (statement.verb == Verb::colour && statement.modifiers.empty() && statement.object)
        if (const std::string object = statement.object->text(); object.rfind(" in ") != std::string::npos) {
            std::string meant = object.substr(object.rfind(" in ") + 4);
            // A quoted name is a place the subject lies in, not a colour.
            if (!meant.empty() && meant.front() != '"' && meant.front() != '\'') colourWord = std::move(meant);
        }
    if (colourWord && !colourWord->empty()) {
        try {
            (void)ColourParser::parse(*colourWord);
        } catch (const Error& error) {
            return text::backticked(line) + " REFUSED: " + error.description();
        }
    }
    if (statement.verb == Verb::use) {
        const std::string name = StyleSheetStore::nameOf(statement.object ? statement.object->text() : "");
        // The same folders the run applies sheets from, so a sheet shipped
        // with the application is never refused before it is reached.
        std::vector<std::string> passedOver;
        if (!StyleSheetStore::findUsable(name, StyleSheetStore::searchPaths(resourcesFolder()), &passedOver))
            return StyleSheetStore::notFound(name, passedOver);
    }
    return std::nullopt;
}

// MARK: the run

void ScriptSession::run() {
    if (!utterance.echo()) return;
    const CommandLayer::Echo echo = *utterance.echo();
    cards.showProblems();
    rebuildAfterAppend_ = false;
    showMapAfterRun_ = false;

    // Whatever can be refused from the echo alone is refused before any load,
    // sheet or computation has touched the session.
    const LineStatements said = lineStatements(echo);
    for (std::size_t k = 0; k < said.size(); ++k) {
        if (!said[k]) continue;
        if (auto refusal = refusalBeforeEffects(*said[k], echo.lines[k])) {
            cards.problem(*refusal, "Not run");
            return;
        }
    }

    for (const std::optional<Statement>& statement : said) {
        if (!statement || statement->verb != Verb::load) continue;
        const std::string named = loadText(*statement);
        if (named.empty()) continue;
        const auto as = statement->firstOperand(Modifier::Kind::asName);
        loadedInRun(script.append(*statement));
        deferringOpeningLook_ = true;
        const LoadOutcome outcome = statement->object->kind() == ObjectPhrase::Kind::smiles
                                        ? loadSMILES(statement->object->payload(), as)
                                        : loadStructure(named, as);
        deferringOpeningLook_ = false;
        if (outcome == LoadOutcome::failed) {
            withdrawLoad(named);
            forgetRunLoads();
            utterance.clear();
            return;
        }
    }

    applyStyleSheets(said);
    const std::vector<Statement> echoed = statements(said);
    runAlignments(echoed);
    runComputations(said);
    applySpin(echoed);
    reportUnrunVerbs(said);
    recordMeasurements(echoed);
    recordAssertions(echoed);

    for (std::size_t k = 0; k < said.size(); ++k) {
        if (!said[k]) continue;
        if (auto refusal = refusalAfterLoads(*said[k], echo.lines[k])) {
            cards.problem(*refusal, "Not run");
            return;
        }
    }

    if (said.size() == 1) {
        const std::optional<Statement>& statement = said.front();
        if (statement && statement->verb == Verb::save && statement->object && statement->object->nounPhrase() &&
            statement->object->nounPhrase()->entity == Entity::session) {
            saveSession(statement->firstOperand(Modifier::Kind::asName));
            return;
        }
    }

    // Whether each line's subject had colours of its own before the run: a
    // colouring that cannot be drawn then takes them away.
    std::vector<bool> coloured(said.size(), false);
    for (std::size_t k = 0; k < said.size(); ++k) {
        if (!said[k] || said[k]->verb != Verb::colour) continue;
        const SceneState& before = scene.scene();
        const std::string subject = before.subjectOf(*said[k]);
        coloured[k] = before.colours.contains(subject) || before.colourSchemes.contains(subject);
    }

    // Each line as it acts, read just before it is applied: the selection a
    // later line of this run names is the one in force when it comes.
    std::vector<Statement> acting;
    std::vector<std::optional<std::int64_t>> counted;
    std::optional<CommandLayer::Card> card;
    try {
        card = CommandLayer::run(
            echo, scene, ScriptLocale::enGB,
            [this, &acting, &counted](const Statement& s) {
                acting.push_back(scene.scene().asActing(s));
                counted.push_back(atomsAffected(acting.back()));
                return counted.back();
            },
            [this](const Statement& s) { return tally(scene.scene().asActing(s)); },
            [this](const Statement& s) { return frozenResolution(s); });
    } catch (const CommandLayer::RunError&) {
        const std::string text = echo.lines.empty() ? utterance.text() : echo.lines.front();
        cards.problem(text + " — notRunnable", "Not run");
        return;
    }

    for (std::size_t k = 0; k < said.size(); ++k) {
        explainEmptyResult(said[k], echo.lines[k], k < acting.size() ? &acting[k] : nullptr,
                           k < counted.size() ? counted[k] : std::nullopt);
        explainUndrawnColouring(said[k], coloured[k]);
    }
    cards.add(*card);

    reapplySharpening();
    if (pendingOpeningLook_) {
        Structure adopted = std::move(*pendingOpeningLook_);
        pendingOpeningLook_.reset();
        runStatements_ = statements(said);
        applyLoadDefaults(adopted);
        runStatements_.clear();
    }
    publish();

    cards.answerWithTally();

    for (const std::optional<Statement>& statement : said) {
        if (!statement || statement->verb != Verb::mutate) continue;
        applyMutations();
        if (const std::optional<Mutation::Report> taken = shown.takeMutation()) {
            const Mutation::Report& report = *taken;
            const std::string firstWord = report.residue.substr(0, report.residue.find(' '));
            std::string criteria = !report.clashes.empty() ? std::to_string(report.clashes.size()) + " clash(es) remain"
                                   : report.rotated        ? "rotated to avoid a clash"
                                                           : "the commonest rotamer";
            cards.answer(OverlayLine::Answered{report.from + firstWord + " → " + report.to, criteria, true});
        }
        break;
    }

    if (echo.problem && echo.problem->reason) cards.problem(echo.problem->worded(), "Not understood");

    const bool effects = card->body.kind() == CommandLayer::Card::Body::Kind::effects;
    for (std::size_t k = 0; k < said.size(); ++k) {
        std::optional<Statement> statement = said[k];
        if (!statement) continue;
        if (statement->verb == Verb::load && !loadedInThisRun().empty()) continue;
        if (effects)
            for (const SceneEffect& effect : card->body.effects())
                if (effect.line() == echo.lines[k] && !effect.bindings.empty()) {
                    statement->bindings = effect.bindings;
                    break;
                }
        script.append(std::move(*statement));
    }

    forgetRunLoads();
    utterance.clear();
    scriptCounted();
    writeRecovery();
    // An align or unalign of this run is rebuilt only now that its line is in the script.
    if (rebuildAfterAppend_) {
        rebuildAfterAppend_ = false;
        rebuildQuietly();
    }
    // A map this run's load opened is shown by a statement of its own, after the load's line.
    if (std::exchange(showMapAfterRun_, false)) showOpenedMap();
}

void ScriptSession::refresh(const Structure& refreshed) {
    annotations.derive(refreshed);
    structureRefreshed(refreshed);
    if (auto* observer = SessionObserver::current()) observer->structureAdopted(refreshed);
    shown.refreshed();
}

// MARK: undo, redo and rebuild

void ScriptSession::undoLastStatement() {
    auto removed = script.undoLast();
    if (removed) {
        replay.undid(*removed);
        // An act of its own: the problems of the line's run are no longer live.
        cards.beginAct();
        rebuildQuietly();
        cards.note("Undid " + text::backticked(removed->render(ScriptLocale::enGB)) + ". Ctrl+Shift+Z puts it back.");
        return;
    }
    if (script.cards().empty()) {
        cards.note("There is nothing to undo yet.");
        return;
    }
    if (script.canUndo()) return; // a later line refers back to it
    auto last = std::find_if(script.cards().rbegin(), script.cards().rend(),
                             [](const ScriptWorkspace::Card& c) { return c.enabled; });
    if (last == script.cards().rend()) {
        cards.note("Every line of the script is switched off, so there is nothing to undo.");
        return;
    }
    cards.note("The last line is a `load`, and undo does not take a structure back out — the figure would then be one "
               "the script does not name. Close the window or load something else.");
}

void ScriptSession::redoLastStatement() {
    std::optional<Statement> undone = replay.redo();
    if (!undone) {
        cards.note("There is nothing to redo.");
        return;
    }
    Statement statement = std::move(*undone);
    const std::string line = statement.render(ScriptLocale::enGB);
    // The replay says again what the earlier lines said; only what the redone
    // line adds to it is its own. The earlier lines' say is heard first, alone.
    const std::size_t before = cards.size();
    rebuildFromScript();
    const std::vector<CommandLayer::Card> earlier = cards.takeFrom(before);
    script.append(std::move(statement));
    rebuildFromScript();
    cards.dropRepeats(before, earlier);
    cards.note("Redid " + text::backticked(line) + ".");
}

void ScriptSession::rebuildQuietly() {
    const ShellCards::Mark before = cards.mark();
    rebuildFromScript();
    cards.returnTo(before);
}

void ScriptSession::rebuildFromScript() {
    cards.beginAct();

    rebuilding_ = true;
    JournalledScene fresh;
    std::vector<Statement> enabled;
    for (const ScriptWorkspace::Card& card : script.cards()) {
        if (!card.enabled) continue;
        fresh.apply(card.statement, ScriptLocale::enGB, std::nullopt);
        enabled.push_back(card.statement);
    }
    scene.replace(std::move(fresh));
    measurements.clear();
    annotations.clearAssertions();
    stopSpin();
    members.forgetAlignments();

    recordMeasurements(enabled);
    recordAssertions(enabled);
    runAlignments(enabled);
    applySpin(enabled);
    rebuilding_ = false;
    scriptCounted();
    publish();
    writeRecovery();
    applyMutations();
}

// MARK: recovering a session

void ScriptSession::recoverSession() {
    RecoveryCopy::finishWrites();
    auto base = recoveryBase();
    auto statements = base ? RecoveryCopy::read(*base) : std::nullopt;
    if (!statements) {
        cards.note(
            "There is no unsaved session to recover. QUIB keeps a copy of the script as you type, and removes it "
            "when you save with Ctrl+S.");
        return;
    }
    if (!scene.scene().script.empty()) {
        cards.note(
            "This window already has " + std::to_string(scene.scene().script.size()) +
            " statement(s), and recovering into it would interleave two figures. Save or clear this script first, "
            "then File ▸ Recover Last Session.");
        return;
    }
    // The copy being replayed stays aside until the replay has written its own.
    RecoveryCopy::protectEarlier(*base);
    const std::vector<Statement> recovered = SessionRecovery::statements(*statements);
    // Played as an opened script is: the copy's own opening look is what its load line's defaults find said.
    replay.play(recovered, {});
    {
        const ReplayingLines replaying(*this);
        // Each as the statement it was read as: the copy's text is not read again.
        for (const Script::Line& line : *statements) {
            const std::string text = line.statement->render(ScriptLocale::enGB);
            if (const auto echo = echoOfRead(*line.statement, line.read))
                submit(text, *echo);
            else
                submit(text);
        }
    }
    replay.stop();
    RecoveryCopy::finishWrites();
    std::error_code error;
    auto target = writeTarget();
    if (target && std::filesystem::exists(SessionRecovery::fileURL(*target), error)) RecoveryCopy::clearEarlier(*base);
    cards.note("Recovered " + SessionRecovery::describe(recovered) +
               ". Save it with Ctrl+S to keep it somewhere you can find.");
}

// MARK: withdrawing a failed load

void ScriptSession::withdrawLoad(const std::string& name) { withdrawLoadIfPresent(name); }

bool ScriptSession::withdrawLoadIfPresent(const std::string& name) {
    const std::string key = text::lowercased(text::trimmedOf(name, "\""));
    const auto& all = script.cards();
    auto card = std::find_if(all.rbegin(), all.rend(), [&](const ScriptWorkspace::Card& c) {
        return c.statement.verb == Verb::load && text::lowercased(loadText(c.statement)) == key;
    });
    if (card == all.rend()) return false;
    const std::int64_t id = card->id;
    const std::string line = card->line();
    try {
        script.remove(id);
    } catch (const Error& error) {
        cards.problem(text::backticked(line) + " did not load, and its line cannot be removed: " + error.description(),
                      "Not run");
        return true;
    }
    rebuildQuietly();
    cards.note(text::backticked(line) + " did not load, so its line is not in the script.");
    writeRecovery();
    return true;
}

// MARK: steps kept with the window

void ScriptSession::explainEmptyResult(const std::optional<Statement>& statement, const std::string& line,
                                       const Statement* acting, std::optional<std::int64_t> counted) {
    if (!statement || !statement->object || statement->verb.objectIsNotAnAtomSelection()) return;
    // The ground, a style or the labels are no atom selection, and acting on them is no empty result.
    if (UnappliedStatements::actsOnNoAtoms(*statement)) return;
    const std::string canonical = text::backticked(statement->render(ScriptLocale::enGB));
    if (!shown.structure()) {
        cards.note(canonical +
                   " changed nothing yet: no structure is loaded, so there are no atoms for it to act on. It is "
                   "in the script and takes effect as soon as one is there — `load 1ubq`, or File ▸ Open.");
        return;
    }
    const Statement acted = acting ? *acting : scene.scene().asActing(*statement);
    // A count already made of the same atoms needs no second resolution; a
    // resolution that failed is made again for its words.
    if (acting && counted && *counted > 0) return;
    try {
        if (!(acting && counted) && !SelectionEngine(*shown.structure()).resolve(namedOrOwn(*acted.object)).isEmpty())
            return;
    } catch (const SelectionError& refusal) {
        cards.note(canonical + " changed nothing: " + refusal.description());
        askTheModel(line);
        return;
    } catch (const std::exception&) {
        return;
    }
    cards.note(canonical + " changed nothing: " + text::backticked(statement->object->text()) +
               " selects no atoms in " + shown.name().value_or("this structure") + ".");
    askTheModel(line);
}

void ScriptSession::explainUndrawnColouring(const std::optional<Statement>& statement, bool hadColours) {
    if (!statement || statement->verb != Verb::colour || !shown.structure() ||
        !statement->firstModifier(Modifier::Kind::byProperty))
        return;
    // The scheme and range as the scene recorded them for the line's
    // subject: what the figure is built from.
    const SceneState& state = scene.scene();
    const std::string subject = state.subjectOf(*statement);
    const auto scheme = state.colourSchemes.find(subject);
    if (scheme == state.colourSchemes.end()) return;
    const std::string& word = scheme->second;
    const Structure& structure = *shown.structure();
    const std::string said = text::backticked(statement->render(ScriptLocale::enGB));
    // Left unsaid, the figure drops the colouring with no word of why.
    const ColourSchemeProvider* provider = ColourScheme::drawable(word);
    if (provider && provider->name() == "domain") {
        if (structure.domains && !structure.domains->empty()) return;
        cards.note(said + (hadColours ? " NOT DRAWN" : " leaves the colours as they were") +
                   ": there are no domain records for " + shown.name().value_or("this structure") + ". " +
                   missingDomainsReason() + ".");
        return;
    }
    std::optional<ColourScheme::Range> range;
    if (const auto r = state.colourRanges.find(subject); r != state.colourRanges.end())
        range = ColourScheme::Range{r->second.lower, r->second.upper};
    if (ColourScheme::indices(word, structure, range)) return;
    // Said as the line's headline, then why, with the word as the subject
    // of a reason that has none of its own.
    const MissingInput::Note note = MissingInput::note(word, &structure);
    const bool predicate = note.reason.starts_with("is ") || note.reason.starts_with("needs ");
    cards.note(said + " " + note.prefix + ": " + (predicate ? word + " " : "") + note.reason + ".");
}

namespace {

// The grammar reads a bare number as a residue; after `load` it is a name,
// such as a mistyped entry, and is loaded and quoted as typed.
void loadNumberAsName(Statement& statement, std::string_view line) {
    if (statement.verb != Verb::load || !statement.object || statement.object->kind() != ObjectPhrase::Kind::noun)
        return;
    std::string_view rest = text::trimmedSpacesAndTabs(line);
    rest = text::trimmedSpacesAndTabs(rest.substr(std::min(rest.size(), std::size_t(4))));
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t"));
    const bool digits =
        !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && text::startsWithIgnoringASCIICase(text::trimmedSpacesAndTabs(line), "load")) {
        statement.object = ObjectPhrase::reference(std::string(word));
        statement.readings.forget();
    }
}

} // namespace

// MARK: reporting

void ScriptSession::publish() {
    if (auto* observer = SessionObserver::current()) observer->scriptChanged(scene.scene().script);
    if (const auto& ground = scene.scene().ground) {
        FigureAppearance appearance;
        appearance.background = *ground;
        statedGround_ = appearance.groundColour();
    } else {
        statedGround_.reset();
    }
}

// MARK: reading an echo

ScriptSession::LineStatements ScriptSession::lineStatements(const CommandLayer::Echo& echo) {
    LineStatements said = echo.lineStatements();
    for (std::size_t k = 0; k < said.size(); ++k)
        if (said[k]) loadNumberAsName(*said[k], echo.lines[k]);
    return said;
}

std::vector<Statement> ScriptSession::statements(const LineStatements& said) const {
    std::vector<Statement> result;
    for (std::optional<Statement> statement : said) {
        if (!statement) continue;
        if (const FreezeBinding* replayed = replay.bindings().find(statement->render(ScriptLocale::enGB)))
            statement->bindings = {*replayed};
        result.push_back(std::move(*statement));
    }
    return result;
}

// MARK: steps of the road

const std::set<Verb>& ScriptSession::runnableVerbs() {
    static const std::set<Verb> verbs = [] {
        std::set<Verb> all;
        for (std::size_t k = 0; k < Verb::allCases().size(); ++k)
            if (Verb::allCases()[k] != Verb::export_) all.insert(Verb::allCases()[k]);
        return all;
    }();
    return verbs;
}

// What one export line sets, in words: only what it names, since the
// clause's "png" and journal preset are defaults, not what the line said.
std::string ScriptSession::whatItSets(const ExportClause& line) {
    std::vector<std::string> parts;
    if (line.presetNamed) parts.push_back("preset");
    if (line.askedSize) parts.push_back("size");
    if (line.formatNamed) parts.push_back("format");
    if (parts.empty()) return "names no preset, size or format";
    std::string joined = "sets the " + parts.front();
    for (std::size_t k = 1; k < parts.size(); ++k) joined += (k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return joined;
}

void ScriptSession::reportUnrunVerbs(const LineStatements& said) {
    for (std::size_t k = 0; k < said.size(); ++k) {
        if (!said[k] || runnableVerbs().contains(said[k]->verb)) continue;
        const ExportClause clause = ExportClause::read(std::vector<Statement>{*said[k]});
        if (const auto& unattended = launch.unattended()) {
            if (FigureFormat::isCoordinates(clause.format))
                cards.note("`export` of coordinates is not carried out by a batch run: --out writes the figure.");
            else if (const auto named = unattended->out ? FigureFile::containerOf(*unattended->out) : std::nullopt;
                     clause.formatNamed && named && *named != clause.format)
                // Said here, where the clash is written, as well as when the run refuses the file.
                cards.note("`export` sets the format to " + clause.format + ", but --out names a ." +
                           files::lowerExtension(*unattended->out) + " file, so the run writes no figure: name a ." +
                           clause.format + " file with --out, or export as " + *named + ".");
            else if (unattended->out)
                cards.note("`export` " + whatItSets(clause) + "; the figure is written to " + *unattended->out +
                           " when the script has run.");
            else
                cards.note("`export` " + whatItSets(clause) + "; nothing is written without --out PATH.");
            return;
        }
        const std::string opening = "`export` does not write a file by itself. It ";
        if (FigureFormat::isCoordinates(clause.format))
            cards.note(opening + "sets the format and what to write; Ctrl+E writes the coordinates.");
        else
            cards.note(opening + whatItSets(clause) + "; Ctrl+E writes the figure.");
        return;
    }
}

void ScriptSession::applySpin(const std::vector<Statement>& statements) {
    for (const Statement& statement : statements) {
        if (statement.verb != Verb::spin) continue;
        const auto axis = Spin::axis(statement);
        if (!axis) {
            spinAxis_.reset();
            cards.note("Stopped spinning.");
            continue;
        }
        spinAxis_ = Float3{static_cast<float>(axis->x), static_cast<float>(axis->y), static_cast<float>(axis->z)};
        const std::string letter = axis->x != 0 ? "x" : axis->z != 0 ? "z" : "y";
        cards.note("Spinning about " + letter + ". `spin nothing` stops it.");
    }
}

// MARK: the recovery copy

const std::vector<std::string>& ScriptSession::optionsWithoutRecovery() {
    static const std::vector<std::string> options = {
        "--script",     "--frametest",       "--screenshot", "--storeshot",  "--printscript",
        "--picktest",   "--sitetest",        "--translate",  "--dragtest",   "--zoomtest",
        "--passtiming", "--about",           "--helppage",   "--run",        "--say",
        "--menu",       "--chrome",          "--find",       "--seqwindow",  "--exportto",
        "--out",        "--interactiontest", "--movetest",   "--ligandtest", "--resettest"};
    return options;
}

std::optional<std::filesystem::path> ScriptSession::recoveryBase() {
    std::filesystem::path base = SessionRecovery::defaultBase();
    if (base.empty()) return std::nullopt;
    return base;
}

std::optional<std::filesystem::path> ScriptSession::recoveryOverride() {
    auto folder = LaunchArguments::value(LaunchArguments::current(), "--recovery-dir");
    if (!folder) return std::nullopt;
    // Taken as a directory whatever its spelling.
    return std::filesystem::path(*folder) / "";
}

std::optional<std::string> ScriptSession::recoveryOverrideProblem() {
    const auto folder = LaunchArguments::value(LaunchArguments::current(), "--recovery-dir");
    if (!folder) return std::nullopt;
    // A missing folder is made at the first write; a file in the way is not.
    std::error_code error;
    const auto isFile = [&error](const std::filesystem::path& path) {
        return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
    };
    std::string problem;
    if (isFile(*folder))
        problem = "--recovery-dir names " + *folder + ", which is a file, not a folder";
    else if (isFile(std::filesystem::path(*folder) / "QUIB"))
        problem = "--recovery-dir names " + *folder + ", which holds a file called QUIB where the copy's folder goes";
    else
        return std::nullopt;
    return problem + ": no recovery copy of the script is kept, so a crash loses what is not saved.";
}

// Where this launch writes the copy, or none.
std::optional<std::filesystem::path> ScriptSession::writeTarget() {
    if (auto folder = ScriptSession::recoveryOverride()) return folder;
    auto base = ScriptSession::recoveryBase();
    if (!base) return std::nullopt;
    for (const std::string& option : ScriptSession::optionsWithoutRecovery())
        if (LaunchArguments::contains(option)) return std::nullopt;
    return base;
}

void ScriptSession::writeRecovery() {
    if (replaying_ > 0) {
        recoveryDue_ = true;
        return;
    }
    auto target = writeTarget();
    if (!target) return;
    RecoveryCopy::protectEarlier(*target);
    RecoveryCopy::handOff(script.activeStatements(), *target);
}

} // namespace quib
