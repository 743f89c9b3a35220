#include <algorithm>
#include <iostream>
#include <set>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBStyle/Look/Defaults.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib {

namespace {} // namespace

// MARK: adoption

void ScriptSession::adopt(const Structure& adopted, const std::string& name) {
    members.add(adopted, name);
    // Atoms come model by model, so the set sees each run of one number once.
    std::set<std::int32_t> models;
    std::optional<std::int32_t> previous;
    for (std::int32_t model : adopted.atoms.modelNumber)
        if (model != previous) {
            models.insert(model);
            previous = model;
        }
    structureCounted(static_cast<std::int64_t>(models.size()));
    shown.adopt(adopted, name);
    annotations.derive(adopted);

    annotations.forgetSources();
    ligands.adopted();
    matrix.reset();

    // The lookups carry the adoption generation, which nothing rewinds, so a
    // late answer can tell it is late even when a reset has rewound the revision.
    const std::int64_t generation = fetches.adopted();
    std::weak_ptr<bool> alive = alive_;
    auto later = [alive](std::function<void()> work) {
        MainActor::scheduler().after(0, [alive, work = std::move(work)] {
            if (!alive.expired()) work();
        });
    };
    later([this, adopted, generation] { fetchUniProtAnnotations(adopted, generation); });
    // The definitions of the first eight candidates, which the ligand card draws.
    std::vector<LigandChoice::Candidate> candidates = LigandChoice::rank(adopted);
    if (candidates.size() > 8) candidates.resize(8);
    for (const LigandChoice::Candidate& candidate : candidates)
        later([this, code = candidate.code] { fetchLigandComponent(code); });
    later([this, adopted, generation] { fetchMatrix(adopted, generation); });

    structureAdopted(adopted);
    if (auto* observer = SessionObserver::current()) observer->structureAdopted(adopted);

    applyLoadDefaults(adopted);
    announceAnnotations(adopted);
    // The script's `mutate` lines act on the structure now adopted, or say
    // why they cannot: one said while a fetch was on its way is carried out
    // here, as the line's note promised, rather than recorded and never run.
    applyMutations();
    shown.forgetMutation();
}

void ScriptSession::adoptMotifs() {
    const ShellAnnotations& said = annotations;
    if (said.motifMap().empty() || !said.motifSource() || !shown.structure()) return;
    Structure updated = *shown.structure();
    updated.motifs = said.motifMap();
    updated.motifSource = said.motifSource();
    if (!said.siteMap().empty()) {
        updated.sites = said.siteMap();
        updated.sitesSource = said.motifSource();
    } else {
        updated.sites.reset();
        updated.sitesSource.reset();
    }
    shown.change(std::move(updated));
    // The kinase lobes are found from the hinge motif.
    refreshSubdomains();

    bool colourByMotif = true;
    bool decided = false;
    for (const ScriptWorkspace::Card& card : script.cards()) {
        if (card.statement.verb != Verb::colour) continue;
        const std::string line = card.line();
        if (defaultColourLine_ && line == *defaultColourLine_) continue;
        if (!card.statement.object || card.statement.object->text().find("protein") == std::string::npos) continue;
        decided = true;
        colourByMotif = line.find("by motif") != std::string::npos;
        break;
    }
    if (!decided) submit("colour the protein by motif");
    if (colourByMotif && !requests.sequenceColouringChosen) requests.sequenceColouring = SequenceColouring::motif;
    requests.reorientRequested = true;
}

// MARK: the opening look

std::vector<Statement> ScriptSession::alreadySaid() const {
    std::vector<Statement> said = replay.statements();
    for (const Statement& statement : script.activeStatements()) said.push_back(statement);
    // A run's own lines are appended only after its deferred look: they count too.
    said.insert(said.end(), runStatements_.begin(), runStatements_.end());
    return said;
}

