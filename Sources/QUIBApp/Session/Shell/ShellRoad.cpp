// The statement road's own steps: what it publishes, the lines it reads, the export and spin lines' notes, and the recovery copy.

#include "QUIBApp/Session/Shell/ShellRoad.hpp"

#include <algorithm>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Base/RecoveryCopy.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBApp/Session/FigureFile.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Look/ExportClause.hpp"
#include "QUIBStyle/Look/FigureAppearance.hpp"
#include "QUIBStyle/Look/FigureFormat.hpp"
#include "QUIBStyle/Script/SessionRecovery.hpp"

namespace quib {

namespace {

// The grammar reads a bare number as a residue; after `load` it is a name,
// such as a mistyped entry, and is loaded and quoted as typed.
void loadNumberAsName(Statement& statement, std::string_view line) {
    // Only a `load` whose object was read as a noun goes on; any other statement stays as the
    // grammar read it.
    if (statement.verb != Verb::load || !statement.object || statement.object->kind() != ObjectPhrase::Kind::noun)
        return;
    std::string_view rest = text::trimmedSpacesAndTabs(line);
    // Cuts the four characters of the verb; the min keeps substr from throwing on a shorter line.
    // For "load 1234 x" the rest is "1234 x" and the word "1234".
    rest = text::trimmedSpacesAndTabs(rest.substr(std::min(rest.size(), std::size_t(4))));
    const std::string_view word = rest.substr(0, rest.find_first_of(" \t"));
    // The empty test is needed because all_of is true of an empty range, so a bare `load` would
    // otherwise count as digits.
    const bool digits =
        !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The four characters cut above were the verb only if the line begins with "load", in any
    // case; otherwise the digits found may come from the middle of another word, and the statement
    // is left alone.
    if (digits && text::startsWithIgnoringASCIICase(text::trimmedSpacesAndTabs(line), "load")) {
        statement.object = ObjectPhrase::reference(std::string(word));
        statement.readings.forget();
    }
}

} // namespace

// MARK: reporting

void ShellRoad::publish() {
    if (auto* observer = SessionObserver::current()) observer->scriptChanged(scene.scene().script);
    // The stated ground is static, so every road shares it and the last publish wins. It is
    // written on both branches: a script that states no ground must clear the colour an earlier
    // publish left.
    if (const auto& ground = scene.scene().ground) {
        FigureAppearance appearance;
        appearance.background = *ground;
        statedGround_ = appearance.groundColour();
    } else {
        statedGround_.reset();
    }
}

// MARK: reading an echo

ShellRoad::LineStatements ShellRoad::lineStatements(const CommandLayer::Echo& echo) {
    LineStatements said = echo.lineStatements();
    // Statements and echo lines are matched by index, so k picks the statement and the text it
    // came from. Lines without a statement keep their empty place, which holds the two in step.
    for (std::size_t k = 0; k < said.size(); ++k)
        if (said[k]) loadNumberAsName(*said[k], echo.lines[k]);
    return said;
}

std::vector<Statement> ShellRoad::statements(const LineStatements& said) const {
    std::vector<Statement> result;
    // Taken by value, so the bindings set here and the move below touch a copy and the caller's
    // list stays whole for its other steps.
    for (std::optional<Statement> statement : said) {
        if (!statement) continue;
        // The statement is rendered in the fixed enGB locale because the replay's bindings are
        // keyed by canonical line, not by the text as typed. A hit replaces whatever bindings the
        // statement had with the one frozen record; a record erased by a release is not found, so
        // the statement keeps its own.
        if (const FreezeBinding* replayed = replay.bindings().find(statement->render(ScriptLocale::enGB)))
            statement->bindings = {*replayed};
        result.push_back(std::move(*statement));
    }
    return result;
}

// MARK: steps of the road

const std::set<Verb>& ShellRoad::runnableVerbs() {
    // Built once, on the first call, by leaving `export` out of the full list, so a verb added to
    // that list counts as runnable with no change here.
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
std::string ShellRoad::whatItSets(const ExportClause& line) {
    std::vector<std::string> parts;
    if (line.presetNamed) parts.push_back("preset");
    if (line.askedSize) parts.push_back("size");
    if (line.formatNamed) parts.push_back("format");
    if (parts.empty()) return "names no preset, size or format";
    std::string joined = "sets the " + parts.front();
    // The last part is joined with "and", those before it with a comma: two parts give "sets the
    // preset and format", three give "sets the preset, size and format".
    for (std::size_t k = 1; k < parts.size(); ++k) joined += (k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return joined;
}

void ShellRoad::reportUnrunVerbs(const LineStatements& said) {
    for (std::size_t k = 0; k < said.size(); ++k) {
        // Only the first `export` line is reported, since both branches below return after one
        // card; later ones in the same echo add none.
        if (!said[k] || runnableVerbs().contains(said[k]->verb)) continue;
        // Read from this statement alone, so the card speaks of what this line names and not of
        // other `export` lines.
        const ExportClause clause = ExportClause::read(std::vector<Statement>{*said[k]});
        // The cases are tried in order: coordinates, a format clash, a path given, no path. A
        // clash needs a format the line itself names, so the default format never raises one, and
        // it needs a container recognised from the --out path.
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

void ShellRoad::applySpin(const std::vector<Statement>& statements) {
    for (const Statement& statement : statements) {
        if (statement.verb != Verb::spin) continue;
        // No axis means stop. Statements are applied in order, so with several `spin` lines the
        // last one settles the axis, though each leaves its card.
        const auto axis = Spin::axis(statement);
        if (!axis) {
            spinAxis_.reset();
            cards.note("Stopped spinning.");
            continue;
        }
        spinAxis_ = Float3{static_cast<float>(axis->x), static_cast<float>(axis->y), static_cast<float>(axis->z)};
        // The letter is the first non-zero component, tried as x, then z, with y for what remains:
        // (0, 0, 1) is named "z" and (0, 1, 0) "y".
        const std::string letter = axis->x != 0 ? "x" : axis->z != 0 ? "z" : "y";
        cards.note("Spinning about " + letter + ". `spin nothing` stops it.");
    }
}

// MARK: the recovery copy

const std::vector<std::string>& ShellRoad::optionsWithoutRecovery() {
    static const std::vector<std::string> options = {
        "--script",     "--frametest",       "--screenshot", "--storeshot",  "--printscript",
        "--picktest",   "--sitetest",        "--translate",  "--dragtest",   "--zoomtest",
        "--passtiming", "--about",           "--helppage",   "--run",        "--say",
        "--menu",       "--chrome",          "--find",       "--seqwindow",  "--exportto",
        "--out",        "--interactiontest", "--movetest",   "--ligandtest", "--resettest"};
    return options;
}

std::optional<std::filesystem::path> ShellRoad::recoveryBase() {
    std::filesystem::path base = SessionRecovery::defaultBase();
    // An empty base becomes none, so callers never build a relative path from it.
    if (base.empty()) return std::nullopt;
    return base;
}

std::optional<std::filesystem::path> ShellRoad::recoveryOverride() {
    auto folder = LaunchArguments::value(LaunchArguments::current(), "--recovery-dir");
    if (!folder) return std::nullopt;
    // Taken as a directory whatever its spelling.
    return std::filesystem::path(*folder) / "";
}

std::optional<std::string> ShellRoad::recoveryOverrideProblem() {
    const auto folder = LaunchArguments::value(LaunchArguments::current(), "--recovery-dir");
    if (!folder) return std::nullopt;
    // A missing folder is made at the first write; a file in the way is not.
    std::error_code error;
    // The error_code overloads do not throw. A path that is missing or cannot be examined makes
    // exists false, so it counts as no file in the way and raises no problem.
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
std::optional<std::filesystem::path> ShellRoad::writeTarget() {
    // The folder given is tried before the option list, so it wins even in a launch with
    // `--script` or `--out`; with the order turned round those options would silence it.
    if (auto folder = ShellRoad::recoveryOverride()) return folder;
    auto base = ShellRoad::recoveryBase();
    if (!base) return std::nullopt;
    for (const std::string& option : ShellRoad::optionsWithoutRecovery())
        if (LaunchArguments::contains(option)) return std::nullopt;
    return base;
}

void ShellRoad::writeRecovery() {
    // While any ReplayingLines lives the call only marks a copy as due. The destructor that brings
    // the count to zero clears the mark and calls this again, so a replay of 200 lines writes
    // once; with two nested, the inner one ending (2 to 1) writes nothing.
    if (replaying_ > 0) {
        recoveryDue_ = true;
        return;
    }
    auto target = writeTarget();
    if (!target) return;
    // Runs before the hand-off on the same folder, so that what it deals with is what stood there
    // before this script's statements are written.
    RecoveryCopy::protectEarlier(*target);
    RecoveryCopy::handOff(script.activeStatements(), *target);
}

} // namespace quib
