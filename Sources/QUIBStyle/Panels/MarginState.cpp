/*
 * Turns the scene's state and the script's lines into the short texts the margin shows. Two routes
 * run side by side: one reads a SceneState and builds labelled rows from its maps and sets, the
 * other picks subjects and tokens out of script lines, either by splitting raw words or from a
 * parsed Statement. Nothing is kept between calls except the scheme memo, which the caller owns
 * and which must be emptied or replaced when the structure changes.
 */
#include "QUIBStyle/Panels/MarginState.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"

namespace quib {

namespace {

// Whether a colour-by scheme can colour the structure at all.
bool schemeColours(std::string_view scheme, const Structure& structure) {
    return ColourScheme::indices(scheme, structure).has_value();
}

std::string joinedOperands(const Modifier& m) { return text::join(m.operands, " "); }

} // namespace

std::vector<MarginState::Row> MarginState::rows(const SceneState& state, const Structure* structure,
                                                SchemeMemo* schemes) {
    // Dereferences structure without a check, so it may be called only after structure has been
    // found non-null, as the colour loop below does.
    const auto drawable = [&](std::string_view scheme) {
        if (!schemes) return schemeColours(scheme, *structure);
        auto known = schemes->find(scheme);
        // A false answer is stored as well, so a scheme that cannot colour the structure is not
        // tried again on the next call with the same memo.
        if (known == schemes->end())
            known = schemes->emplace(std::string(scheme), schemeColours(scheme, *structure)).first;
        return known->second;
    };
    std::vector<Row> rows;
    std::vector<std::string> shown;
    // A hidden subject keeps its style in the state but is left out here; it appears in the
    // "hidden" row instead. The filter compares whole subject strings, so hiding "chain A" does
    // not drop a separate entry for a part of that chain.
    for (const auto& [subject, style] : state.styles) // the map's order is plain string order
        if (!state.hidden.contains(subject)) shown.push_back(subject + " as " + style);
    if (!shown.empty()) rows.push_back({"shown", text::join(shown, " · ")});

    std::vector<std::string> colours;
    for (const auto& [subject, colour] : state.colours) colours.push_back(subject + " in " + colour);
    for (const auto& [subject, scheme] : state.colourSchemes) {
        // The state may hold a scheme with or without its leading "by ". Both "by chain" and
        // "chain" read "by chain" in the row, and both are looked up as "chain", so they share one
        // memo entry.
        const bool prefixed = scheme.starts_with("by ");
        std::string entry = subject + " " + (prefixed ? scheme : "by " + scheme);
        // Without a structure nothing can be tried, so the scheme is listed with no remark.
        if (structure && !drawable(prefixed ? std::string_view(scheme).substr(3) : std::string_view(scheme)))
            entry += " · not drawn";
        colours.push_back(std::move(entry));
    }
    if (!colours.empty()) rows.push_back({"colour", text::join(colours, " · ")});

    if (!state.hidden.empty())
        rows.push_back(
            {"hidden", text::join(std::vector<std::string>(state.hidden.begin(), state.hidden.end()), " · ")});
    if (state.selected && !state.selected->empty()) rows.push_back({"selected", *state.selected});
    if (state.mapShown) rows.push_back({"map", "contoured at " + numbers::fixed(state.mapSigma, 1) + " σ"});
    return rows;
}

std::optional<std::string> MarginState::subject(std::string_view line) {
    const auto words = text::splitWords(line, " ");
    if (words.size() < 2) return std::nullopt;
    // Word 0 is taken as the verb and skipped, and so is an "at" straight after it. A line holding
    // just those two words collects nothing and gives no subject.
    std::size_t k = 1;
    if (words[k] == "at") ++k;
    static constexpr std::string_view stops[] = {"as", "by", "in", "to", "between", "and", "of"};
    std::vector<std::string> collected;
    for (; k < words.size(); ++k) {
        const std::string_view w = words[k];
        const bool isStop = std::find(std::begin(stops), std::end(stops), w) != std::end(stops);
        // A stop word ends the subject once something has been collected, but "of" and "to" are
        // kept because they occur inside subjects. "colour residue 44 of chain A by element" gives
        // "residue 44 of chain A": "of" is passed over and "by" ends it.
        if (isStop && !collected.empty() && w != "of" && w != "to") break;
        collected.emplace_back(w);
    }
    if (collected.empty()) return std::nullopt;
    return text::join(collected, " ");
}

std::vector<std::string> MarginState::subjects(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    // The search through the result is linear and compares exact text, so subjects differing in
    // case stay separate entries.
    for (const auto& line : lines)
        if (auto s = subject(line); s && std::find(result.begin(), result.end(), *s) == result.end())
            result.push_back(std::move(*s));
    return result;
}

bool MarginState::line(std::string_view line, std::string_view mentions) {
    if (mentions.empty()) return false;
    // Lower-cased in the user's locale, then case-folded, on canonically composed text.
    auto folded = [](std::string_view utf8) {
        // Composing first makes an accented letter match whether it was typed as one code point or
        // as a letter plus a combining mark.
        const std::string composed = text::nfc(utf8);
        icu::UnicodeString u =
            icu::UnicodeString::fromUTF8(icu::StringPiece(composed.data(), std::int32_t(composed.size())));
        u.toLower(icu::Locale::getDefault());
        u.foldCase();
        return u;
    };
    return folded(line).indexOf(folded(mentions)) >= 0;
}

std::string MarginState::filterNote(std::int64_t showing, std::int64_t of, std::string_view subject) {
    return "showing " + numbers::integer(showing) + " of " + numbers::integer(of) + " — filtered to " +
           std::string(subject);
}

std::optional<Colour> MarginTokens::swatch(const Statement& statement) {
    for (const Modifier& m : statement.modifiers) {
        // The first colour modifier decides. If its words do not parse, the answer is no swatch,
        // and later colour modifiers are not tried.
        if (m.kind != Modifier::Kind::inColour) continue;
        try {
            return ColourParser::parse(joinedOperands(m));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> MarginTokens::subject(const Statement& statement) {
    if (!statement.object) return std::nullopt;
    // These verbs give no subject even when the statement carries an object.
    if (statement.verb == Verb::load || statement.verb == Verb::export_ || statement.verb == Verb::use)
        return std::nullopt;
    const std::string object = statement.object->text();
    std::string text(text::trimmedSpacesAndTabs(object));
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<std::string> MarginTokens::emphasised(const Statement& statement) {
    std::vector<std::string> phrases;
    for (const Modifier& m : statement.modifiers)
        if (m.kind == Modifier::Kind::asStyle || m.kind == Modifier::Kind::inColour)
            if (std::string words = joinedOperands(m); !words.empty()) phrases.push_back(std::move(words));
    return phrases;
}

} // namespace quib
