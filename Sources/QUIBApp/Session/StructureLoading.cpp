// Locating, opening and loading structures and maps, and what a load line may name.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Chemistry/SMILES.hpp"
#include "QUIBData/Files/DCDReader.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Files/TrajectoryAttachment.hpp"
#include "QUIBData/Remote/Accession.hpp"
#include "QUIBData/Remote/Fetcher.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBMigrate/ChimeraXReader.hpp"
#include "QUIBMigrate/PymolReader.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

namespace fs = std::filesystem;

namespace {

bool among(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

fs::path expandingHome(const std::string& name) {
    if (name.starts_with("~")) {
        if (const char* home = std::getenv("HOME")) return fs::path(home + name.substr(1));
    }
    return fs::path(name);
}

bool endsInStructureExtension(const std::string& lowered) {
    for (const std::string& extension : StructureFile::readableExtensions())
        if (lowered.ends_with("." + extension)) return true;
    return false;
}

std::string upperStem(const fs::path& url) { return text::uppercased(url.stem().string()); }

// A reader's sentence may quote bytes of the file, line breaks among them: each
// control character is shown as the replacement character, so the card stays one line.
std::string oneLine(std::string_view sentence) {
    std::string out;
    for (const char c : sentence) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += "\uFFFD";
        else
            out += c;
    }
    return out;
}

// What a reader said was wrong, on one line: a file error's own reason
// without the path it names, which the card names already.
std::string readerReason(const std::exception& error) {
    if (const auto* file = dynamic_cast<const FileError*>(&error); file && !file->reason().empty())
        return oneLine(file->reason());
    return oneLine(error.what());
}

// Says how many of the file's atoms the reader left out, and why.
std::string leftOutNote(const std::string& label, const Structure& read) {
    const std::int64_t all = read.atomsLeftOut + read.atomCount();
    return label + ": " + numbers::integer(read.atomsLeftOut) + " of its " + numbers::integer(all) +
           (read.atomsLeftOut == 1 ? " atoms was left out, as its coordinates are"
                                   : " atoms were left out, as their coordinates are") +
           " not finite numbers (NaN or infinite).";
}

std::string withFullStop(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

// A name that would change the `load "<path>"` line written for it.
bool breaksTheQuotedLine(const std::string& path) { return path.find_first_of("\"\r\n") != std::string::npos; }

// The name as a shell reads it back: as it stands when plain, else in single quotes.
std::string forTheShell(const std::string& name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._/+-~,=:@%").find(c) != std::string_view::npos;
    });
    if (plain) return name;
    std::string quoted = "'";
    for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a script given to `load` is, and how the file is run instead; none for any other file.
std::optional<std::string> scriptNotStructure(const std::string& label, const fs::path& file) {
    const std::string extension = files::lowerExtension(file);
    std::string kind;
    if (extension == "quib")
        kind = "a QUIB script";
    else if (among(PymolReader::readableExtensions(), extension))
        kind = "a PyMOL script";
    else if (among(ChimeraXReader::readableExtensions(), extension))
        kind = "a ChimeraX script";
    else
        return std::nullopt;
    return label + " is " + kind + ", not a structure: `load` reads structures and maps. Run the script with `quib " +
           "--script " + forTheShell(file.string()) + "`" + (extension == "quib" ? "" : ", which translates it first") +
           ", or drop the file on QUIB's window.";
}

// Why a name holding a double quote found no file. The name is everything
// between the load line's outer quotes, as written: a backslash escapes
// nothing there, so `load "a\"b.cif"` looks for a file called a\"b.cif.
std::optional<std::string> quoteInTheName(const std::string& name) {
    if (name.find('"') == std::string::npos) return std::nullopt;
    std::string said = name + ": no file has that name. A `load` line's name is everything between its outer quotes, "
                              "as written";
    if (name.find("\\\"") == std::string::npos) return said + ".";
    said += ", and a backslash escapes nothing there, so the backslash is part of the name";
    std::string unescaped;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (!(name[k] == '\\' && k + 1 < name.size() && name[k + 1] == '"')) unescaped += name[k];
    if (fileExists(expandingHome(unescaped))) said += "; `load \"" + unescaped + "\"` reads the file " + unescaped;
    return said + ".";
}

} // namespace

// MARK: search roots

