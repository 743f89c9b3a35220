#pragma once

// The session a script runs in, with the road every statement takes through it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBApp/Session/FileRequests.hpp"
#include "QUIBApp/Session/ForeignScripts.hpp"
#include "QUIBApp/Session/FrameCounter.hpp"
#include "QUIBApp/Session/Shell/ShellAnnotations.hpp"
#include "QUIBApp/Session/Shell/ShellCards.hpp"
#include "QUIBApp/Session/Shell/ShellFetches.hpp"
#include "QUIBApp/Session/Shell/ShellLaunchSettings.hpp"
#include "QUIBApp/Session/Shell/ShellLigands.hpp"
#include "QUIBApp/Session/Shell/ShellMap.hpp"
#include "QUIBApp/Session/Shell/ShellMatrix.hpp"
#include "QUIBApp/Session/Shell/ShellMeasurements.hpp"
#include "QUIBApp/Session/Shell/ShellMembers.hpp"
#include "QUIBApp/Session/Shell/ShellReplay.hpp"
#include "QUIBApp/Session/Shell/ShellStructure.hpp"
#include "QUIBApp/Session/Shell/ShellUtterance.hpp"
#include "QUIBApp/Session/ShellServices.hpp"
#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Remote/Accession.hpp"
#include "QUIBData/Remote/ContentCache.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"
#include "QUIBData/Remote/Fetcher.hpp"
#include "QUIBData/Remote/Transport.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"
#include "QUIBStyle/Script/ScriptWorkspace.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// The limits of the transport a structure fetch or an annotation lookup uses.
inline constexpr double fetchTimeout = 60;
inline constexpr std::int64_t fetchMaximumBytes = std::int64_t(64) << 20;

// The result of one load request of a run.
enum class LoadOutcome : std::uint8_t { loaded, fetching, failed };

// The session a script runs in, and the road every statement takes: compile,
// the ordered steps of a run, the script, the recovery copy. All of it runs
// on the main actor (the caller's thread); a run is one synchronous call.
// A script run needs nothing more; the window's session (ShellView) adds its
// own parts and hears of what they follow through the hooks below, which do
// nothing here. Each part is a member of its own interface (the Shell/
// classes), changed only through the operations it names; what reaches
// across parts is declared here, grouped by the file that defines it.
class ScriptSession {
public:
    // Reads the shared request bus and the shared frame counter.
    ScriptSession();
    ScriptSession(FileRequests& requests, FrameCounter& frameCounter);
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;
    virtual ~ScriptSession();

    FileRequests& requests;

    // The road: the scene and script a run changes, and what it says, measures, replays and is given (StatementRoad.cpp).
    using Float3 = std::array<float, 3>;
    template <class V>
    using ByText = std::map<std::string, V, std::less<>>;
    using Unattended = ShellLaunchSettings::Unattended;

    // The ground colour the script states, written on every publish; the
    // canvas engine reads it as its own, so the road needs no engine.
    static const std::optional<Colour>& statedGround() noexcept { return statedGround_; }

    // The text the road compiles next (the command bar's, when typed) and
    // the echo compile made of it, which run carries out.
    ShellUtterance utterance;
    // What the session holds, as the window's layout reads it; counted by
    // adoption, the steps that add lines or rows, and a reset.
    const SessionContents& contents() const noexcept { return contents_; }
    // A structure adopted, of so many models.
    void structureCounted(std::int64_t frames) {
        contents_.hasStructure = true;
        contents_.frameCount = frames;
    }
    JournalledScene scene;
    ScriptWorkspace script{ScriptLocale::enGB};
    // The cards the runs leave, and what the margin and the overlay line show of them.
    ShellCards cards{scene};
    // The script lines the run under way added for its loads.
    const std::vector<std::int64_t>& loadedInThisRun() const noexcept { return loadedInThisRun_; }
    // What the `measure` lines measured, and the measuring tool's first pick.
    ShellMeasurements measurements;
    // The axis the view spins about, set by the `spin` lines; none when still.
    const std::optional<Float3>& spinAxis() const noexcept { return spinAxis_; }
    // The script being replayed, the subjects released and the lines undone.
    ShellReplay replay;
    // The save panel and the unattended run's settings, installed by the launch (or a test).
    ShellLaunchSettings launch;

