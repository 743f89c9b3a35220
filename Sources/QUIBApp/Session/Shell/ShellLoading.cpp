// What the loading part answers alone: the atoms a line acts on, names, and where files are found.

#include "QUIBApp/Session/Shell/ShellLoading.hpp"

#include <sys/stat.h>

#include <system_error>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Remote/Accession.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

namespace fs = std::filesystem;

namespace {} // namespace

// These answers read the loaded structures, names and map without changing them: how many atoms a
// statement touches, whether it names something not loaded, and what a saved session is called.
// The static helpers need no session and find the resource folder, the download cache and the
// launch accession. None means there is no answer, so an atom count of none differs from zero,
// which is a selection that resolved to nothing.
std::optional<std::int64_t> ShellLoading::atomsAffected(const std::optional<Statement>& statement) const {
    if (!statement || !shown.structure() || !statement->object || statement->verb.objectIsNotAnAtomSelection())
        return std::nullopt;
    try {
        return SelectionEngine(*shown.structure()).resolve(*statement->object).count();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> ShellLoading::refusalAfterLoads(const Statement& statement, const std::string& line) const {
    const bool names =
        statement.verb == Verb::align || statement.verb == Verb::unalign || statement.verb == Verb::compare;
    if (names) {
        // Both sides are gathered before checking: the object's text and each operand of a target
        // modifier. The first one missing from the loaded set is the one the refusal names.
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
    // Sharpening needs a density volume already held, so this is asked only after the run's loads
    // have finished.
    if (statement.verb == Verb::sharpen && !map.volume())
        return text::backticked(line) + " NOT APPLIED — no map is loaded. `load refine.mtz as the map` first.";
    return std::nullopt;
}

std::optional<std::string> ShellLoading::shownName() const { return shown.name(); }

std::string ShellLoading::proposedSessionName(const std::optional<std::string>& name) const {
    // A given name keeps its case, while the structure's own is lower-cased: 1ABC becomes
    // 1abc.quib.
    if (name) return *name + ".quib";
    if (shown.name()) return text::lowercased(*shown.name()) + ".quib";
    return "session.quib";
}

// MARK: search roots

// Resources sit beside the executable, in the build tree as in an install;
// tests point this at a folder of their own.
std::optional<fs::path>& ShellLoading::resourcesFolder() {
    // The executable's link is read once, on the first call. Callers get a reference to this one
    // value, so assigning to it changes the folder for the whole process.
    static std::optional<fs::path> folder = []() -> std::optional<fs::path> {
        std::error_code error;
        const fs::path executable = fs::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
        return executable.parent_path();
    }();
    return folder;
}

std::optional<std::string> ShellLoading::uniProtAccession(const std::string& ofPredicted) {
    std::vector<std::string> pieces;
    const std::string upper = text::uppercased(ofPredicted);
    for (std::string_view piece : text::splitWords(upper, "-"))
        if (!piece.empty()) pieces.emplace_back(piece);
    // Upper-casing first lets either case through: af-p69905-f1 splits into AF, P69905 and F1, and
    // the second piece is the candidate. A bare accession without the AF prefix gives none.
    if (pieces.size() < 2 || pieces[0] != "AF") return std::nullopt;
    auto classified = Accession::classify(pieces[1]);
    const auto* accession = std::get_if<Accession>(&classified);
    if (!accession || accession->kind() != Accession::Kind::uniProt) return std::nullopt;
    return pieces[1];
}

std::optional<std::string> ShellLoading::launchAccession() {
    return LaunchArguments::value(LaunchArguments::current(), "--open");
}

std::shared_ptr<ContentCache> ShellLoading::structureCache() {
    const fs::path base = files::cachesFolder();
    if (base.empty()) return nullptr;
    // The caches folder is made private when we make it; the cache makes its own folders private.
    std::error_code error;
    // The call returns true only when it created the folder, so one that already existed keeps its
    // permissions.
    if (fs::create_directories(base, error)) ::chmod(base.c_str(), 0700);
    try {
        return std::make_shared<ContentCache>(base / "quib-structures");
    } catch (const std::exception&) {
        // A cache that cannot be built becomes a null pointer, not an exception, so callers must
        // check for null.
        return nullptr;
    }
}

bool ShellLoading::namesTheMap(const std::optional<std::string>& alias) {
    // Surrounding quotes are stripped before the comparison, so a quoted alias and a bare one are
    // treated alike.
    return alias && SceneState::namesTheMap(text::trimmedOf(*alias, "\"'"));
}

} // namespace quib
