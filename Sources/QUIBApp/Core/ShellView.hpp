#pragma once

// The session of one main window and the road every statement takes through it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Core/FileRequests.hpp"
#include "QUIBApp/Core/FrameCounter.hpp"
#include "QUIBApp/Core/ShellServices.hpp"
#include "QUIBApp/Core/ShellStandIns.hpp"
#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBData/Analysis/Ramachandran.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Remote/Accession.hpp"
#include "QUIBData/Remote/Transport.hpp"
#include "QUIBData/Model/Annotations.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"
#include "QUIBStyle/Script/LanguageModel.hpp"
#include "QUIBStyle/Panels/OverlayLine.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Script/ScriptWorkspace.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// The window's memo of the margin's lists, each valid for one structure revision.
class InteractionCache {
public:
    std::int64_t revision = -1;
    std::vector<InteractionKind> kinds;
    std::vector<RamachandranPoint> rama;
    std::int64_t ramaRevision = -1;
    std::vector<LigandCandidate> ligands;
    std::int64_t ligandRevision = -1;
};

// The result of one load request of a run.
enum class LoadOutcome : std::uint8_t { loaded, fetching, failed };

// The session of one main window, and the road every statement takes:
// compile, the ordered steps of a run, the script, the recovery copy. All of
// it runs on the main actor (the caller's thread); a run is one synchronous
// call. Fields are read and written directly, in the order below.
class ShellView {
public:
    struct Tally {
        std::string value;
        std::string criteria;
        friend bool operator==(const Tally&, const Tally&) = default;
    };
    using Float3 = std::array<float, 3>;
    template <class V>
    using ByText = std::map<std::string, V, std::less<>>;

    // Observes the shared request bus and reads the shared frame counter.
    ShellView();
    ShellView(FileRequests& requests, FrameCounter& frameCounter);
    ShellView(const ShellView&) = delete;
    ShellView& operator=(const ShellView&) = delete;
    ~ShellView();

    Workspace workspace = Workspace::canvas;
    SessionContents contents;
    std::vector<MeasureResult> measurements;
    EgressLedger ledger;
    std::vector<AssertedAnnotation> assertions;
    std::vector<DerivedAnnotation> derivedSites;
    std::vector<AccessionSuggestion> completions;
    std::shared_ptr<TaskHandle> completionTask;
    std::int64_t currentModel = 1;
    JournalledScene scene;
    ScriptWorkspace script{ScriptLocale::enGB};
    std::string utterance;
    std::vector<CommandLayer::Card> cards;
    std::optional<CommandLayer::Echo> pending;
    FocusState commandFocused;
    std::optional<std::string> structureName;
    std::optional<AnnotationRibbon> ribbon;
    std::string ribbonChain = "A";
    std::optional<Structure> structure;
    std::optional<Structure> pristine;
    std::int64_t structureRevision = 0;
    std::shared_ptr<InteractionCache> interactionCache = std::make_shared<InteractionCache>();
    std::int64_t ligandIndex = 0;
    ByText<ChemComponent> ligandEntries;
    ByText<std::string> ligandFailures;
    std::set<std::string, std::less<>> ligandAsking;
    std::optional<PredictedAlignedError> paeMatrix;
    std::optional<ValidationReport> validation;
    std::optional<std::string> matrixFailure;
    std::vector<ChatExchange> chatLog;
    std::int64_t chatCounter = 0;
    FileRequests& requests;
    EnvironmentColourScheme colorScheme = EnvironmentColourScheme::dark;
    ShellTool toolMode = ShellTool::select;
    std::optional<std::string> selectionDetail;
    std::optional<std::string> selectionName;
    std::map<std::int64_t, std::vector<std::string>> rendererNotices;
    bool problemDismissed = false;
    std::optional<OverlayLine::Answered> liveAnswer;
    std::optional<Tally> lastTally;
    std::int64_t actBegan = 0;
    std::optional<OverlayLine::Pointed> pointed;
    std::vector<std::uint8_t> ribbonColours;
    std::optional<Ramp> ribbonScale;
    double bottomStrip = 0;
    bool showScript = true;
    bool showSequence = true;
    std::optional<std::string> marginFilter;
    std::vector<std::int64_t> loadedInThisRun;
    std::vector<Statement> redoStack;
    std::optional<Mutation::Report> lastMutation;
    std::optional<SequenceWindow> seqWindow;
    bool seqWindowZoomed = false;
    std::string searchQuery;
    FocusState searchFocused;
    bool focusRestoreScript = true;
    bool focusRestoreSequence = true;
    bool focusMode = false;
    std::optional<Float3> spinAxis;
    StructureSet structures;
    std::vector<std::string> memberOrder;
    ByText<Alignment> alignments;
    std::set<std::string, std::less<>> reResolved;
    std::optional<std::string> pendingMeasurement;
    std::optional<VolumeMap> volumeMap;
    std::optional<MapKind> fetchedMapKind;
    bool mapFetchInFlight = false;
    std::optional<std::filesystem::path> mapURL;
    float mapSharpenB = 0;
    bool mutationsApplied = false;
    MarginSourceState uniprotState;
    std::optional<std::vector<MarginChip>> uniprotResult;
    std::optional<UniProtEntry> uniprotEntry;
    std::optional<SiftsMapping> siftsMapping;
    std::vector<PfamDomain> pfamDomains;
    std::optional<KlifsStructure> klifsEntry;
    std::map<std::int64_t, std::string> motifMap;
    std::map<std::int64_t, std::string> siteMap;
    std::vector<MotifPrecedence::Answer> motifAnswers;
    std::optional<std::string> motifSource;
    std::optional<std::string> defaultColourLine;
    ByText<FreezeBinding> replayBindings;
    std::vector<Statement> replayStatements;
    // Set while a script runs unattended: there is no Ctrl+E, and the path
    // after --out, when given, is where the run writes the figure at its end.
    struct Unattended {
        std::optional<std::string> out;
    };
    std::optional<Unattended> unattended;
    std::optional<Structure> pendingOpeningLook;
    bool deferringOpeningLook = false;
    ByText<FreezeBinding> annotationRecords;