    // Each line of an echo with its statement, as the window reads it (a
    // bare number after `load` is a name); none for a line that is no statement.
    using LineStatements = std::vector<std::optional<Statement>>;
    static LineStatements lineStatements(const CommandLayer::Echo& echo);
    // A step that takes an echo whole reads it as lineStatements does, for a step run on its own.
    std::vector<Statement> statements(const CommandLayer::Echo& echo) const { return statements(lineStatements(echo)); }
    std::vector<Statement> statements(const LineStatements& said) const;
    // Every verb whose statements act in the viewport: all but `export`.
    static const std::set<Verb>& runnableVerbs();
    void reportUnrunVerbs(const CommandLayer::Echo& echo) { reportUnrunVerbs(lineStatements(echo)); }
    void reportUnrunVerbs(const LineStatements& said);
    static std::string whatItSets(const ExportClause& line);
    void applySpin(const std::vector<Statement>& statements);

    // The recovery copy.
    void writeRecovery();
    // While one lives, the lines run write no recovery copy each; the last
    // to end writes one for them all, if one was due. A copy renders the
    // whole script, so a line each would make a long replay cost the square
    // of its length.
    class ReplayingLines {
    public:
        explicit ReplayingLines(ScriptSession& road) : road_(road) { ++road_.replaying_; }
        ~ReplayingLines() {
            if (--road_.replaying_ == 0 && std::exchange(road_.recoveryDue_, false)) road_.writeRecovery();
        }
        ReplayingLines(const ReplayingLines&) = delete;
        ReplayingLines& operator=(const ReplayingLines&) = delete;

    private:
        ScriptSession& road_;
    };
    // The user's application-support base ($XDG_DATA_HOME), or none.
    static std::optional<std::filesystem::path> recoveryBase();
    // The folder after the first `--recovery-dir`; none when it is missing or last.
    static std::optional<std::filesystem::path> recoveryOverride();
    // Why that folder cannot hold the copy, said at launch: it, or the QUIB
    // folder the copy goes in, is a file. None when it can, or none is given.
    static std::optional<std::string> recoveryOverrideProblem();
    // Launch options that keep the copy from being written unless a folder is given.
    static const std::vector<std::string>& optionsWithoutRecovery();

    // The loading: what is loaded, from where, and the fetches under way (StructureLoading.cpp).
    // The structure shown, its name, pristine copy and revision; written by adoption, the lookups and the mutation step.
    ShellStructure shown;
    // The ligand shown and the dictionary entries asked for; written by the chooser and the ligand lookup.
    ShellLigands ligands;
    // The aligned-error matrix or validation report, or why none came; written by adoption and the matrix lookup.
    ShellMatrix matrix;
    // Every structure loaded, their order and the alignments kept; written by adoption, loading and the `align` lines.
    ShellMembers members;
    // The density map, its file or fetched entry, and the fetch under way; written by opening, sharpening and the map fetch.
    ShellMap map;
    // The ledger, the transport, and the loads, fetches and lookups under way; written as they start and land.
    ShellFetches fetches;

    std::optional<std::int64_t> atomsAffected(const std::optional<Statement>& statement) const;
    // The phrase an object stands for: a name given with `call that` reads as
    // the subject it names, as the figure reads it; any other as it is.
    ObjectPhrase namedOrOwn(const ObjectPhrase& object) const;
    std::optional<std::string> shownName() const;
    // "<name>.quib" for the given name, else the structure's name lower-cased, else "session".
    std::string proposedSessionName(const std::optional<std::string>& name) const;

    // The application's resources: the folder holding fixtures/cif and styles.
    static std::optional<std::filesystem::path>& resourcesFolder();
    // The download cache; none when there is no caches folder or it cannot be made.
    static std::shared_ptr<ContentCache> structureCache();
    static std::optional<std::string> uniProtAccession(const std::string& ofPredicted);
    static std::optional<std::string> launchAccession();
    // An alias such as "the map": the file it names is opened as a map, whatever its extension.
    static bool namesTheMap(const std::optional<std::string>& alias);

    // The claims, derived sites and lookups' answers; written by the assertion steps, adoption and the lookups.
    ShellAnnotations annotations;