std::optional<fs::path> ScriptSession::locate(const std::string& name) {
    const std::string lowered = text::lowercased(name);
    if (endsInStructureExtension(lowered) || name.find('/') != std::string::npos || name.ends_with(".quib")) {
        const fs::path direct = expandingHome(name);
        if (fileExists(direct)) return direct;
    }
    std::vector<fs::path> roots;
    if (resourcesFolder()) roots.push_back(*resourcesFolder());
    std::error_code error;
    roots.push_back(fs::current_path(error));
    for (const fs::path& root : roots) {
        for (const char* folder : {"fixtures", "fixtures/cif", "fixtures/pdb", ""})
            if (fs::path found = root / folder / (lowered + ".quib"); fileExists(found)) return found;
        if (endsInStructureExtension(lowered))
            for (const char* folder : {"fixtures/cif", "fixtures/pdb", "fixtures", ""})
                if (fs::path found = root / folder / lowered; fileExists(found)) return found;
        for (const char* folder : {"fixtures/cif", "fixtures/pdb", "fixtures", ""})
            for (const std::string& extension : StructureFile::readableExtensions())
                if (fs::path found = root / folder / (lowered + "." + extension); fileExists(found)) return found;
    }
    return std::nullopt;
}

std::vector<std::string> ScriptSession::bundledAccessions() {
    std::vector<std::string> names;
    if (!resourcesFolder()) return names;
    std::error_code error;
    for (fs::directory_iterator it(*resourcesFolder() / "fixtures" / "cif", error), end; !error && it != end;
         it.increment(error)) {
        const std::string extension = files::lowerExtension(it->path());
        if (extension != "cif" && extension != "bcif") continue;
        const std::string name = upperStem(it->path());
        if (!among(names, name)) names.push_back(name);
    }
    return names;
}

// MARK: opening a file

void ScriptSession::open(const fs::path& url) {
    const std::string extension = files::lowerExtension(url);
    if (among(MapFile::readableExtensions(), extension)) {
        openMap(url);
    } else if (extension == "dcd") {
        openTrajectory(url);
    } else if (extension == "pml") {
        openPymolScript(url);
    } else if (extension == "cxc") {
        openChimeraXScript(url);
    } else if (extension == "quib") {
        openScript(url);
    } else if (breaksTheQuotedLine(url.string())) {
        cards.problem(url.filename().string() +
                          " cannot be opened by name: it holds a double quote or a line break, which "
                          "would change the line written for it. Rename the file and open it again.",
                      "Not run");
    } else {
        utterance.type("load \"" + url.string() + "\"");
        compile();
        run();
    }
    requests.toOpen = std::nullopt;
}

// MARK: loading by name

LoadOutcome ScriptSession::loadStructure(const std::string& name, const std::optional<std::string>& as) {
    fetches.loadRequested();
    // Maps and trajectories take their own roads, as when opened from the File menu.
    const std::string extension = files::lowerExtension(name);
    const bool namesMap = among(MapFile::readableExtensions(), extension) || namesTheMap(as);
    if (extension == "dcd" || namesMap || scriptNotStructure(name, name)) {
        const fs::path path = expandingHome(name);
        if (fileExists(path)) return loadStructure(path, name, as) ? LoadOutcome::loaded : LoadOutcome::failed;
    }
    if (auto url = locate(name)) return loadStructure(*url, name, as) ? LoadOutcome::loaded : LoadOutcome::failed;
    // A map has no accession to fall back on: the reader says that the file is missing.
    if (namesMap) return openMap(expandingHome(name)) ? LoadOutcome::loaded : LoadOutcome::failed;
    if (auto problemWithQuote = quoteInTheName(name)) {
        cards.problem(*problemWithQuote, "Not run");
        return LoadOutcome::failed;
    }
    auto classified = Accession::classify(name);
    if (const auto* refusal = std::get_if<Accession::Problem>(&classified)) {
        cards.problem(name + ": " + refusal->description(), "Not run");
        return LoadOutcome::failed;
    }
    const Accession accession = std::get<Accession>(classified);
    cards.note(accession.normalised() + " is not on this computer; fetching it.");
    const std::int64_t generation = fetches.loadGeneration();
    const std::int64_t resets = sessionResets_;
    std::weak_ptr<bool> alive = alive_;
    MainActor::scheduler().after(0, [this, alive, accession, as, name, generation, resets] {
        if (alive.expired()) return;
        fetchStructure(accession, as, name, generation, resets);
    });
    return LoadOutcome::fetching;
}

