/*
 * Folds statements one by one into the state of the scene. apply() first works out which subject a
 * statement is about, seeing through pronouns and "the selection", then files styles, colours,
 * decorations, carves and the like under that subject's text, and moves the antecedents on only at
 * the end. `revision` counts each statement, while `figureRevision` moves only when the snapshots
 * taken by touched() before and after differ. The phrases read along the way are kept in
 * `subjects`, from which acting() and statementsAsActed() put the real object in place of a
 * pronoun. The helpers at the top pick numbers and nouns out of canonical text.
 */
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Script/SceneState.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

namespace {

using Kind = Modifier::Kind;

// Searches the original text only, so a match formed by joining the remains is left: taking "ab"
// out of "aabb" gives "ab". `what` must not be empty, as an empty string would be found at the
// same place forever.
std::string removeEvery(std::string text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(what, at);
        if (found == std::string::npos) break;
        out.append(text, at, found - at);
        at = found + what.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// Every piece between separators, empty ones included.
std::vector<std::string> splitAtEvery(std::string_view text, std::string_view separator) {
    // There is always at least one piece, the whole text when no separator is found, and apply()
    // relies on that when it reads pieces[0]. As in removeEvery(), the separator must not be
    // empty.
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(separator, at);
        if (found == std::string_view::npos) break;
        pieces.emplace_back(text.substr(at, found - at));
        at = found + separator.size();
    }
    pieces.emplace_back(text.substr(at));
    return pieces;
}

// The whole text as a decimal number: an optional sign, digits with an
// optional fraction and exponent. No white space, no "inf", no hexadecimal.
std::optional<float> parseDecimalFloat(std::string_view text) {
    std::string_view body = text;
    const bool negative = !body.empty() && body.front() == '-';
    // The sign is taken off by hand because std::from_chars accepts a leading minus but not a
    // leading plus.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    // Requiring a digit or a full stop here keeps out "inf" and "nan", which from_chars would
    // read, and a second sign such as "+-3".
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) return std::nullopt;
    float value = 0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // The number must reach the end of the text: "1.5x" and "5 " are both refused, so callers
    // strip units and trim first. A value too large for a float is refused as well.
    if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return negative ? -value : value;
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (std::string_view word : text::splitWords(text, " ")) words.emplace_back(word);
    return words;
}

bool wordsAt(const std::vector<std::string>& words, std::size_t at, const std::vector<std::string>& phrase) {
    // A phrase that would run past the last word is no match; the check also keeps the indexing
    // below within bounds.
    if (at + phrase.size() > words.size()) return false;
    for (std::size_t k = 0; k < phrase.size(); ++k)
        if (words[at + k] != phrase[k]) return false;
    return true;
}

// Whether a lower-cased subject names the map, the unit cell or the plot
// itself: the phrase must stand as whole words in the head of one of its
// conjuncts, before any filter, so "the residues named map" is no map.
bool headNames(std::string_view lowerSubject, std::string_view phrase) {
    // Split into words once and kept, since this function runs several times for each statement
    // and a filter may open with more than one word.
    static const std::vector<std::vector<std::string>> filterHeads = [] {
        std::vector<std::vector<std::string>> heads;
        for (const std::string& head : Vocab::filterHeads()) heads.push_back(wordsOf(head));
        return heads;
    }();
    const std::vector<std::string> wanted = wordsOf(phrase);
    std::vector<std::string> plural = wanted;
    // The plural is made on the last word alone, so "unit cell" also matches "unit cells". The
    // phrase must hold at least one word, because back() needs an element.
    plural.back() += 's';
    for (const std::string& conjunct : splitAtEvery(lowerSubject, " and ")) {
        const std::vector<std::string> words = wordsOf(conjunct);
        for (std::size_t at = 0; at < words.size(); ++at) {
            bool filterStarts = false;
            for (const auto& head : filterHeads) filterStarts = filterStarts || wordsAt(words, at, head);
            // The filter test comes before the match, so a word that opens a filter ends the head
            // of this conjunct and the search goes on with the next. At the first word it is let
            // through, since there is no head before it yet.
            if (filterStarts && at > 0) break;
            if (wordsAt(words, at, wanted) || wordsAt(words, at, plural)) return true;
        }
    }
    return false;
}