    // The statement road (StatementRoad.cpp).
    void submit(const std::string& text);
    // The same, with the echo compile would make of the text (from the
    // scene's names and the camera distance as they stand) made already by
    // a caller that needs it too, so the text is read once.
    void submit(const std::string& text, const CommandLayer::Echo& compiled);
    // The echo compile would make of a statement's line, for a statement
    // read from the text `read`: made without reading the line again when
    // the statement renders as that text; none when it does not, since the
    // line it renders can read otherwise.
    std::optional<CommandLayer::Echo> echoOfRead(const Statement& statement, std::string_view read) const;
    // The names the scene holds, as compile resolves a statement's subject against them.
    CommandLayer::Names knownNames() const;
    void compile();
    void run();
    // run() as one act of its own: the cards it leaves are filed for the
    // margin, under the line it added or as answers to `asked`.
    void runFiled(const std::string& asked);
    void refresh(const Structure& structure);
    // `acting` is the statement as it acted when applied (the scene's asActing then);
    // without it, as it would act now. `counted` is the atoms it was counted to
    // reach as it acted, when that count was made.
    void explainEmptyResult(const std::optional<Statement>& statement, const std::string& line,
                            const Statement* acting = nullptr, std::optional<std::int64_t> counted = std::nullopt);
    // A colouring the shown structure cannot be drawn in says why: a word
    // QUIB does not know, data the structure lacks, or no domain records.
    // `hadColours`: its subject had colours of its own, which it took away.
    void explainUndrawnColouring(const std::optional<Statement>& statement, bool hadColours);
    // Undo, redo and rebuild.
    void undoLastStatement();
    void redoLastStatement();
    void rebuildFromScript();
    // The same, keeping none of the cards the replay makes and the overlay's
    // answer as it was: for a rebuild whose lines have all spoken already, so
    // the act that asked for it carries its own notes alone.
    void rebuildQuietly();
    void recoverSession();
    void withdrawLoad(const std::string& name);

    // Steps of a run, and the reports after a run (SceneSteps.cpp).
    void applyStyleSheets(const CommandLayer::Echo& echo) { applyStyleSheets(lineStatements(echo)); }
    void applyStyleSheets(const LineStatements& said);
    void runComputations(const CommandLayer::Echo& echo) { runComputations(lineStatements(echo)); }
    void runComputations(const LineStatements& said);
    void runComparison(const Statement& statement);
    void reResolve(const Statement& statement);
    void reapplySharpening();
    std::optional<std::string> tally(const Statement& statement);
    std::optional<FreezeBinding> frozenResolution(const Statement& statement) const;
    // What the overlay line shows under the shown name.
    OverlayLine::Loaded loadedLine(const std::string& name) const;

    // Measurements, assertions, alignments and mutations (StructureSteps.cpp).
    void recordMeasurements(const std::vector<Statement>& statements);
    void recordAssertions(const std::vector<Statement>& statements);
    void runAlignments(const std::vector<Statement>& statements);
    void applyMutations();

    // Saving the session and resetting it (ShellSave.cpp).
    void saveSession(const std::optional<std::string>& name);
    // Back to an empty session; the window resets its own parts too.
    virtual void resetSession();

    // Locating, opening and loading structures and maps (StructureLoading.cpp).
    void open(const std::filesystem::path& url);
    // The sample folders first: the resources folder, when there is one, then the working folder.
    static std::optional<std::filesystem::path> locate(const std::string& name);
    static std::vector<std::string> bundledAccessions();
    LoadOutcome loadStructure(const std::string& name, const std::optional<std::string>& as);
    bool loadStructure(const std::filesystem::path& url, const std::optional<std::string>& failing,
                       const std::optional<std::string>& as);
    // Starts the fetch on a worker thread; reading happens there too, and the
    // result lands on the main actor. Generation and resets are those at the request.
    void fetchStructure(const Accession& accession, const std::optional<std::string>& alias, const std::string& typed,
                        std::int64_t generation, std::int64_t resets);
    // Runs the main actor's ready work until no structure fetch or lookup is
    // in flight or the seconds have passed; true when none is. For an
    // unattended run that must see a load, and what the annotation services
    // say of it, land before its next line.
    bool awaitFetches(double seconds);
    // The same for the loads alone: structure and map fetches.
    bool awaitLoads(double seconds);
    // What the lookups still in flight ask for, in the order they started.
    std::vector<std::string> lookupsUnanswered() const;
    LoadOutcome loadSMILES(const std::string& smiles, const std::optional<std::string>& as);
    // False only when the file's bytes could not be read.
    bool openTrajectory(const std::filesystem::path& url);
    // Reads a density file into the `map`, notes "Map: …" and shows it; a
    // problem card, and nothing changed, when it is no map. False then.
    bool openMap(const std::filesystem::path& url);
    // When the scene shows a map the window does not hold, fetches the loaded
    // entry's deposited map of that kind on a worker (MapFetch.cpp); one fetch
    // at a time, and a map landing for an earlier load is dropped.
    void fetchMapIfNeeded();
    static std::string noDepositedMapNote();
    static std::string depositedMapFailureNote(MapKind kind, const std::string& entry, const std::string& failure);