void ScriptSession::fetchStructure(const Accession& accession, const std::optional<std::string>& alias,
                                   const std::string& typed, std::int64_t generation, std::int64_t resets) {
    const std::string text = accession.normalised();
    const Accession::Connector connector = accession.connector();
    std::shared_ptr<ContentCache> cache = structureCache();
    if (!cache) {
        cards.problem("No cache directory, so nothing can be fetched.", "Not run");
        withdrawFetch(typed, text);
        return;
    }
    const NetworkPolicy policy(requests.airGapped, {EgressClass::accession}, {connector.host});
    auto fetcher = std::make_shared<Fetcher>(std::move(cache), fetches.ledger(), policy, fetches.transport());

    fetches.fetchStarted();
    std::shared_ptr<Scheduler> scheduler = MainActor::sharedScheduler();
    std::weak_ptr<bool> alive = alive_;
    std::thread([this, fetcher, scheduler, alive, connector, text, alias, typed, generation, resets] {
        std::optional<Structure> fetched;
        std::size_t bytes = 0;
        std::string failure;
        try {
            // A body that does not read as mmCIF (an error page served as success) is never stored.
            const auto read = [&](const std::vector<std::uint8_t>& body) {
                fetched = StructureFile::readReply(
                    std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), text);
            };
            const std::vector<std::uint8_t> body =
                fetcher->fetch(connector.manifest, connector.endpointID, text, "load " + text, {}, false, read);
            bytes = body.size();
        } catch (const Error& error) {
            fetched.reset();
            failure = error.description();
        } catch (const std::exception& error) {
            fetched.reset();
            failure = error.what();
        }
        scheduler->post([this, alive, connector, text, alias, typed, generation, resets, bytes,
                         fetched = std::move(fetched), failure = std::move(failure)]() mutable {
            if (alive.expired()) return;
            fetches.fetchLanded();
            fetchLanded(connector, text, alias, typed, generation, resets, std::move(fetched), bytes, failure);
        });
    }).detach();
}

void ScriptSession::withdrawFetch(const std::string& typed, const std::string& text) {
    // The line as typed first, so a predicted model's longer name goes too.
    if (!withdrawLoadIfPresent(typed)) withdrawLoadIfPresent(text);
}

void ScriptSession::fetchLanded(const Accession::Connector& connector, const std::string& text,
                                const std::optional<std::string>& alias, const std::string& typed,
                                std::int64_t generation, std::int64_t resets, std::optional<Structure> fetched,
                                std::size_t bytes, const std::string& failure) {
    if (sessionResets_ != resets) return; // the session it was asked for is gone
    if (!fetched) {
        if (requests.airGapped) {
            cards.problem(text + " needs the network, and air-gap mode is on.", "Not run");
        } else {
            cards.problem(text + " could not be fetched.", "Not run");
            cards.problem(connector.name + " could not supply " + text + ": " + failure, "Not run");
        }
        withdrawFetch(typed, text);
        return;
    }
    const std::string name = alias.value_or(text);
    if (generation != fetches.loadGeneration()) {
        // A later load has become current meanwhile: this one joins the set only.
        members.add(*fetched, name);
        cards.note(name + " arrived after a later load, so it joins the loaded structures without replacing " +
                   shown.name().value_or("the current one") + ".");
        return;
    }
    adopt(*fetched, name);
    if (fetched->atomsLeftOut > 0) cards.note(leftOutNote(text, *fetched));
    // The lookups of an earlier adoption may have written to the ledger since: this fetch's record is its connector's last.
    const std::vector<EgressRecord> records = fetches.ledger()->all();
    const auto own = std::find_if(records.rbegin(), records.rend(), [&connector](const EgressRecord& record) {
        return record.connector == connector.id;
    });
    if (own != records.rend())
        cards.note("Fetched " + text + " from " + connector.name + " \u00b7 " + std::to_string(bytes) +
                   " bytes \u00b7 " + std::string(own->decision.rawValue()));
}

bool ScriptSession::awaitUntil(double seconds, const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    Scheduler& scheduler = MainActor::scheduler();
    for (;;) {
        scheduler.runReady();
        if (done()) return true;
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !scheduler.waitForPosted(left)) {
            scheduler.runReady();
            return done();
        }
    }
}

bool ScriptSession::awaitFetches(double seconds) {
    return awaitUntil(seconds, [this] { return fetches.fetchesInFlight() == 0 && fetches.lookupsInFlight() == 0; });
}

bool ScriptSession::awaitLoads(double seconds) {
    return awaitUntil(seconds, [this] { return fetches.fetchesInFlight() == 0 && !map.fetchInFlight(); });
}

std::vector<std::string> ScriptSession::lookupsUnanswered() const {
    std::vector<std::string> asked;
    for (const auto& [started, what] : fetches.lookupsAsked()) asked.push_back(what);
    return asked;
}

