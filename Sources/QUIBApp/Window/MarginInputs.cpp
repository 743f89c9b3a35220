/*
 * Gathers what the margin shows from the ShellView and its scene, and hands out the callbacks that
 * act on the view. Each call first brings the MarginMemo up to date, then fills a MarginInputs
 * partly by copy and partly with pointers into the memo and the view. Both must therefore outlive
 * the inputs, and a later call with the same memo can change what earlier inputs point at. Values
 * that depend on the structure, the scene, the derived sites or the ligand in view are each kept
 * under their own key and worked out again only when that key changes.
 */
#include "QUIBApp/Window/MarginInputs.hpp"

#include <algorithm>

#include "QUIBApp/Canvas/CanvasSelection.hpp"
#include "QUIBApp/Session/MarginText.hpp"
#include "QUIBApp/Session/MarginValues.hpp"
#include "QUIBApp/Session/WindowLayout.hpp"
#include "QUIBStyle/Panels/ResidueOpening.hpp"

namespace quib {

void MarginInputs::refreshMemo(ShellView& view, MarginMemo& memo) {
    InteractionCache& cache = view.shown.interactionCache();
    // The ligand definitions that arrive lower the shared profile's revision:
    // its salt bridges change with their charges.
    const bool stale = memo.revision != view.shown.revision() || memo.adoption != view.fetches.adoptionGeneration() ||
                       cache.revision != view.shown.revision();
    if (!stale) return;
    // Replacing the whole memo also drops the keys for the scene, the chips, the selection and the
    // halos, so the later steps work those out afresh without testing the structure's revision
    // themselves.
    memo = MarginMemo{};
    memo.revision = view.shown.revision();
    memo.adoption = view.fetches.adoptionGeneration();
    // What the session's cache holds is of the old state: the values are asked afresh.
    cache.revision = cache.ramaRevision = cache.ligandRevision = -1;
    memo.interactions = MarginValues::interactionsOf(view);
    memo.ligands = MarginValues::ligandsOf(view);
    memo.rama = MarginValues::ramaPointsOf(view);
    // Without a structure the contacts, model rows and summary keep the defaults of the fresh
    // memo.
    if (!view.shown.structure()) return;
    const Structure& s = *view.shown.structure();
    memo.contacts = ContactTable::rows(memo.interactions, s);
    // The set counts distinct model numbers: 1, 1, 2 gives two models. An empty list still counts
    // as one, so the count is never zero.
    std::set<std::int32_t> models(s.modelNumbers.begin(), s.modelNumbers.end());
    memo.ramaModels = std::max<std::int64_t>(1, std::int64_t(models.size()));
    memo.modelRows = ModelDetails::all(s);
    memo.modelSummary = ModelDetails::summary(s);
}

// The callbacks hold a bare pointer to the view, so it must outlive them. Every one is wrapped by
// the same helper, which is given the change notification once.
MarginCallbacks MarginCallbacks::of(ShellView& view, std::function<void()> changed) {
    ShellView* v = &view;
    const auto then = thenChanged(std::move(changed));
    MarginCallbacks calls;
    calls.onFilter = then([v](const std::optional<std::string>& filter) { v->panels.marginFilter = filter; });
    calls.onPointed = then([v](const std::optional<std::pair<std::string, std::string>>& pointed) {
        if (pointed)
            v->sequence.point(OverlayLine::Pointed{pointed->first, pointed->second});
        else
            v->sequence.point(std::nullopt);
    });
    calls.onStatement = then([v](const std::string& text) { v->submit(text); });
    // A group opens together, or closes together once all of it is open.
    calls.onOpen = then([v](const std::vector<std::string>& phrases) { openResidueChip(*v, phrases); });
    calls.onNotice = then([v](const std::vector<std::string>& lines) { v->cards.recordNotices(lines); });
    calls.onLigandIndex = then([v](std::int64_t index) {
        const auto& candidates = v->shown.interactionCache().ligands;
        // The index is clamped to the present candidates before it is chosen, and the lookup below
        // reads the chosen index back instead of using the one passed in. With no candidates
        // nothing is looked up or fetched.
        v->ligands.choose(LigandChooser::clamp(index, std::int64_t(candidates.size())));
        // Past the first few, a candidate's definition is asked for when it is chosen.
        if (!candidates.empty()) v->fetchLigandComponent(candidates[std::size_t(v->ligands.index())].code);
    });
    calls.onAsk = then([v](const std::string& text) { v->ask(text); });
    return calls;
}

// Starts from a copy of the renderer's notices, keyed by script line, and adds the notes the cards
// hold about lines.
std::map<std::int64_t, std::vector<std::string>> MarginInputs::notesOf(const ShellView& view,
                                                                       const std::vector<std::string>& script) {
    std::map<std::int64_t, std::vector<std::string>> notes = view.cards.rendererNotices();
    for (const auto& [index, said] : view.cards.saidAboutLines()) {
        // A note is tied to the text it was said about as well as to its index. Once the script is
        // edited, the same index may hold another line or none, and the note is then left out.
        if (said.notes.empty() || index < 0 || std::size_t(index) >= script.size() ||
            script[std::size_t(index)] != said.line)
            continue;
        std::vector<std::string>& under = notes[index];
        // A note already listed under the line, whether from the renderer or from an earlier pass,
        // is not repeated.
        for (const std::string& note : said.notes)
            if (std::find(under.begin(), under.end(), note) == under.end()) under.push_back(note);
    }
    return notes;
}

// Merges the chat log with what the cards said: entries with a place in the log go between its
// exchanges, and cards not yet filed follow at the end.
std::vector<ChatExchange> MarginInputs::chatOf(const ShellView& view) {
    std::vector<ChatExchange> chat;
    // The cards' entries take ids below zero, which no exchange has.
    std::int64_t id = 0;
    // Ids count down from -1 in order of output and start over on each call, so they tell entries
    // apart within one list only.
    const auto card = [&](const std::string& asked, const std::string& answer, std::optional<std::string> source) {
        chat.push_back(ChatExchange{--id, asked, answer, std::move(source)});
    };
    auto said = view.cards.saidInChat().begin();
    const std::vector<ChatExchange>& exchanges = view.chat.log();
    // Runs one step past the last exchange so that entries placed after it come out too. With two
    // exchanges, an entry with afterExchanges 1 lands between them and one with 2 lands after
    // both. The iterator only moves forward, so the entries are expected in rising order of
    // afterExchanges.
    for (std::size_t k = 0; k <= exchanges.size(); ++k) {
        for (; said != view.cards.saidInChat().end() && said->afterExchanges <= k; ++said)
            card(said->asked, said->answer, said->source.empty() ? std::nullopt : std::optional(said->source));
        if (k < exchanges.size()) chat.push_back(exchanges[k]);
    }
    // Entries that count more exchanges than the log now holds are still shown, after the last
    // one.
    for (; said != view.cards.saidInChat().end(); ++said)
        card(said->asked, said->answer, said->source.empty() ? std::nullopt : std::optional(said->source));
    // The filed count is capped at the number of cards, so a larger count gives an empty loop. A
    // card for which saidBy has no text is skipped.
    for (std::size_t k = std::min(view.cards.filed(), view.cards.size()); k < view.cards.size(); ++k)
        if (auto text = ShellCards::saidBy(view.cards[k])) card(view.cards[k].title, *text, std::nullopt);
    return chat;
}

MarginInputs MarginInputs::of(ShellView& view, MarginMemo& memo, const std::vector<std::string>* fixedScript,
                              const std::vector<std::optional<Statement>>* fixedStatements,
                              const SceneState* fixedScene) {
    // Must come first: everything below compares its keys with a memo that already belongs to the
    // present structure.
    refreshMemo(view, memo);
    const SceneState& scene = fixedScene ? *fixedScene : view.scene.scene();
    MarginInputs in;
    if (fixedScript) {
        // A snapshot's file keeps its comments and lines that did not read,
        // which its scene holds no statement for: each line's statement is
        // the one it read as.
        in.script = *fixedScript;
        if (fixedStatements) in.statements = *fixedStatements;
    } else {
        in.script = scene.script;
        in.statements.reserve(scene.script.size());
        // A line without a statement still takes an empty slot, so that positions in the two lists
        // keep matching.
        for (const Statement* statement : scene.statementOfEachLine())
            in.statements.push_back(statement ? std::optional<Statement>(*statement) : std::nullopt);
    }
    in.notices = notesOf(view, in.script);
    const Structure* structure = view.shown.get();
    // A fixed scene is worked out directly and leaves the memo's state and subjects untouched, so
    // showing a snapshot does not displace those of the live scene. Only the schemes are shared.
    if (fixedScene) {
        in.state = MarginState::rows(scene, structure, &memo.schemes);
        in.subjects = MarginState::subjects(scene.script);
    } else {
        // The memo was made afresh if the structure moved on; the scene is checked here.
        if (memo.sceneRevision != scene.revision || memo.sceneScript != scene.script) {
            memo.state = MarginState::rows(scene, structure, &memo.schemes);
            const std::vector<std::string>& now = scene.script;
            const std::vector<std::string>& before = memo.sceneScript;
            // When lines were only appended, just the new ones are read: going from {a, b} to {a,
            // b, c} reads c alone and adds its subjects unless already listed. Any other edit
            // reads the whole script again, since a removed line may take its subjects with it. An
            // empty memo counts as a prefix of every script.
            if (now.size() >= before.size() && std::equal(before.begin(), before.end(), now.begin())) {
                const std::vector<std::string> added(now.begin() + std::ptrdiff_t(before.size()), now.end());
                for (const std::string& subject : MarginState::subjects(added))
                    if (std::find(memo.subjects.begin(), memo.subjects.end(), subject) == memo.subjects.end())
                        memo.subjects.push_back(subject);
            } else {
                memo.subjects = MarginState::subjects(now);
            }
            // The keys are stored last, because the comparison above still reads the old script
            // through a reference into the memo.
            memo.sceneRevision = scene.revision;
            memo.sceneScript = now;
        }
        in.state = memo.state;
        in.subjects = memo.subjects;
    }
    in.filter = view.panels.marginFilter;
    // The structure's own chips are remade only when the derived sites differ; the UniProt step
    // runs over them on every call.
    if (structure && memo.chipsFor != view.annotations.derivedSites()) {
        memo.structureChips = MarginValues::structureChipsOf(view);
        memo.chipsFor = view.annotations.derivedSites();
    }
    in.annotations =
        structure ? MarginValues::withUniProt(view, memo.structureChips) : std::vector<MarginPanels::Chip>{};
    in.interactions = &memo.interactions;
    in.modelRows = &memo.modelRows;
    in.modelSummary = memo.modelSummary;
    in.offline = !view.requests.networkReachable.get();
    in.structure = view.shown.get();
    in.structureState = {view.shown.revision(), view.fetches.adoptionGeneration()};
    in.header = in.structure && in.structure->header ? &*in.structure->header : nullptr;
    in.contacts = &memo.contacts;
    in.ramaPoints = &memo.rama;
    in.ramaModels = memo.ramaModels;
    if (in.structure) {
        // Read again only when the selected text changes; a new structure empties the memo.
        if (!scene.selected)
            memo.ramaSelected.clear();
        else if (memo.ramaSelectedFor != scene.selected)
            memo.ramaSelected = CanvasSelection::selectedResidues(scene, *in.structure);
        // Stored in every case, a cleared selection included, so that selecting the same text
        // again later is seen as a change.
        memo.ramaSelectedFor = scene.selected;
        in.ramaSelected = memo.ramaSelected;
    }
    in.ligands = &memo.ligands;
    in.ligandIndex = view.ligands.index();
    if (!memo.ligands.empty() && in.structure) {
        // The chosen index can lie past the end of a list that has become shorter, so it is
        // clamped before the lookup.
        const LigandChoice::Candidate& shown =
            memo.ligands[std::size_t(LigandChooser::clamp(view.ligands.index(), std::int64_t(memo.ligands.size())))];
        if (const auto entry = view.ligands.entries().find(shown.code); entry != view.ligands.entries().end())
            in.ligandComponent = &entry->second;
        if (const auto failure = view.ligands.failures().find(shown.code); failure != view.ligands.failures().end())
            in.ligandFailure = failure->second;
        // Halos follow the ligand in view; the contacts they read are the memo's.
        if (memo.halosFor != shown.id()) {
            // The contacts are grouped by kind, while the halos are worked out from one flat list.
            std::vector<Interactions::Contact> all;
            for (const Interactions::Kind& kind : memo.interactions)
                all.insert(all.end(), kind.contacts.begin(), kind.contacts.end());
            memo.halos = LigandContacts::halos(shown.number, shown.chain, all, *in.structure);
            memo.halosFor = shown.id();
        }
    }
    in.ligandHalos = &memo.halos;
    // An absent matrix or validation becomes a null pointer.
    in.pae = view.matrix.pae() ? &*view.matrix.pae() : nullptr;
    in.validation = view.matrix.validation() ? &*view.matrix.validation() : nullptr;
    in.matrixFailure = view.matrix.failure();
    // Rebuilt on every call, but kept in the memo because the inputs carry only a pointer to it; a
    // local list would be gone on return.
    memo.chat = chatOf(view);
    in.chat = &memo.chat;
    return in;
}

} // namespace quib