// Unicode numbers (digits among them) and full stops, as a double.
std::optional<double> radiusIn(std::string_view operand) {
    // Everything else is dropped, units and spaces included: "4.5 Å" leaves "4.5".
    std::u32string kept;
    for (char32_t c : text::decode(operand))
        if (c == U'.' || text::hasNumericValue(c)) kept.push_back(c);
    const std::optional<double> value = numbers::parseDouble(text::encode(kept));
    // Zero and unreadable text both give none, so callers can go on to the next operand or filter
    // instead of taking a useless radius.
    if (value && *value > 0) return value;
    return std::nullopt;
}

// The region a within filter of the map's own noun phrase gives: its radius,
// and what it is measured from (none for a bare "within 2 Å").
std::optional<CarveSetting> withinRegion(const Statement& statement) {
    if (!statement.object) return std::nullopt;
    for (const ObjectPhrase& part : statement.object->parts()) {
        const NounPhrase* noun = part.nounPhrase();
        // Only the map's own phrase counts: in "the protein within 5 Å of ATP and the map" the
        // filter belongs to the protein and gives the map no region.
        if (!noun || (noun->entity != Entity::map && noun->entity != Entity::differenceMap)) continue;
        for (const Filter& filter : noun->filters()) {
            // A negated filter describes what to leave out, so it cannot serve as a region to
            // draw.
            if (filter.negated || filter.operands.empty()) continue;
            if (filter.kind != Filter::Kind::within && filter.kind != Filter::Kind::withinRadius) continue;
            const std::optional<double> radius = radiusIn(filter.operands.front());
            if (!radius) continue;
            // The first usable filter decides. "within 2 Å of the ligand", read as a within filter
            // with two operands, gives radius 2 and the second operand as centre; any other shape
            // leaves the centre empty.
            return CarveSetting{float(*radius), filter.kind == Filter::Kind::within && filter.operands.size() == 2
                                                    ? filter.operands[1]
                                                    : std::string()};
        }
    }
    return std::nullopt;
}

// What a statement without an object is about, as `show` reads it: a fixed
// sentence, read once.
const std::optional<ObjectPhrase>& sceneReading() {
    static const std::optional<ObjectPhrase> reading = [] {
        const std::optional<Statement> shown = Canon::tryParse("show the scene");
        return shown ? shown->object : std::nullopt;
    }();
    // Empty if the fixed sentence did not parse, so callers test it before use.
    return reading;
}

} // namespace

// Only the first decoration is looked at, and it must end in " carbons": "with yellow carbons"
// gives "yellow".
std::optional<std::string> SceneState::carbonColourOf(const Statement& statement) {
    const Modifier* first = statement.firstModifier(Modifier::Kind::withDecoration);
    if (!first || !first->canonical.ends_with(" carbons")) return std::nullopt;
    std::string colour = removeEvery(removeEvery(first->canonical, "with "), " carbons");
    if (colour.empty()) return std::nullopt;
    return colour;
}

// Only the first operand is read, and only its first word can be a material. The remaining words
// are the colour, so a material followed by "light grey" gives both parts, a material alone leaves
// the colour unset, and "light grey" alone leaves the material unset.
SceneState::MaterialAndColour SceneState::splitMaterial(const std::vector<std::string>& operands) {
    if (operands.empty()) return {};
    std::vector<std::string> pieces = wordsOf(operands.front());
    if (pieces.empty()) return {};
    MaterialAndColour result;
    if (Material::fromRawValue(pieces.front())) {
        result.material = pieces.front();
        pieces.erase(pieces.begin());
    }
    if (!pieces.empty()) result.colour = text::join(pieces, " ");
    return result;
}

std::optional<std::string> SceneState::namesAStyle(std::string_view text) {
    std::string rest = text::trimmed(text::lowercased(text));
    for (std::string_view prefix : {"the ", "all the ", "every "}) {
        if (rest.starts_with(prefix)) {
            rest.erase(0, prefix.size());
            // At most one prefix comes off; without the break a second could be stripped from what
            // remained.
            break;
        }
    }
    // The final s goes only when the rest is itself a style, so a style whose own name ends in s
    // is not cut into an unknown word.
    if (rest.ends_with('s') && Style::fromRawValue(std::string_view(rest).substr(0, rest.size() - 1))) rest.pop_back();
    if (Style::fromRawValue(rest)) return rest;
    return std::nullopt;
}

