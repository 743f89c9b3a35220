#include "QUIBStyle/Script/CommandLayer.hpp"

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/Help.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

namespace {

using Echo = CommandLayer::Echo;
using Problem = CommandLayer::Echo::Problem;

std::vector<std::string> wordsBetweenSpaces(std::string_view text) {
    std::vector<std::string> words;
    for (std::string_view w : text::splitWords(text, " ")) words.emplace_back(w);
    return words;
}

Echo echoOf(std::string_view utterance, std::vector<std::string> lines, std::optional<Problem> problem = {},
            std::optional<std::string> authoredWith = {}) {
    return Echo{std::string(utterance), std::move(lines), std::move(problem), std::move(authoredWith)};
}

// A statement beside the text it was read from.
struct ReadLine {
    Statement statement;
    std::string_view from;
};

// An echo of statements: their canonical lines, each beside what it reads as.
// A line can read differently from the statement it came from in what the line
// does not show (an article, a plural), and every later step reads the line;
// a line that is the very text its statement was read from reads as that
// statement, so it is not read again.
Echo echoOf(std::string_view utterance, std::vector<ReadLine> statements) {
    Echo echo{std::string(utterance), {}, std::nullopt, std::nullopt};
    echo.lines.reserve(statements.size());
    echo.statements.reserve(statements.size());
    for (ReadLine& read : statements) {
        echo.lines.push_back(read.statement.render(ScriptLocale::enGB));
        if (echo.lines.back() == read.from)
            echo.statements.push_back(std::move(read.statement));
        else
            echo.statements.push_back(Canon::tryParse(echo.lines.back()));
    }
    return echo;
}

// A line as the grammar reads it: its statement, or the grammar's worded refusal.
struct Reading {
    std::optional<Statement> statement;
    std::optional<std::string> refusal;
};

Reading reading(std::string_view line) {
    try {
        return {Canon::parse(line), std::nullopt};
    } catch (const GrammarError& error) {
        return {std::nullopt, error.description()};
    }
}

bool isLetterOrNumber(char32_t c) { return text::isLetter(c) || text::hasNumericValue(c); }

// The translator's reply: a question, a refusal, or canonical lines that must
// render back exactly as written, so nothing the model wrote is silently reworded.
Echo translated(std::string_view utterance, const std::string& reply, const std::optional<std::string>& model,
                const std::string& trimmedText, const std::optional<std::string>& trimmedRefusal) {
    if (reply.starts_with("ask:"))
        return echoOf(utterance, {}, Problem::question(text::trimmed(std::string_view(reply).substr(4))), model);
    if (reply.starts_with("refuse:"))
        return echoOf(utterance, {}, Problem::refused(text::trimmed(std::string_view(reply).substr(7))), model);
    std::vector<std::string> lines;
    std::vector<std::optional<Statement>> statements;
    for (std::string_view piece : text::splitWords(reply, "\n")) {
        std::string line = text::trimmed(piece);
        if (line.empty()) continue;
        Reading read = reading(line);
        std::optional<Statement>& statement = read.statement;
        if (!statement || statement->render(ScriptLocale::enGB) != line)
            return echoOf(utterance, {}, Problem::notUnderstood(line, std::move(read.refusal)), model);
        lines.push_back(std::move(line));
        statements.push_back(std::move(statement));
    }
    // A blank reply understood nothing; an echo with neither lines nor a
    // problem would leave the caller without a card.
    if (lines.empty()) return echoOf(utterance, {}, Problem::notUnderstood(trimmedText, trimmedRefusal), model);
    Echo echo = echoOf(utterance, std::move(lines), std::nullopt, model);
    echo.statements = std::move(statements);
    return echo;
}

} // namespace

namespace {

// compile, with what the grammar made of the trimmed text when its caller
// has read it already (none: compile reads it, if it comes to that).
Echo compiled(std::string_view text, const std::optional<Statement>& given, const CommandLayer::Names& known,
              const CommandLayer::Translator& translate, const std::optional<std::string>& model,
              std::optional<double> cameraDistance) {
    const std::string trimmedText = text::trimmed(text);
    if (trimmedText.empty()) {
        // A fixed sentence, so the grammar words its refusal once.
        static const std::optional<std::string> refusal = reading("say something").refusal;
        return echoOf(text, {}, Problem::notUnderstood("say something", refusal));
    }

    // Refused before any reading, and quoted cut short.
    if (trimmedText.size() > Canon::longestLine) {
        const auto tooLong = GrammarError::lineTooLong(std::int64_t(trimmedText.size()), std::int64_t(Canon::longestLine));
        return echoOf(text, {}, Problem::notUnderstood(Canon::quotable(trimmedText), tooLong.description()));
    }

    if (const auto help = Help::lines(trimmedText)) return echoOf(text, {}, Problem::answered(text::join(*help, "\n")));

    if (const auto zoom = CommandLayer::relativeZoom(trimmedText, cameraDistance))
        if (auto statement = Canon::tryParse(*zoom))
            return echoOf(text, std::vector{ReadLine{std::move(*statement), *zoom}});

    if (const auto expansion = CommandLayer::showOnly(trimmedText)) {
        std::vector<ReadLine> statements;
        for (const std::string& line : *expansion) {
            auto statement = Canon::tryParse(line);
            if (!statement || !CommandLayer::resolves(*statement, known)) break;
            statements.push_back({std::move(*statement), line});
        }
        if (statements.size() == expansion->size()) return echoOf(text, std::move(statements));
    }

    const Reading read = given ? Reading{given, std::nullopt} : reading(trimmedText);
    const std::optional<Statement>& statement = read.statement;
    if (statement && (CommandLayer::resolves(*statement, known) || !translate))
        return echoOf(text, std::vector{ReadLine{*statement, trimmedText}});
    if (!translate) return echoOf(text, {}, Problem::notUnderstood(trimmedText, read.refusal));

    const std::optional<std::string> reply = translate(trimmedText);
    if (!reply) return echoOf(text, {}, Problem::notUnderstood(trimmedText, read.refusal));
    return translated(text, *reply, model, trimmedText, read.refusal);
}

} // namespace