    // What the canvas reports (CanvasHooks.cpp).
    // A turn, pan or zoom made with the pointer: it replaces the trailing
    // camera line of its verb in the scene and the script, or is appended. It
    // is not compiled or run, makes no card and no rebuild; a sentence that
    // does not parse or is no camera sentence is ignored.
    void recordCameraSentence(const Statement& statement);
    // The view turned back to where the script's lines put it: the trailing turn leaves the scene.
    void cameraReset();
    void exportRefused(const std::string& message);

    // Opening scripts (ShellScripts.cpp).
    void openScript(const std::filesystem::path& url);
    void openPymolScript(const std::filesystem::path& url);
    void openChimeraXScript(const std::filesystem::path& url);
    // Runs the opened foreign script's lines one at a time, as typed lines run; nothing without a plan.
    void runForeignPlan();
    // The opened foreign script waiting for the user's Run, if any.
    const std::optional<ForeignPlan>& foreignPlan() const noexcept { return foreignPlan_; }
    // The translator for "PyMOL" or "ChimeraX", which the batch run converts through too.
    const ForeignScriptImporter& importer(std::string_view dialect) const {
        return dialect == "PyMOL" ? pymolImporter_ : chimeraXImporter_;
    }
    // A translation of a test's own put in for the dialect.
    void setImporter(std::string_view dialect, ForeignScriptImporter importer) {
        (dialect == "PyMOL" ? pymolImporter_ : chimeraXImporter_) = std::move(importer);
    }

    // Adopting a loaded structure, and its opening look (Adoption.cpp).
    void adopt(const Structure& structure, const std::string& name);
    void adoptMotifs();
    void applyLoadDefaults(const Structure& structure);
    void announceAnnotations(const Structure& structure);
    // The colour line the opening look wrote last: a colour line the user wrote decides over it.
    const std::optional<std::string>& defaultColourLine() const noexcept { return defaultColourLine_; }

    // What the annotation services say of an adopted structure (AnnotationLookups.cpp).
    // Each lookup asks through a fetcher of its own on a worker thread and
    // writes into the window on the main actor while its adoption generation
    // stands; a watchdog on the main actor's clock says when 20 s pass with no answer.
    void fetchUniProtAnnotations(const Structure& structure, std::int64_t generation);
    void fetchLigandComponent(const std::string& code);
    // Keeps a ligand's definition; the interaction profile is made again with its charges.
    void adoptLigandEntry(const std::string& code, ChemComponent component);
    void fetchMatrix(const Structure& structure, std::int64_t generation);
    // Blocks until no lookup worker of any window is running, or the seconds
    // have passed; true when none is. Workers are detached, so a test program
    // calls this before it ends, while the libraries they use still stand.
    static bool awaitLookupWorkers(double seconds);
    // Why the structure has no domain records: where the lookup that brings them stopped.
    std::string missingDomainsReason() const;
    // Puts Pfam domain names on the window's structure and its ribbon.
    void adoptDomains(const std::map<std::int64_t, std::string>& domains);
    // The subdomain bands of the window's structure, and of a copy being updated.
    void refreshSubdomains();
    void refreshSubdomains(Structure& on) const;
    // Takes the structure whose domains or subdomains changed: the ribbon's
    // domain tracks follow it and the structure's revision moves on.
    void adoptDomainChange(Structure updated);
    // The motif answer of a family computed at load.
    static std::optional<MotifPrecedence::Answer> computedAnswer(const Structure& in);
    // The interaction profile of the structure's non-polymer, non-water atoms against the rest.
    std::vector<Interactions::Kind> computeInteractions() const;

    // What the road tells the window's own parts (ShellView answers; a
    // script run has none of them). A sentence the road could not read, or
    // that selected nothing: the window's model is asked for a suggestion.
    virtual void askTheModel(const std::string& /*text*/) {}
    // The chat exchanges so far: the cards of an act that adds no line are filed after them.
    virtual std::size_t chatExchanges() const { return 0; }

protected:
    int replaying_ = 0;
    bool recoveryDue_ = false;
    void publish();
    // The run's loads: each line added, and all forgotten once the run ends or fails.
    void loadedInRun(std::int64_t line) { loadedInThisRun_.push_back(line); }
    void forgetRunLoads() { loadedInThisRun_.clear(); }
    // The spin stopped without a line: by a rebuild, which runs the `spin` lines again, or a reset.
    void stopSpin() { spinAxis_.reset(); }
    // The scene's statements counted again, once lines have run or been added, and the measurement rows.
    void scriptCounted() { contents_.scriptStatementCount = scene.statementCount(); }
    void tableCounted(std::size_t rows) { contents_.tableRowCount = static_cast<std::int64_t>(rows); }
    void resetContents() { contents_ = SessionContents{}; }
    // Where this launch writes the copy, or none.
    static std::optional<std::filesystem::path> writeTarget();