    // What the last compile made of the utterance, before any model was
    // asked, and the camera distance it read: a batch run words its report from it.
    std::optional<CommandLayer::Echo> compiled;
    std::optional<double> compiledAtDistance;

    // The statement road.
    void submit(const std::string& text);
    void compile();
    void run();
    void note(const std::string& text);
    void problem(const std::string& text, const std::string& head);
    std::optional<std::int64_t> atomsAffected(const std::optional<Statement>& statement) const;
    void refresh(const Structure& structure);

    // Undo, redo, rebuild and the recovery copy.
    void undoLastStatement();
    void redoLastStatement();
    void rebuildFromScript();
    void writeRecovery();
    void recoverSession();
    // The user's application-support base ($XDG_DATA_HOME), or none.
    static std::optional<std::filesystem::path> recoveryBase();
    // The folder after the first `--recovery-dir`; none when it is missing or last.
    static std::optional<std::filesystem::path> recoveryOverride();
    // Launch options that keep the copy from being written unless a folder is given.
    static const std::vector<std::string>& optionsWithoutRecovery();

    void withdrawLoad(const std::string& name);

    // Each line of an echo with its statement, as the window reads it (a
    // bare number after `load` is a name); none for a line that is no statement.
    using LineStatements = std::vector<std::optional<Statement>>;
    static LineStatements lineStatements(const CommandLayer::Echo& echo);

    // Steps of a run kept with the window. A step that takes an echo whole
    // reads it as lineStatements does, for a step run on its own.
    std::vector<Statement> statements(const CommandLayer::Echo& echo) const { return statements(lineStatements(echo)); }
    std::vector<Statement> statements(const LineStatements& said) const;
    void explainEmptyResult(const std::optional<Statement>& statement, const std::string& line);