// MARK: reading a local file

bool ScriptSession::loadStructure(const fs::path& url, const std::optional<std::string>& failing,
                                  const std::optional<std::string>& as) {
    fetches.loadRequested();
    const std::string label = failing.value_or(url.filename().string());
    const std::string extension = files::lowerExtension(url);
    if (namesTheMap(as) || among(MapFile::readableExtensions(), extension)) return openMap(url);
    if (extension == "dcd") return openTrajectory(url);
    if (auto script = scriptNotStructure(label, url)) {
        cards.problem(*script, "Not run");
        return false;
    }
    try {
        Structure read = StructureFile::read(url);
        adopt(read, as.value_or(upperStem(url)));
        if (read.atomsLeftOut > 0) cards.note(leftOutNote(label, read));
        return true;
    } catch (const NotRegularFile& refused) {
        cards.problem(label + " could not be read: " + refused.reason() + ".", "Not run");
        return false;
    } catch (const std::exception& error) {
        if (::access(url.c_str(), R_OK) == 0) {
            // The reader's reason says what is wrong and where; the formats
            // QUIB reads follow only when the name is none of them.
            std::string words = label + " could not be read: " + withFullStop(readerReason(error));
            if (!among(StructureFile::readableExtensions(), extension)) {
                std::vector<std::string> dotted;
                for (const std::string& e : StructureFile::readableExtensions()) dotted.push_back("." + e);
                words += " QUIB reads " + text::join(dotted, ", ") + ", and maps as .ccp4, .mrc and .mtz.";
            }
            cards.problem(words, "Not run");
        } else {
            cards.problem(label + " could not be opened. The file is missing, or QUIB has no permission to read it.",
                          "Not run");
        }
        return false;
    }
}

LoadOutcome ScriptSession::loadSMILES(const std::string& smiles, const std::optional<std::string>& as) {
    fetches.loadRequested();
    try {
        Structure built = SMILES::structure(smiles);
        adopt(built, as.value_or(smiles));
        return LoadOutcome::loaded;
    } catch (const SMILES::Refusal& refusal) {
        cards.problem(refusal.smiles + ": " + refusal.reason, "Not run");
    } catch (const Error& error) {
        cards.problem(smiles + ": it could not be built — " + error.description(), "Not run");
    } catch (const std::exception& error) {
        cards.problem(smiles + ": it could not be built — " + error.what(), "Not run");
    }
    return LoadOutcome::failed;
}

// MARK: trajectories

bool ScriptSession::openTrajectory(const fs::path& url) {
    const std::string file = url.filename().string();
    if (!shown.structure()) {
        cards.note(file +
                   " is a trajectory, which carries no topology — no elements, no residue names, no chains. Load "
                   "the structure it was run on first, then open it again.");
        return true;
    }
    Structure extended;
    std::int64_t frames = 0, atoms = 0;
    try {
        // Read a record at a time: a trajectory is never held whole beside the frames it gives.
        const DCDReader::Trajectory trajectory = DCDReader::read(url, shown.structure()->atomCount());
        extended = TrajectoryAttachment::apply(trajectory, *shown.structure());
        frames = static_cast<std::int64_t>(trajectory.frames.size());
        atoms = trajectory.atomCount;
    } catch (const FileError& error) {
        cards.problem(file + " could not be read" + (error.reason().empty() ? "" : ": " + error.reason()) + ".",
                      "Not run");
        return false;
    } catch (const Error& error) {
        cards.note(file + ": " + error.description());
        return true;
    }
    fetches.loadRequested(); // a fetch landing after this is late
    cards.note(file + ": " + std::to_string(frames) + " frames of " + std::to_string(atoms) + " atoms applied to " +
               shown.name().value_or("the structure") + ". The Timeline shows them.");
    adopt(extended, shown.name().value_or(file));
    return true;
}

// MARK: openers of other work

// There is no sandbox here, so no access scope is begun or ended. Read as a
// 2mFo-DFc map on a grid of 24 with the scene's sharpening B, which only an
// MTZ file's reflections heed.
bool ScriptSession::openMap(const fs::path& url) {
    const std::string file = url.filename().string();
    const float sharpenB = scene.scene().mapSharpenB;
    std::optional<MapFile::Opened> opened;
    try {
        opened = MapFile::read(url, MapKind::twoFoFc, 24, sharpenB);
    } catch (const Error& error) {
        cards.problem(file + " could not be read as a map: " + oneLine(error.description()), "Not run");
        return false;
    } catch (const std::exception& error) {
        cards.problem(file + " could not be read as a map: " + oneLine(error.what()), "Not run");
        return false;
    }
    map.open(std::move(opened->map), url, sharpenB);
    cards.note("Map: " + opened->note);
    // A load line's map is shown when its run is done, so the line comes first in the script.
    if (deferringOpeningLook_)
        showMapAfterRun_ = true;
    else
        showOpenedMap();
    return true;
}