// Filters on the object's noun phrase are tried before the statement's modifiers, and the first
// positive number found wins. None means no distance was given, for which apply() has its own
// default.
std::optional<double> SceneState::symmetryRadius(const Statement& statement) {
    if (statement.object) {
        if (const NounPhrase* noun = statement.object->nounPhrase()) {
            // A radius written "within 8 Å of X" reads as a within filter; its distance counts the same.
            for (const Filter& filter : noun->filters()) {
                if ((filter.kind != Filter::Kind::withinRadius && filter.kind != Filter::Kind::within) ||
                    filter.operands.empty())
                    continue;
                if (auto radius = radiusIn(filter.operands.front())) return radius;
            }
        }
    }
    for (const Modifier& modifier : statement.modifiers) {
        if (modifier.kind != Kind::withinOf) continue;
        for (const std::string& operand : modifier.operands)
            if (auto radius = radiusIn(operand)) return radius;
    }
    return std::nullopt;
}

bool SceneState::namesTheMap(std::string_view subject) { return headNames(text::lowercased(subject), "map"); }

bool SceneState::namesAFigurePart(std::string_view subject) {
    const std::string lc = text::lowercased(subject);
    return headNames(lc, "unit cell") || headNames(lc, "ramachandran") || namesTheMap(lc);
}

// None can mean two things: the statement is not about the background, or it is but names no
// colour. apply() tells them apart with a second test.
std::optional<std::string> SceneState::declaredGround(const Statement& statement) {
    if (statement.verb != Verb::colour || !statement.object || !namesTheBackground(statement.object->text()))
        return std::nullopt;
    return statement.firstOperand(Kind::inColour);
}

// After `show ATP`, the statement `colour it red` is about "ATP". A pronoun or "the selection"
// with nothing behind it yet falls through and stands for its own words.
std::string SceneState::Antecedents::subjectOf(const Statement& statement) const {
    if (!statement.object) return "the scene";
    const std::string text = statement.object->text();
    if (last && isPronoun(text)) return *last;
    if (selected && namesTheSelection(text)) return *selected;
    return text;
}

// `subject` must be what subjectOf() gave before this call, because this changes the very values
// subjectOf() reads.
void SceneState::Antecedents::follow(const Statement& statement, const std::string& subject) {
    const Verb verb = statement.verb;
    if (!statement.object) {
        // A bare `select` drops the selection but leaves what a pronoun means untouched.
        if (verb == Verb::select) selected.reset();
        return;
    }
    // Other verbs, such as `label`, `call` or `slice`, do not change what "it" or the selection
    // stands for.
    if (verb != Verb::show && verb != Verb::hide && verb != Verb::colour && verb != Verb::select) return;
    const std::string lowerObject = text::lowercased(statement.object->text());
    // What a pronoun or the selection stood for, not the word itself: `select it`
    // selects what "it" was, and a later "it" still finds it.
    if (!pronouns().contains(lowerObject)) last = subject;
    // `select nothing` and `select none` clear the selection rather than make a subject of that
    // word.
    if (verb == Verb::select)
        selected = lowerObject == "nothing" || lowerObject == "none" ? std::nullopt : std::optional(subject);
}

// Answers from the antecedents left by the last applied statement, so it suits the next statement;
// earlier ones need the replay in statementsAsActed().
std::string SceneState::subjectOf(const Statement& statement) const {
    return Antecedents{lastSelection, selected}.subjectOf(statement);
}

// Puts the stored reading of the subject in place of the object, so `colour it red` after `show
// ATP` acts on the phrase ATP with its own modifiers kept. Without an object, with an object that
// already says the subject, or with no stored reading, the statement comes back unchanged.
Statement SceneState::acting(const Statement& statement, const std::string& subject) const {
    if (!statement.object || subject == statement.object->text()) return statement;
    const auto read = subjects.find(subject);
    if (read == subjects.end()) return statement;
    Statement acting = statement;
    acting.object = read->second;
    return acting;
}