    // Steps whose real code lands with later work: those that act on a line
    // say plainly that they are not built; the others change nothing.
    void applyStyleSheets(const CommandLayer::Echo& echo) { applyStyleSheets(lineStatements(echo)); }
    void applyStyleSheets(const LineStatements& said);
    void runComputations(const CommandLayer::Echo& echo) { runComputations(lineStatements(echo)); }
    void runComputations(const LineStatements& said);
    void runComparison(const Statement& statement);
    void reResolve(const Statement& statement);
    void saveSession(const std::optional<std::string>& name);
    // "<name>.quib" for the given name, else the structure's name lower-cased, else "session".
    std::string proposedSessionName(const std::optional<std::string>& name) const;
    // The save panel; none installed means nothing is ever saved.
    SaveChooser chooseSaveFile;
    void reportUnrunVerbs(const CommandLayer::Echo& echo) { reportUnrunVerbs(lineStatements(echo)); }
    void reportUnrunVerbs(const LineStatements& said);
    void reapplySharpening();
    void fetchMapIfNeeded();
    void askTheModel(const std::string& text);
    // A chat line: run as a statement, or answered from the facts of the loaded structure.
    void ask(const std::string& text);
    // The candidate's canonical text when it parses, knows all its clauses and,
    // against a structure, selects atoms; none otherwise.
    static std::optional<std::string> validatedSuggestion(const std::string& candidate,
                                                          const std::optional<Structure>& against);
    // The on-device model: this platform ships none, so both errands stay home.
    std::shared_ptr<const LanguageModel> model = LanguageModel::onDevice();
    bool modelAvailable() const;
    FactRouter factRouter;
    SuggestionTranslator translator;
    // Builds the fact base from the structure and the sources still arriving; none installed gives no facts.
    std::function<StructureFacts(const Structure&, const std::vector<std::string>& pending)> buildFacts;
    void applyLoadDefaults(const Structure& structure);
    void resetSession();
    std::optional<std::string> tally(const Statement& statement);
    std::optional<FreezeBinding> frozenResolution(const Statement& statement) const;
    // Every verb whose statements act in the viewport: all but `export`.
    static const std::set<Verb>& runnableVerbs();
    struct LiveProblem {
        std::string head, text;
        friend bool operator==(const LiveProblem&, const LiveProblem&) = default;
    };
    // The newest problem of the current act, unless the user dismissed it.
    std::optional<LiveProblem> liveProblem() const;
    // What the overlay line shows under the shown name.
    OverlayLine::Loaded loadedLine(const std::string& name) const;
    void runAlignments(const std::vector<Statement>& statements);
    void applySpin(const std::vector<Statement>& statements);
    void recordMeasurements(const std::vector<Statement>& statements);
    void recordAssertions(const std::vector<Statement>& statements);
    void applyMutations();

    // The command bar. Called on every change of the typed text.
    void updateCompletions();
    // A completion row chosen: it is typed, not run.
    void acceptCompletion(const AccessionSuggestion& suggestion);
    // Return in the bar: compiled, and run at once unless a model wrote it.
    void compileFromBar();
    // The archive's search for accessions beginning with the prefix, at most
    // limit rows, recorded in the ledger; none installed finds nothing.
    std::function<std::vector<AccessionSuggestion>(const std::string& prefix, std::size_t limit, EgressLedger& ledger)>
        searchAccessions;