Echo CommandLayer::compile(std::string_view text, const Names& known, const Translator& translate,
                           std::optional<std::string> model, std::optional<double> cameraDistance) {
    return compiled(text, std::nullopt, known, translate, model, cameraDistance);
}

Echo CommandLayer::compile(std::string_view text, const Statement& read, const Names& known,
                           const Translator& translate, std::optional<std::string> model,
                           std::optional<double> cameraDistance) {
    // The reading stands for the trimmed text's only where they are one text.
    if (text::trimmed(text) != text) return compile(text, known, translate, std::move(model), cameraDistance);
    std::optional<Statement> given = read;
    given->bindings.clear();
    return compiled(text, given, known, translate, model, cameraDistance);
}

std::vector<std::optional<Statement>> CommandLayer::Echo::lineStatements() const {
    if (statements.size() == lines.size()) return statements;
    // Bare lines, as a test or a caller with only text wrote them.
    std::vector<std::optional<Statement>> each;
    each.reserve(lines.size());
    for (const std::string& line : lines) each.push_back(Canon::tryParse(line));
    return each;
}

bool CommandLayer::resolves(const Statement& statement, const Names& known) {
    if (statement.verb == Verb::load || statement.verbPhrase) return true;
    switch (statement.verb) {
    case Verb::measure:
    case Verb::align:
    case Verb::unalign:
    case Verb::compare:
    case Verb::compute:
    case Verb::reResolve:
    case Verb::use: return true;
    default: break;
    }
    if (!statement.object || statement.object->kind() != ObjectPhrase::Kind::literal) return true;

    const std::string& t = statement.object->payload();
    if (text::lowercased(t) == "nothing") return true;
    if (known.contains(t)) return true;
    const std::string_view u = std::string_view(t).starts_with("the ") ? std::string_view(t).substr(4) : t;
    const std::u32string points = text::decode(u);
    const bool alphanumeric = std::all_of(points.begin(), points.end(), isLetterOrNumber);
    // An archive entry code such as 1ubq.
    if (points.size() == 4 && text::hasNumericValue(points[0]) && alphanumeric) return true;
    // A chain or component code such as ATP.
    if (points.size() >= 2 && points.size() <= 4 && text::uppercased(u) == u && alphanumeric) return true;
    // A file name.
    return u.find('.') != std::string_view::npos;
}

std::optional<std::string> CommandLayer::relativeZoom(std::string_view text, std::optional<double> cameraDistance) {
    if (!cameraDistance || !(*cameraDistance > 0)) return std::nullopt;
    const std::vector<std::string> words = wordsBetweenSpaces(text::lowercased(text));
    if (words.size() != 2) return std::nullopt;
    const std::string& first = words[0];
    const std::string& second = words[1];
    if (first != "zoom" && first != "move" && first != "get") return std::nullopt;
    static const Names closer{"in", "closer", "nearer"};
    static const Names further{"out", "further", "farther", "back", "away"};
    double factor;
    if (closer.contains(second))
        factor = 0.8;
    else if (further.contains(second))
        factor = 1.25;
    else
        return std::nullopt;
    // "move in" and "get out" say nothing about the camera.
    if (first != "zoom" && (second == "in" || second == "out")) return std::nullopt;
    return "zoom the view to " + angstroms(*cameraDistance * factor) + " angstroms";
}

std::optional<std::vector<std::string>> CommandLayer::showOnly(std::string_view text) {
    const std::vector<std::string> words = wordsBetweenSpaces(text);
    if (words.size() < 3) return std::nullopt;
    static const Names showWords{"show", "display", "draw", "render"};
    static const Names onlyWords{"only", "just", "solely"};
    const std::string first = text::lowercased(words[0]);
    const std::string second = text::lowercased(words[1]);
    const bool accepted = (showWords.contains(first) && onlyWords.contains(second)) ||
                          (onlyWords.contains(first) && showWords.contains(second));
    if (!accepted) return std::nullopt;
    const std::vector<std::string> rest(words.begin() + 2, words.end());
    const auto as =
        std::find_if(rest.begin(), rest.end(), [](const std::string& w) { return text::lowercased(w) == "as"; });
    const std::vector<std::string> subject(rest.begin(), as);
    if (subject.empty()) return std::nullopt;
    return std::vector<std::string>{"hide atoms not in " + text::join(subject, " "), "show " + text::join(rest, " ")};
}

std::string CommandLayer::angstroms(double value) {
    const double rounded = std::round(value * 10) / 10;
    if (std::isfinite(rounded) && rounded == std::trunc(rounded)) return numbers::wholeOrShortest(rounded);
    return numbers::shortest(rounded);
}

std::string CommandLayer::coordinate(float value) {
    const float rounded = std::round(value * 100.0f) / 100.0f;
    if (std::isfinite(rounded) && rounded == std::trunc(rounded)) return numbers::wholeOrShortest(rounded);
    return numbers::fixed(rounded, 2);
}

std::string CommandLayer::placeholder(Workspace workspace) {
    switch (workspace) {
    case Workspace::canvas: return "Ask or command…";
    case Workspace::script: return "Add a statement…";
    case Workspace::timeline: return "Command, or jump to a frame…";
    case Workspace::sheet: return "Filter the set…";
    }
    return "Ask or command…";
}

} // namespace quib