Statement SceneState::asActing(const Statement& statement) const { return acting(statement, subjectOf(statement)); }

// Replays from the first statement with empty antecedents, since the state keeps only their latest
// values and an early "it" may have meant something else. Each subject must be resolved before
// follow() moves on.
std::vector<Statement> SceneState::statementsAsActed() const {
    std::vector<Statement> acted;
    acted.reserve(statements.size());
    Antecedents said;
    for (const Statement& statement : statements) {
        const std::string subject = said.subjectOf(statement);
        acted.push_back(acting(statement, subject));
        said.follow(statement, subject);
    }
    return acted;
}

namespace {

// A missing key and a missing entry both give none, so an absent entry compares equal to another
// absent one. The value is returned as a copy because the snapshot must outlast later changes to
// the map.
template <class Map>
std::optional<typename Map::mapped_type> entryAt(const Map& map, const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    const auto found = map.find(*key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

} // namespace

// A snapshot of what one statement can change: the single values, the size of each collection, and
// the entries under that statement's own keys. Comparing two of them spares a copy of every map.
// If apply() starts to overwrite an entry under some other key, that key must be added here, or
// the change will not move `figureRevision`.
struct SceneState::Touched {
    std::optional<std::string> ground;
    std::optional<double> symmetryMateRadius;
    bool mapShown = false, unitCellShown = false, ramachandranShown = false, mapSigmaChosen = false;
    MapKind mapKind = MapKind::twoFoFc;
    float mapSigma = 0, mapSharpenB = 0;
    std::optional<std::string> mapSliceThrough;
    std::optional<CarveSetting> mapRegion;
    std::optional<std::string> lastSelection, selected;
    std::int64_t assertionClock = 0;
    // Sizes catch changes beyond the statement's own entries, such as `hide` taking a style from
    // several subjects, or a subject labelled a second time.
    std::vector<std::size_t> sizes;
    std::optional<std::string> frozen, rankingBy, style, colour, name, carbonColour, material, colourScheme;
    std::optional<std::int64_t> assertionOrder;
    std::optional<std::set<std::string, std::less<>>> decorations;
    std::optional<CarveSetting> carve;
    std::optional<float> transparency;
    std::optional<ClosedFloatRange> colourRange;
    bool labelsEachResidue = false, isHidden = false;
    friend bool operator==(const Touched& a, const Touched& b) = default;
};

SceneState::Touched SceneState::touched(const std::string& subject, const std::optional<std::string>& objectText,
                                        const std::optional<std::string>& frozenKey) const {
    const std::optional<std::string> at = subject;
    Touched t;
    t.ground = ground;
    t.symmetryMateRadius = symmetryMateRadius;
    t.mapShown = mapShown;
    t.unitCellShown = unitCellShown;
    t.ramachandranShown = ramachandranShown;
    t.mapSigmaChosen = mapSigmaChosen;
    t.mapKind = mapKind;
    t.mapSigma = mapSigma;
    t.mapSharpenB = mapSharpenB;
    t.mapSliceThrough = mapSliceThrough;
    t.mapRegion = mapRegion;
    t.lastSelection = lastSelection;
    t.selected = selected;
    t.assertionClock = assertionClock;
    t.sizes = {frozen.size(),       rankingBy.size(),    assertionOrder.size(), styles.size(),
               colours.size(),      names.size(),        labelled.size(),       carbonColour.size(),
               decorations.size(),  carve.size(),        transparency.size(),   labelEachResidue.size(),
               materials.size(),    colourRanges.size(), colourSchemes.size(),  hidden.size()};
    // The keys differ: frozen entries use a lower-cased key, names and assertion order use the
    // object's text as said, and the other lookups use the resolved subject. They must match the
    // keys apply() writes under.
    t.frozen = entryAt(frozen, frozenKey);
    t.rankingBy = entryAt(rankingBy, at);
    t.assertionOrder = entryAt(assertionOrder, objectText);
    t.style = entryAt(styles, at);
    t.colour = entryAt(colours, at);
    t.name = entryAt(names, objectText);
    t.carbonColour = entryAt(carbonColour, at);
    t.decorations = entryAt(decorations, at);
    t.carve = entryAt(carve, at);
    t.transparency = entryAt(transparency, at);
    t.material = entryAt(materials, at);
    t.colourRange = entryAt(colourRanges, at);
    t.colourScheme = entryAt(colourSchemes, at);
    t.labelsEachResidue = labelEachResidue.contains(subject);
    t.isHidden = hidden.contains(subject);
    return t;
}

// The first reading of a text is kept. When the statement has no reading for it, nothing is
// stored, and acting() then leaves such statements as they are.
void SceneState::readSubject(const Statement& statement, const std::string& text) {
    if (subjects.contains(text)) return;
    if (const SubjectReading* reading = statement.readingOf("show", text); reading && reading->object)
        subjects.insert_or_assign(text, *reading->object);
}

SceneEffect SceneState::apply(const Statement& statement, ScriptLocale locale,
                              std::optional<std::int64_t> atomsAffected) {
    const std::string line = statement.render(locale);
    const std::optional<std::string> objectText =
        statement.object ? std::optional<std::string>(statement.object->text()) : std::nullopt;
    // Only the first binding is frozen, under its own subject or, failing that, the statement's
    // object. A binding with an empty resolution freezes nothing.
    std::optional<std::string> frozenKey;
    if (!statement.bindings.empty()) {
        const FreezeBinding& first = statement.bindings.front();
        const std::optional<std::string> key = first.subject ? first.subject : objectText;
        if (key && !first.resolution.empty()) frozenKey = text::lowercased(*key);
    }
    // Antecedents change only at the end, so the subject is known before anything else is.
    const Touched before = touched(Antecedents{lastSelection, selected}.subjectOf(statement), objectText, frozenKey);
    ++revision;
    script.push_back(line);
    statements.push_back(statement);
    if (objectText) readSubject(statement, *objectText);
    // The number is given at first mention and never replaced here, so showing ATP again later
    // keeps its original place in the order.
    if (objectText && !assertionOrder.contains(*objectText)) assertionOrder[*objectText] = assertionClock++;
    // Bindings follow their statement as indented lines, so `script` can hold more lines than
    // `statements` has entries.
    for (const FreezeBinding& binding : statement.bindings) script.push_back("  " + binding.render());
    if (frozenKey) frozen[*frozenKey] = statement.bindings.front().resolution;

    // Works on a copy that is moved back at the end, so the cases below still see `lastSelection`
    // as earlier statements left it.
    Antecedents antecedents{lastSelection, selected};
    const std::string subject = antecedents.subjectOf(statement);
    // A pronoun's subject, and the selection's, was read when it was said; what has none is the scene.
    if (!objectText && !subjects.contains(subject) && sceneReading())
        subjects.insert_or_assign(subject, *sceneReading());
    const std::string lc = text::lowercased(subject);

    // Done before the switch, so any verb with a `by` clause sets it, `colour` and `sharpen`
    // included.
    if (std::optional<std::string> ranking = statement.firstOperand(Kind::byProperty)) rankingBy[subject] = *ranking;

    const auto applyColour = [&](const Modifier& clause) {
        const MaterialAndColour parts = splitMaterial(clause.operands);
        // Only the parts given are written: a clause with just a material keeps the colour the
        // subject already had.
        if (parts.colour) colours[subject] = *parts.colour;
        if (parts.material) materials[subject] = *parts.material;
    };

    // Cleared by statements that act on something other than a subject of their own, such as
    // symmetry mates, labels or the background. Their effect is still returned, but without an
    // atom count, and it is not added to `effects`.
    bool record = true;
    switch (statement.verb) {
    case Verb::show:
        if (namesSymmetryMates(statement)) {
            // `show` with "within 8 Å" gives 8, and with no readable distance 5. Leaving the case
            // here keeps the mates from being filed as a subject with a style or colour.
            symmetryMateRadius = symmetryRadius(statement).value_or(5.0);
            record = false;
            break;
        }
        // Three separate tests rather than a chain, because one subject may join several parts, as
        // in "the map and the unit cell".
        if (headNames(lc, "ramachandran")) ramachandranShown = true;
        if (headNames(lc, "unit cell")) unitCellShown = true;
        if (headNames(lc, "map")) {
            mapShown = true;
            mapKind = text::contains(lc, "difference") ? MapKind::difference : MapKind::twoFoFc;
            if (const Modifier* sigma = statement.firstModifier(Kind::atSigma)) {
                // "at 1.5 sigma" is cut down to "1.5".
                const std::string level = text::trimmed(removeEvery(removeEvery(sigma->canonical, "at "), " sigma"));
                if (auto value = parseDecimalFloat(level)) {
                    mapSigma = *value;
                    mapSigmaChosen = true;
                }
            }
            // The default level follows the kind of map only until a level has been given; a
            // chosen one survives later `show` statements and a change of kind.
            if (!mapSigmaChosen) mapSigma = mapKind.defaultSigma();
            // "the map within 2 Å of the ligand" draws it as a carve around the ligand would.
            if (std::optional<CarveSetting> region = withinRegion(statement)) {
                // Must come before the move below, which empties `region`.
                readSubject(statement, region->around);
                mapRegion = std::move(region);
            }
        }
        for (const Modifier& modifier : statement.modifiers) {
            if (modifier.kind != Kind::withDecoration) continue;
            // "with shadows" becomes "shadows", but "without shadows" stays whole, since "with "
            // and its space do not occur in it. The test below depends on that difference.
            const std::string decoration = removeEvery(modifier.canonical, "with ");
            // The later clause wins: "without shadows" takes back an earlier "with shadows", and the reverse.
            auto& held = decorations[subject];
            constexpr std::string_view without = "without ";
            if (decoration.starts_with(without))
                held.erase(decoration.substr(without.size()));
            else
                held.erase(std::string(without) + decoration);
            held.insert(decoration);
            if (!text::contains(decoration, "carve")) continue;
            const std::vector<std::string> pieces = splitAtEvery(decoration, " carve");
            // The text before " carve" holds the radius, so "5 Å" becomes 5. Unreadable text
            // becomes 0 and fails the test below; the decoration itself has been stored either
            // way.
            const float radius = parseDecimalFloat(text::trimmed(removeEvery(pieces[0], " \u00c5"))).value_or(0);
            const std::string around = modifier.carvedAround().value_or("");
            if (radius > 0) {
                readSubject(statement, around);
                carve[subject] = CarveSetting{radius, around};
                // This runs after the within filter was read, so when a statement gives both, the
                // carve decides the map's region.
                if (headNames(lc, "map")) mapRegion = CarveSetting{radius, around};
            }
        }
        if (std::optional<std::string> colour = carbonColourOf(statement)) carbonColour[subject] = std::move(*colour);
        if (std::optional<std::string> clause = statement.firstOperand(Kind::transparency)) {
            if (auto value = parseDecimalFloat(removeEvery(*clause, "%"))) {
                const float fraction = *value / 100;
                // Percent becomes a fraction held within 0 to 1: "60%" gives 0.6 and "150%" gives
                // 1.
                transparency[subject] = fraction <= 0 ? 0.0f : fraction > 1 ? 1.0f : fraction;
            }
        }
        // Showing a subject takes back an earlier `hide` of the same text.
        hidden.erase(subject);
        if (std::optional<std::string> style = statement.firstOperand(Kind::asStyle)) styles[subject] = *style;
        if (const Modifier* colour = statement.firstModifier(Kind::inColour)) applyColour(*colour);
        break;

    case Verb::hide:
        if (namesSymmetryMates(statement)) {
            symmetryMateRadius.reset();
            record = false;
            break;
        }
        if (headNames(lc, "ramachandran")) ramachandranShown = false;
        if (headNames(lc, "unit cell")) unitCellShown = false;
        // Hidden like any other part of the figure; its contour level stays for the next `show the map`.
        if (headNames(lc, "map")) mapShown = false;
        if (namesTheLabels(subject)) {
            // Hiding the labels clears them for all subjects at once; the word itself is not a
            // part to be hidden.
            labelled.clear();
            labelEachResidue.clear();
            record = false;
        } else if (const std::optional<std::string> style = namesAStyle(subject)) {
            // Hiding a style, as in `hide cartoon`, removes it from each subject that has it; the
            // subjects themselves are not marked hidden.
            std::erase_if(styles, [&](const auto& entry) { return entry.second == *style; });
            record = false;
        } else {
            // The map, the unit cell and the plot land here too, in addition to having their flags
            // cleared above; a later `show` of the same text undoes both.
            hidden.insert(subject);
        }
        break;

    case Verb::colour:
        if (const std::optional<std::string> colour = declaredGround(statement)) {
            ground = colour;
            record = false;
            break;
        }
        // Catches a background statement that declared no colour, which would otherwise be filed
        // as an ordinary subject.
        if (namesTheBackground(subject)) {
            record = false;
            break;
        }
        if (const Modifier* colour = statement.firstModifier(Kind::inColour)) {
            applyColour(*colour);
            // A plain colour and a scheme replace each other. If one statement has both, the
            // scheme is handled second and erases the colour.
            colourSchemes.erase(subject);
        }
        if (const Modifier* scheme = statement.firstModifier(Kind::byProperty)) {
            std::string t = scheme->canonical;
            if (t.starts_with("by ")) t.erase(0, 3);
            // "by X from 10 to 50" gives the scheme "X" and the range text "10 to 50". A scheme
            // without a "from" part clears the range held before.
            const std::vector<std::string> pieces = splitAtEvery(t, " from ");
            colourSchemes[subject] = pieces[0];
            colours.erase(subject);
            if (pieces.size() < 2) {
                colourRanges.erase(subject);
            } else {
                std::vector<float> ends;
                for (const std::string& part : splitAtEvery(pieces[1], " to "))
                    if (auto value = parseDecimalFloat(text::trimmed(part))) ends.push_back(*value);
                // Needs two readable numbers in rising order; equal or falling ends store no
                // range.
                if (ends.size() == 2 && ends[0] < ends[1]) colourRanges[subject] = ClosedFloatRange{ends[0], ends[1]};
            }
        }
        break;

    case Verb::call:
        // The name stands for what a pronoun would mean, not for the selection: `show ATP`
        // followed by a `call` links the new name to "ATP". With nothing said before, no name is
        // stored.
        if (objectText && lastSelection) names[*objectText] = *lastSelection;
        break;

    case Verb::label:
        // Repeats are kept, so labelling the same subject twice counts as a change to the figure.
        labelled.push_back(subject);
        for (const Modifier& modifier : statement.modifiers)
            if (modifier.kind == Kind::withDecoration && text::contains(modifier.canonical, "names"))
                labelEachResidue.insert(subject);
        break;

    case Verb::sharpen:
        if (const Modifier* by = statement.firstModifier(Kind::byProperty); by && headNames(lc, "map")) {
            std::string value = by->operands.empty() ? by->canonical : by->operands.front();
            // Takes the unit off with or without a space before it, so "by 40 Å²" and "40Å²" both
            // leave "40". Text that still does not read as a number leaves the current sharpening
            // alone.
            value = text::trimmed(removeEvery(removeEvery(removeEvery(value, "by "), " \u00c5\u00b2"), "\u00c5\u00b2"));
            if (auto b = parseDecimalFloat(value)) mapSharpenB = *b;
        }
        break;

    case Verb::slice:
        if (const Modifier* through = statement.firstModifier(Kind::throughPoint); through && headNames(lc, "map")) {
            mapSliceThrough = through->slicedThrough();
            // Stores the phrase for the slicing point as `show` would read it, so it can be looked
            // up in `subjects` later.
            readSubject(statement, *mapSliceThrough);
        }
        break;

    // `select` has no case of its own: its work is done by follow() below.
    default: break;
    }

    const SceneEffect effect(statement.verb, line, record ? atomsAffected : std::nullopt);
    if (record) effects.push_back(effect);

    // Comes after the switch and uses the subject resolved at the start, so this statement changes
    // what later ones mean, not its own meaning.
    antecedents.follow(statement, subject);
    lastSelection = std::move(antecedents.last);
    selected = std::move(antecedents.selected);
    // Uses the same three keys as the first snapshot, and follows the moves above because the
    // antecedents are part of it. Repeating `show ATP as sticks` raises `revision` but not
    // `figureRevision`.
    if (touched(subject, objectText, frozenKey) != before) ++figureRevision;
    return effect;
}

} // namespace quib