    // Locating, opening and loading structures.
    void open(const std::filesystem::path& url);
    // The sample folders first: the resources folder, when there is one, then the working folder.
    static std::optional<std::filesystem::path> locate(const std::string& name);
    LoadOutcome loadStructure(const std::string& name, const std::optional<std::string>& as);
    bool loadStructure(const std::filesystem::path& url, const std::optional<std::string>& failing,
                       const std::optional<std::string>& as);
    // Runs in a task of its own; generation and resets are those at the request.
    void fetchStructure(const Accession& accession, const std::optional<std::string>& alias, const std::string& typed,
                        std::int64_t generation, std::int64_t resets);
    LoadOutcome loadSMILES(const std::string& smiles, const std::optional<std::string>& as);
    // False only when the file's bytes could not be read.
    bool openTrajectory(const std::filesystem::path& url);
    // Reads a density file into `volumeMap`, notes "Map: …" and shows it; a
    // problem card, and nothing changed, when it is no map. False then.
    bool openMap(const std::filesystem::path& url);
    // An alias such as "the map": the file it names is opened as a map, whatever its extension.
    static bool namesTheMap(const std::optional<std::string>& alias);
    void openScript(const std::filesystem::path& url);
    void openPymolScript(const std::filesystem::path& url);
    void openChimeraXScript(const std::filesystem::path& url);
    // The two foreign-script translators; none is installed until their readers land.
    ForeignScriptImporter pymolImporter{"Translating PyMOL scripts", {}};
    ForeignScriptImporter chimeraXImporter{"Translating ChimeraX scripts", {}};
    static std::optional<std::filesystem::path> structureCache();
    static std::optional<std::string> loadPrefix(const std::string& text);
    static std::vector<std::string> bundledAccessions();
    static std::optional<std::string> uniProtAccession(const std::string& ofPredicted);
    static std::optional<std::string> launchAccession();
    // The application's resources: the folder holding fixtures/cif and styles.
    static std::optional<std::filesystem::path>& resourcesFolder();
    // Made afresh for every fetch; none means no network transport is installed.
    std::function<std::unique_ptr<Transport>()> makeTransport;
    // Raised by every load request and never reset, so a late fetch knows it is late.
    std::int64_t loadGeneration = 0;

    // Adopting a loaded structure.
    void adopt(const Structure& structure, const std::string& name);
    void adoptMotifs();
    // Drops what the annotation databases and motif lookups said of the last structure.
    void forgetAnnotationSources();
    std::optional<std::string> shownName() const;
    void announceAnnotations(const Structure& structure);
    // The one renderer notice counting the annotations by kind; nothing for none.
    void announce(const std::vector<DerivedAnnotation>& annotations);
    static std::optional<AnnotationRibbon> ribbonFor(const Structure& structure,
                                                     const std::vector<AssertedAnnotation>& asserting);
    // As above, the first annotation covering a residue marking its column.
    static std::optional<AnnotationRibbon> ribbonFor(const Structure& structure,
                                                     const std::vector<AssertedAnnotation>& asserting,
                                                     const std::vector<DerivedAnnotation>& derived);
    static std::optional<std::string> someResidues(const Structure& structure);

    // The sequence ribbon and the residues it opens.
    static std::optional<float> meanB(std::int64_t residue, const Structure& structure);
    std::set<std::int64_t> selectedSpan() const;
    void handleRibbon(const RibbonGesture& gesture);
    std::vector<std::string> openResiduePhrases() const;
    void setOpenResidues(const std::vector<std::string>& phrases);
    void recordNotices(const std::vector<std::string>& lines);
    // The ligand candidates of a structure, best first.
    std::function<std::vector<LigandCandidate>(const Structure&)> rankLigands;
    static std::vector<DerivedAnnotation> derivedAnnotations(const Structure& structure);
    void fetchUniProtAnnotations(const Structure& structure, std::int64_t generation);
    void fetchLigandComponent(const std::string& code);
    void fetchMatrix(const Structure& structure, std::int64_t generation);

private:
    // The checks a run makes before anything changes, and the two that need its loads.
    std::optional<std::string> refusalBeforeEffects(const Statement& statement, const std::string& line) const;
    std::optional<std::string> refusalAfterLoads(const Statement& statement, const std::string& line) const;
    void publish();
    void notBuilt(const std::string& capability);
    void openForeignScript(const std::filesystem::path& url, const ForeignScriptImporter& importer,
                           const std::string& from, const std::string& refusal);
    bool withdrawLoadIfPresent(const std::string& name);
    // What the opening look must not overwrite.
    std::vector<Statement> alreadySaid() const;
    // The `show the map` implied by opening a map, unless the script being replayed shows a map itself.
    void showOpenedMap();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::int64_t sessionResets_ = 0;
    // The statements of the run whose deferred look is being applied.
    std::vector<Statement> runStatements_;
    bool rebuilding_ = false;
    bool rebuildAfterAppend_ = false;
    // A map opened by a load line of the run in progress: shown once the run is done.
    bool showMapAfterRun_ = false;

    FrameCounter& frameCounter_;
    std::int64_t observation_ = -1;
};

} // namespace quib