void ScriptSession::applyLoadDefaults(const Structure& adopted) {
    if (deferringOpeningLook_) {
        pendingOpeningLook_ = adopted;
        return;
    }
    // A default is held back when the script already draws all of its atoms
    // in another style: the user's line stands, wherever it comes in the run.
    const SelectionEngine engine(adopted);
    const auto covers = [&engine](const ObjectPhrase& subject, const std::vector<ObjectPhrase>& by) {
        try {
            const Selection atoms = engine.resolve(subject);
            if (atoms.isEmpty()) return false;
            Selection drawn(atoms.universe());
            for (const ObjectPhrase& phrase : by) {
                try {
                    drawn = drawn.unionWith(engine.resolve(phrase));
                } catch (const std::exception&) {
                    // A subject that names nothing here draws nothing.
                }
            }
            return atoms.subtracting(drawn).isEmpty();
        } catch (const std::exception&) {
            return false;
        }
    };
    const Defaults::OpeningLook look = Defaults::scriptLines(
        LoadDefaults::polymerChainCount(adopted), adopted.method == ExperimentalMethod::predicted,
        LoadDefaults::polymerSubject(adopted), LoadDefaults::hasSmallMolecules(adopted), alreadySaid(), covers);
    std::set<std::string> saidKeys;
    for (const Statement& said : alreadySaid())
        if (said.object)
            saidKeys.insert(std::string(said.verb.rawValue()) + " " + text::lowercased(said.object->text()));
    for (const auto& [line, statement] : look.kept) {
        const bool sameSubject = statement && statement->object &&
                                 saidKeys.contains(std::string(statement->verb.rawValue()) + " " +
                                                   text::lowercased(statement->object->text()));
        std::cerr << "default   kept `" << text::escapedControls(line) << "` out: "
                  << (sameSubject ? "the script already says it" : "the script already draws those atoms otherwise")
                  << "\n";
    }

    const CommandLayer::Names known = knownNames();
    // Each line goes with the statement the look read it as, so it is not read again.
    auto runLine = [&](const std::string& line, const std::optional<Statement>& read)
        -> std::optional<std::pair<CommandLayer::Echo, CommandLayer::Card>> {
        const CommandLayer::Echo echo =
            read ? CommandLayer::compile(line, *read, known) : CommandLayer::compile(line, known);
        try {
            CommandLayer::Card card = CommandLayer::run(
                echo, scene, ScriptLocale::enGB, [this](const Statement& s) { return atomsAffected(s); },
                [this](const Statement& s) { return tally(s); },
                [this](const Statement& s) { return frozenResolution(s); });
            return std::make_pair(echo, std::move(card));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    for (const auto& [line, read] : look.emit) {
        auto ran = runLine(line, read);
        if (!ran) continue;
        cards.add(ran->second);
        for (std::optional<Statement>& statement : ran->first.lineStatements())
            if (statement) script.append(std::move(*statement));
        std::cerr << "default   " << text::escapedControls(line) << "\n";
        if (line.starts_with("colour ")) defaultColourLine_ = line;
    }
    for (const auto& graft : look.graft) {
        const std::string& key = graft.first;
        const auto& clauses = graft.second;
        const std::vector<Statement> said = alreadySaid();
        auto target = std::find_if(said.begin(), said.end(), [&key](const Statement& s) {
            return s.object && std::string(s.verb.rawValue()) + " " + text::lowercased(s.object->text()) == key;
        });
        if (target == said.end()) continue;
        const std::string canonical = target->render(ScriptLocale::enGB);
        std::string line = canonical;
        for (const std::string& clause : clauses) line += " " + clause;
        if (!runLine(line, std::nullopt)) continue;
        std::cerr << text::escapedControls("default   " + text::join(clauses, " ") + " kept on `" + canonical + "`")
                  << "\n";
    }
    scriptCounted();
}

void ScriptSession::announceAnnotations(const Structure& adopted) {
    cards.announce(ShellAnnotations::derivedAnnotations(adopted));
}

} // namespace quib