void ScriptSession::showOpenedMap() {
    // A script replayed that shows a map says so in a line of its own, so
    // running the script a figure carries gives the same script again.
    for (const Statement& statement : replay.statements())
        if (statement.verb == Verb::show && statement.object && SceneState::namesTheMap(statement.object->text()))
            return;
    submit("show the map");
}

std::optional<std::int64_t> ScriptSession::atomsAffected(const std::optional<Statement>& statement) const {
    if (!statement || !shown.structure() || !statement->object || statement->verb.objectIsNotAnAtomSelection())
        return std::nullopt;
    try {
        return SelectionEngine(*shown.structure()).resolve(*statement->object).count();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ObjectPhrase ScriptSession::namedOrOwn(const ObjectPhrase& object) const {
    const SceneState& state = scene.scene();
    const auto named = state.names.find(object.text());
    if (named == state.names.end()) return object;
    // Read as the grammar read it when it was said, as the figure reads it.
    if (const auto kept = state.subjects.find(named->second); kept != state.subjects.end()) return kept->second;
    return object;
}

std::optional<std::string> ScriptSession::refusalAfterLoads(const Statement& statement, const std::string& line) const {
    const bool names =
        statement.verb == Verb::align || statement.verb == Verb::unalign || statement.verb == Verb::compare;
    if (names) {
        std::vector<std::string> named;
        if (statement.object) named.push_back(statement.object->text());
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Modifier::Kind::toTarget)
                named.insert(named.end(), modifier.operands.begin(), modifier.operands.end());
        for (const std::string& name : named)
            if (!members.set().structure(name))
                return text::backticked(line) + " REFUSED: " + text::backticked(name) +
                       " was never loaded, so there is nothing to " + std::string(statement.verb.canonical()) +
                       ". Loaded: " + text::join(members.set().names(), ", ") + ".";
    }
    if (statement.verb == Verb::sharpen && !map.volume())
        return text::backticked(line) + " NOT APPLIED — no map is loaded. `load refine.mtz as the map` first.";
    return std::nullopt;
}

std::optional<std::string> ScriptSession::shownName() const { return shown.name(); }

std::string ScriptSession::proposedSessionName(const std::optional<std::string>& name) const {
    if (name) return *name + ".quib";
    if (shown.name()) return text::lowercased(*shown.name()) + ".quib";
    return "session.quib";
}

// MARK: resources, names and the download cache

// Resources sit beside the executable, in the build tree as in an install;
// tests point this at a folder of their own.
std::optional<fs::path>& ScriptSession::resourcesFolder() {
    static std::optional<fs::path> folder = []() -> std::optional<fs::path> {
        std::error_code error;
        const fs::path executable = fs::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
        return executable.parent_path();
    }();
    return folder;
}

std::optional<std::string> ScriptSession::uniProtAccession(const std::string& ofPredicted) {
    std::vector<std::string> pieces;
    const std::string upper = text::uppercased(ofPredicted);
    for (std::string_view piece : text::splitWords(upper, "-"))
        if (!piece.empty()) pieces.emplace_back(piece);
    if (pieces.size() < 2 || pieces[0] != "AF") return std::nullopt;
    auto classified = Accession::classify(pieces[1]);
    const auto* accession = std::get_if<Accession>(&classified);
    if (!accession || accession->kind() != Accession::Kind::uniProt) return std::nullopt;
    return pieces[1];
}

std::optional<std::string> ScriptSession::launchAccession() {
    return LaunchArguments::value(LaunchArguments::current(), "--open");
}

std::shared_ptr<ContentCache> ScriptSession::structureCache() {
    const fs::path base = files::cachesFolder();
    if (base.empty()) return nullptr;
    // The caches folder is made private when we make it; the cache makes its own folders private.
    std::error_code error;
    if (fs::create_directories(base, error)) ::chmod(base.c_str(), 0700);
    try {
        return std::make_shared<ContentCache>(base / "quib-structures");
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool ScriptSession::namesTheMap(const std::optional<std::string>& alias) {
    return alias && SceneState::namesTheMap(text::trimmedOf(*alias, "\"'"));
}

} // namespace quib
