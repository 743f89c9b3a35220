/*
 * Reads the report text of a script run into Line and Geometry values, writes such values back as
 * text, and lists where an app report and a cli report disagree. Both readers split the text into
 * non-empty lines and skip the ones they do not recognise, so report lines may stand among other
 * output. Statement lines are paired by their statement text, geometry is compared field by field.
 * No state is kept between calls, and an empty list of divergences means that nothing compared
 * here differed.
 */
#include "QUIBStyle/Script/ScriptReport.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "QUIBCore/Text.hpp"

namespace quib::ScriptReport {

namespace {

// The views point into the caller's text, which must outlive them. For "a\n\nb" the result is "a"
// and "b", because the empty middle line has end equal to start.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// An optional sign and one or more digits, nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Checked before from_chars, which would accept a minus sign itself: "+-5" has to fail here
    // rather than be read as -5.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    // The sign is already gone, so a number too large for 64 bits ends in an error and the
    // negation below cannot overflow. The lowest 64-bit value is therefore not readable, since its
    // digits alone exceed the highest one.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return text.front() == '-' ? -value : value;
}

std::string str(std::int64_t n) { return std::to_string(n); }

// The text after the outcome column, counted in characters, not bytes.
std::string_view afterColumn(std::string_view line) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < outcomeColumn && at < line.size(); ++k) at += text::decodeAt(line, at).second;
    // The min keeps a line that ends inside the column from making substr throw; the rest is then
    // empty.
    return line.substr(std::min(at, line.size()));
}

} // namespace

std::string Line::rendered() const {
    std::string line(outcome.rawValue());
    // The max keeps resize from cutting a name wider than the column. "said" gets five spaces and
    // "recorded" one, so the statement starts at the tenth character.
    line.resize(std::max(line.size(), outcomeColumn), ' ');
    line += statement;
    // Two spaces set the count apart from the statement; parse looks for that gap from the right.
    if (atoms) line += "  " + str(*atoms);
    return line;
}

std::string Geometry::rendered() const {
    return "geometry atoms=" + str(atoms) + " visible=" + str(visible) + " ribbon=" + str(ribbonTriangles) +
           " colours=" + str(colours) + " composed=" + str(composedAtoms);
}

std::optional<Geometry> Geometry::parse(std::string_view text) {
    for (std::string_view line : nonEmptyLines(text)) {
        if (!line.starts_with("geometry ")) continue;
        const std::vector<std::string_view> words = text::splitWords(line, " ");
        auto field = [&](std::string_view name) -> std::optional<std::int64_t> {
            // The first word with the name directly before its '=' decides. The size test comes
            // first so that indexing the word stays in range.
            for (std::string_view word : words)
                if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=')
                    return decimal(word.substr(name.size() + 1));
            return std::nullopt;
        };
        auto atoms = field("atoms"), visible = field("visible"), ribbon = field("ribbon"), colours = field("colours"),
             composed = field("composed");
        // The first geometry line settles the result: if a field is missing or not a number, later
        // geometry lines are not tried.
        if (!atoms || !visible || !ribbon || !colours || !composed) return std::nullopt;
        return Geometry{*atoms, *visible, *ribbon, *colours, *composed};
    }
    return std::nullopt;
}

std::vector<Line> parse(std::string_view text) {
    std::vector<Line> lines;
    for (std::string_view raw : nonEmptyLines(text)) {
        std::optional<Outcome> outcome;
        // None of the outcome names is the beginning of another, so at most one can match and the
        // order of the cases does not matter.
        for (Outcome candidate : Outcome::allCases())
            if (raw.starts_with(candidate.rawValue())) {
                outcome = candidate;
                break;
            }
        if (!outcome) continue;
        std::string_view rest = afterColumn(raw);
        std::optional<std::int64_t> atoms;
        // The last double space separates a count only when a whole number follows it. "show the
        // protein  1234" gives the statement "show the protein" and 1234; with other text after
        // the gap, the rest stays one statement without a count.
        if (std::size_t gap = rest.rfind("  "); gap != std::string_view::npos) {
            if ((atoms = decimal(rest.substr(gap + 2)))) rest = rest.substr(0, gap);
        }
        lines.push_back(Line{*outcome, std::string(text::trimmedHorizontalSpace(rest)), atoms});
    }
    return lines;
}

std::vector<std::string> divergences(const std::vector<Line>& app, const std::vector<Line>& cli) {
    // The maps point into the two arguments. emplace keeps the first line of a repeated statement,
    // so later repeats are not compared.
    std::map<std::string, const Line*> appLines, cliLines;
    for (const Line& line : app) appLines.emplace(line.statement, &line);
    for (const Line& line : cli) cliLines.emplace(line.statement, &line);
    // The union is sorted by text, so the divergences come out in that order and not in the order
    // of the script.
    std::set<std::string> statements;
    for (const auto& [s, _] : appLines) statements.insert(s);
    for (const auto& [s, _] : cliLines) statements.insert(s);

    std::vector<std::string> out;
    for (const std::string& s : statements) {
        const auto a = appLines.find(s), c = cliLines.find(s);
        const std::string quoted = "`" + s + "` \u2014 ";
        if (c == cliLines.end()) {
            out.push_back(quoted + "the cli did not report it at all");
            continue;
        }
        if (a == appLines.end()) {
            out.push_back(quoted + "the app did not report it at all");
            continue;
        }
        const Line &x = *a->second, &y = *c->second;
        // Only whether the statement reached the scene counts: applied against recorded is no
        // divergence, nor is refused against silent.
        if (x.applied() != y.applied())
            out.push_back(quoted + "app " + std::string(x.outcome.rawValue()) + ", cli " +
                          std::string(y.outcome.rawValue()));
        // Tested on its own, so one statement can give two entries. A count that just one side
        // printed is not compared.
        if (x.atoms && y.atoms && *x.atoms != *y.atoms)
            out.push_back(quoted + "app touched " + str(*x.atoms) + " atoms, cli " + str(*y.atoms));
    }
    return out;
}

std::vector<std::string> divergences(const std::optional<Geometry>& app, const std::optional<Geometry>& cli) {
    if (!app && !cli) return {};
    if (!app || !cli) return {"only one binary reported its geometry"};
    std::vector<std::string> out;
    // Composed atoms on either side switch off the comparison of visible atoms and colours for
    // both. With app 100 + 20 and cli 120 + 0 the totals agree at 120, and differing visible
    // counts give no entry; ribbon triangles are still compared.
    const bool composed = app->composedAtoms >= 1 || cli->composedAtoms >= 1;
    if (app->totalAtoms() != cli->totalAtoms())
        out.push_back("atoms in the figure: app " + str(app->totalAtoms()) + " (" + str(app->atoms) + " + " +
                      str(app->composedAtoms) + " composed), cli " + str(cli->totalAtoms()) + " (" + str(cli->atoms) +
                      " + " + str(cli->composedAtoms) + " composed)");
    if (!composed && app->visible != cli->visible)
        out.push_back("visible atoms: app " + str(app->visible) + ", cli " + str(cli->visible));
    if (app->ribbonTriangles != cli->ribbonTriangles)
        out.push_back("ribbon triangles: app " + str(app->ribbonTriangles) + ", cli " + str(cli->ribbonTriangles));
    if (!composed && app->colours != cli->colours)
        out.push_back("distinct colours: app " + str(app->colours) + ", cli " + str(cli->colours));
    return out;
}

} // namespace quib::ScriptReport
