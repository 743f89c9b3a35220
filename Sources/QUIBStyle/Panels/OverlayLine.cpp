/*
 * Picks the single line shown over the canvas from whatever inputs are present and pairs it with
 * matching controls. The choice is a chain of early returns, highest precedence first, so each
 * source is considered only when those above it gave nothing. Nothing is stored between calls: the
 * same Input gives the same Line.
 */
#include "QUIBStyle/Panels/OverlayLine.hpp"

#include <algorithm>
#include <string_view>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Each word's first letter upper case, the rest lower case.
std::string capitalised(std::string_view name) {
    std::string out;
    bool atWordStart = true;
    for (std::size_t k = 0; k < name.size();) {
        // Steps by whole code points, since casing a lone byte of a multi-byte character would
        // corrupt it. "MEASURE" becomes "Measure".
        const auto [c, length] = text::decodeAt(name, k);
        const std::string piece(name.substr(k, length));
        if (text::isWhiteSpace(c)) {
            out += piece;
            atWordStart = true;
        } else {
            out += atWordStart ? text::uppercased(piece) : text::lowercased(piece);
            atWordStart = false;
        }
        k += length;
    }
    return out;
}

} // namespace

std::optional<OverlayLine::Level> OverlayLine::levelFromRawValue(int raw) {
    // The bounds match the first and last Level values, so they must move with the enum; casting
    // another number would yield a level with no name.
    if (raw < 0 || raw > 5) return std::nullopt;
    return Level(raw);
}

std::string OverlayLine::ArmedTool::opening() const {
    if (name == "lasso") return "drag a loop round the residues you want";
    if (name == "measure") return "click two residues";
    if (name == "select") return "click a residue, or the background to clear";
    return "click the first residue";
}

OverlayLine::Answered OverlayLine::Answered::said(std::string_view sentence) {
    constexpr std::size_t longestValue = 70;
    const std::size_t colon = sentence.find(": ");
    const std::size_t stop = sentence.find(". ");
    // npos is the largest size_t, so min picks whichever mark was found, and gives npos only when
    // neither was.
    const std::size_t at = std::min(colon, stop);
    // In "Distance: 3.2 Å" the colon at 8 cuts the sentence into "Distance" and "3.2 Å". The point
    // in 3.2 is no stop because no space follows it. Exactly 70 characters still allow a cut.
    if (at == std::string_view::npos || text::graphemeCount(sentence.substr(0, at)) > longestValue)
        return {std::string(sentence), "", false};
    return {std::string(sentence.substr(0, at)), std::string(sentence.substr(at + 2)), false};
}

std::optional<OverlayLine::Line> OverlayLine::resolve(const Input& input) {
    using Kind = Controls::Kind;
    // An empty problem text counts as no problem, and the next source gets its turn.
    if (input.problem && !input.problem->empty()) {
        const bool hasHead = input.problemHead && !input.problemHead->empty();
        return Line{Level::problem, hasHead ? *input.problemHead : "Not run", *input.problem,
                    Controls::of(Kind::dismiss)};
    }
    if (input.tool) {
        const std::string name = capitalised(input.tool->name);
        Line line{Level::tool, name, input.tool->opening(), Controls::of(Kind::cancel)};
        // With a first pick the subject grows to "Measure from X", and to "Measure from X → Y"
        // while something is pointed at. The pointer is shown inside the tool's line here, since
        // its own branch is not reached while a tool is armed.
        if (input.tool->firstPick) {
            line.subject += " from " + *input.tool->firstPick;
            if (input.pointer) {
                line.subject += " → " + input.pointer->label;
                line.detail = "click to measure";
            } else {
                line.detail = "click the second residue";
            }
        }
        return line;
    }
    if (input.pointer)
        return Line{Level::pointer, input.pointer->label, input.pointer->evidence.value_or(""),
                    Controls::of(Kind::none)};
    if (input.result)
        return Line{Level::result, input.result->value, input.result->criteria,
                    Controls::of(input.result->isFrozen ? Kind::provenance : Kind::none)};
    // The line shows the resolved reading where there is one, but the verbs always receive the
    // phrase, which is what statements can name.
    if (input.selection)
        return Line{Level::selection, input.selection->resolved.value_or(input.selection->phrase),
                    input.selection->detail, Controls::verbsNaming(input.selection->phrase)};
    if (input.structure) {
        const Loaded& s = *input.structure;
        // The menu appears when there is at least one site or a map.
        const Controls controls =
            s.siteCount < 1 && !s.hasMap ? Controls::of(Kind::none) : Controls::structureMenu(s.siteCount, s.hasMap);
        return Line{Level::structure, s.name, s.provenance, controls};
    }
    return std::nullopt;
}

bool OverlayLine::clears(Act act) { return act != Act::pointerMove; }

} // namespace quib