    // The check a run makes once its loads are done: what it names must be loaded.
    std::optional<std::string> refusalAfterLoads(const Statement& statement, const std::string& line) const;

    // The typed `show the sequence` or `hide the sequence`: the window opens or closes its sequence panel.
    virtual void sequencePanelAsked(bool /*open*/) {}
    // A structure adopted, and the same structure changed in place (a
    // mutation keeps the residues' rows, so the claims held stay on them).
    virtual void structureAdopted(const Structure& /*adopted*/) {}
    virtual void structureRefreshed(const Structure& /*refreshed*/) {}
    // The claims held, or the structure's domains and subdomains, changed.
    virtual void assertionsChanged() {}
    virtual void domainsChanged() {}

    // Cleared when the session goes: what lands later on the main actor is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    FrameCounter& frameCounter_;

private:
    static inline std::optional<Colour> statedGround_;
    SessionContents contents_;
    std::vector<std::int64_t> loadedInThisRun_;
    std::optional<Float3> spinAxis_;

    // The statement road (StatementRoad.cpp).
    void submit(const std::string& text, const CommandLayer::Echo* compiled);
    void compile(const CommandLayer::Echo* made);
    // The checks a run makes before anything changes; the one that needs its loads is the loading part's.
    std::optional<std::string> refusalBeforeEffects(const Statement& statement, const std::string& line) const;
    bool withdrawLoadIfPresent(const std::string& name);

    // Locating, opening and loading (StructureLoading.cpp).
    void withdrawFetch(const std::string& typed, const std::string& text);
    // On the main actor: adopts what a fetch read, or shows why it could not.
    void fetchLanded(const Accession::Connector& connector, const std::string& text,
                     const std::optional<std::string>& alias, const std::string& typed, std::int64_t generation,
                     std::int64_t resets, std::optional<Structure> fetched, std::size_t bytes,
                     const std::string& failure);
    // The `show the map` implied by opening a map, unless the script being replayed shows a map itself.
    void showOpenedMap();
    // On the main actor: keeps a fetched deposited map, or notes why there is none.
    void depositedMapLanded(const std::string& name, MapKind kind, std::int64_t generation, std::int64_t resets,
                            std::optional<VolumeMap> fetched, const std::string& failure);

    // Opening scripts (ShellScripts.cpp).
    void openForeignScript(const std::filesystem::path& url, const ForeignScriptImporter& importer,
                           const std::string& dialect, const std::string& refusal);

    // Adopting (Adoption.cpp).
    // What the opening look must not overwrite.
    std::vector<Statement> alreadySaid() const;

    // The annotation lookups' steps (AnnotationLookups.cpp).
    bool lookupIsCurrent(std::int64_t generation) const { return generation == fetches.adoptionGeneration(); }
    // A fetcher for one lookup: the content cache, the session's ledger, the
    // air gap as set, standing consent for accessions, only these hosts.
    std::shared_ptr<Fetcher> lookupFetcher(std::shared_ptr<ContentCache> cache, std::set<std::string> hosts) const;
    // Hands a landing from the worker to the main actor, which runs it unless the window has gone.
    using LookupHand = std::function<void(std::function<void()>)>;
    // Runs the work on a worker thread, counted in the lookups in flight (and
    // named by what it asks for) until every landing it handed has run.
    void startLookup(std::string asked, std::function<void(const LookupHand& hand)> work);
    bool awaitUntil(double seconds, const std::function<bool()>& done);

    std::int64_t sessionResets_ = 0;
    // The statements of the run whose deferred look is being applied.
    std::vector<Statement> runStatements_;
    bool rebuilding_ = false;
    bool rebuildAfterAppend_ = false;
    // A map opened by a load line of the run in progress: shown once the run is done.
    bool showMapAfterRun_ = false;
    // While a run's loads are read, the opening look waits for the structure
    // adopted, to be applied once the run's own lines are known.
    bool deferringOpeningLook_ = false;
    std::optional<Structure> pendingOpeningLook_;
    std::optional<std::string> defaultColourLine_;
    ForeignScriptImporter pymolImporter_ = ForeignScriptImporter::pymol();
    ForeignScriptImporter chimeraXImporter_ = ForeignScriptImporter::chimeraX();
    std::optional<ForeignPlan> foreignPlan_;
};

} // namespace quib
