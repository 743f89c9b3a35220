/*
 * Turns display statements into a stack of layers and flattens that stack into a style, colour,
 * material, transparency and ramp name for each atom. `apply` resolves a statement's object to a
 * selection, turns its modifiers into an appearance and pushes both as a show, hide or recolour
 * layer; `call` instead saves the newest layer's selection under a name for later statements.
 * `resolved` replays the layers from oldest to newest, so the order of the statements decides what
 * each atom ends up with.
 */
#include "QUIBRender/Scene/Scene.hpp"

#include <algorithm>
#include <charconv>

#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"

namespace quib {

namespace {

// Gives a value only when the whole text is a number: `2.5` reads as 2.5, while an empty text,
// `2.5x` and `+2.5` give none, since from_chars takes no leading plus.
std::optional<float> number(std::string_view text) {
    float value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string firstOperand(const Modifier& m) { return m.operands.empty() ? std::string() : m.operands.front(); }

// The first operand whose first word reads as a number.
std::optional<float> firstMeasure(const Modifier& m) {
    // An operand without a space is tried whole, because substr accepts the npos that find
    // returns. An operand such as `5 units` is tried as `5`.
    for (const std::string& operand : m.operands) {
        const std::string_view word = std::string_view(operand).substr(0, operand.find(' '));
        if (const auto value = number(word)) return value;
    }
    return std::nullopt;
}

Appearance defaultAppearance() {
    return Appearance{Style::cartoon, std::nullopt, std::nullopt, Material::matte, Lighting::threePoint, {}};
}

} // namespace

SceneError SceneError::unknownStyle(std::string name) {
    // The message must be built before the return, where `name` is moved away.
    std::string message = "'" + name + "' is not one of QUIB's fourteen styles";
    return SceneError(Kind::unknownStyle, std::move(name), std::move(message));
}

SceneError SceneError::unknownRamp(std::string name) {
    std::string message = "no ramp is defined for '" + name +
                          "'. Name one explicitly, or pick a property with a convention (pLDDT, PAE, B-factor, "
                          "conservation, charge, RMSF).";
    return SceneError(Kind::unknownRamp, std::move(name), std::move(message));
}

SceneError SceneError::verbNotDisplay(std::string verb) {
    std::string message = "'" + verb + "' does not change what is displayed";
    return SceneError(Kind::verbNotDisplay, std::move(verb), std::move(message));
}

SceneError SceneError::noStructure() { return SceneError(Kind::noStructure, "", "no structure is loaded"); }

std::int64_t ResolvedScene::visibleCount() const {
    return std::count_if(style.begin(), style.end(), [](const auto& s) { return s.has_value(); });
}

std::vector<std::int64_t> ResolvedScene::atomsVisible(Style as) const {
    std::vector<std::int64_t> atoms;
    for (std::size_t i = 0; i < style.size(); ++i)
        if (style[i] == as) atoms.push_back(std::int64_t(i));
    return atoms;
}

// Names come once each, in the order in which the atoms first show them.
std::vector<std::string> ResolvedScene::rampsInUse() const {
    std::vector<std::string> names;
    for (const auto& name : rampName)
        if (name && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
    return names;
}

Scene::Scene(Structure structure, std::optional<SecondaryStructure> secondary, std::optional<SASA> sasa)
    : structure_(std::move(structure)), secondary_(std::move(secondary)), sasa_(std::move(sasa)) {}

Selection Scene::resolve(const Statement& statement) const {
    if (!statement.object) throw SceneError::noStructure();
    // The engine is made anew for each statement, so it sees the names that `call` has saved so
    // far.
    const SelectionEngine engine(structure_, named_, std::nullopt, std::nullopt, secondary_, sasa_);
    return engine.resolve(*statement.object);
}

// Tries the exact decoration word first, then looks for known parts of the text from top to
// bottom. The first hit wins, so a text with both `outline` and `shadow` gives outlines only, and
// a text with no known part gives an empty list, not an error.
std::vector<Decoration> Scene::decorations(const Modifier& modifier) {
    const std::string text = text::lowercased(modifier.canonical);
    if (auto known = Decoration::fromDecorationWord(text)) return {*known};
    auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
    if (has("carbons")) {
        std::string colour = firstOperand(modifier);
        // Cuts the eight characters of ` carbons` wherever they occur, so `green carbons` leaves
        // `green`.
        for (std::size_t at = colour.find(" carbons"); at != std::string::npos; at = colour.find(" carbons"))
            colour.erase(at, 8);
        return {Decoration::carbons(colour)};
    }
    if (has("outline")) return {Decoration(Decoration::Kind::outlines)};
    if (has("shadow")) return {Decoration(Decoration::Kind::shadows)};
    if (has("ambient occlusion")) return {Decoration(Decoration::Kind::ambientOcclusion)};
    if (has("flat sheets")) return {Decoration(Decoration::Kind::flatSheets)};
    if (has("without arrows")) return {Decoration(Decoration::Kind::withoutArrows)};
    if (has("hydrogens")) return {Decoration(Decoration::Kind::hydrogens)};
    if (has("sidechains")) return {Decoration(Decoration::Kind::sidechains)};
    if (has("labels")) return {Decoration(Decoration::Kind::labels)};
    if (has("carve")) return {Decoration::carve(firstMeasure(modifier).value_or(2.0f))};
    if (has("probe")) return {Decoration::probe(firstMeasure(modifier).value_or(1.4f))};
    return {};
}

// Modifiers are folded in order onto the default look: a later style, ramp or material replaces an
// earlier one, while decorations add up. Modifier kinds without a case are ignored.
Appearance Scene::appearance(const std::vector<Modifier>& modifiers) const {
    Appearance look = defaultAppearance();
    for (const Modifier& m : modifiers) {
        switch (m.kind) {
        case Modifier::Kind::asStyle: {
            const std::string word = firstOperand(m);
            const auto style = Style::named(word);
            if (!style) throw SceneError::unknownStyle(m.operands.empty() ? m.canonical : word);
            look.style = *style;
            break;
        }
        case Modifier::Kind::inColour: {
            const std::string operand = firstOperand(m);
            const auto words = text::splitWords(operand, " ");
            // The first word may name a material, with the remaining words as the colour;
            // otherwise the whole operand is the colour.
            const auto material = words.empty() ? std::nullopt : Material::fromRawValue(words.front());
            if (material) {
                look.material = *material;
                std::string rest;
                for (std::size_t k = 1; k < words.size(); ++k) {
                    if (!rest.empty()) rest += ' ';
                    rest += words[k];
                }
                try {
                    look.colour = ColourParser::parse(rest);
                } catch (const Error&) {
                    // After a material the colour is optional, so a rest that does not parse
                    // leaves the colour unset and the layer changes only the material. Without a
                    // material, the parser's error goes on to the caller.
                    look.colour.reset();
                }
            } else {
                look.colour = ColourParser::parse(operand);
            }
            break;
        }
        case Modifier::Kind::byProperty: {
            const std::string name = firstOperand(m);
            auto ramp = Ramps::defaultFor(name);
            if (!ramp) throw SceneError::unknownRamp(name);
            if (m.operands.size() >= 3) {
                // The operands are the property, the low end and the high end. Unless both ends
                // read as numbers, the ramp keeps its default domain.
                const auto low = number(m.operands[1]), high = number(m.operands[2]);
                if (low && high) ramp = ramp->withDomain(*low, *high);
            }
            look.ramp = std::move(ramp);
            break;
        }
        case Modifier::Kind::withDecoration: {
            for (Decoration& d : decorations(m)) look.decorations.push_back(std::move(d));
            break;
        }
        case Modifier::Kind::transparency: {
            std::string operand = firstOperand(m);
            // The percent sign has to go because `number` accepts nothing after the digits: `30%`
            // becomes 30 and is stored as 0.3.
            std::erase(operand, '%');
            if (const auto t = number(operand)) look.decorations.push_back(Decoration::transparency(*t / 100));
            break;
        }
        default: break;
        }
    }
    return look;
}

// Searches from the newest layer back, passing over hide layers; recolour layers count because
// they carry a style too. One atom in common is enough for a match.
std::optional<Style> Scene::lastStyleShown(const Selection& selection) const {
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
        if (layer->kind == SceneLayer::Kind::hide) continue;
        if (!layer->selection.intersection(selection).isEmpty()) return layer->appearance.style;
    }
    return std::nullopt;
}

bool Scene::apply(const Statement& statement) {
    switch (statement.verb) {
    case Verb::show: {
        // The selection and the look are both worked out before the push, so a statement that
        // throws adds no layer.
        Selection selection = resolve(statement);
        Appearance look = appearance(statement.modifiers);
        const bool styled = std::any_of(statement.modifiers.begin(), statement.modifiers.end(),
                                        [](const Modifier& m) { return m.kind == Modifier::Kind::asStyle; });
        // Without a style of its own, a show takes the style last used on these atoms; cartoon
        // remains only when there was none.
        if (!styled)
            if (const auto style = lastStyleShown(selection)) look.style = *style;
        layers_.push_back(
            {SceneLayer::Kind::show, std::move(selection), std::move(look), statement.render(ScriptLocale::enGB)});
        return true;
    }
    case Verb::hide: {
        Selection selection = resolve(statement);
        layers_.push_back(
            {SceneLayer::Kind::hide, std::move(selection), defaultAppearance(), statement.render(ScriptLocale::enGB)});
        return true;
    }
    case Verb::colour: {
        Selection selection = resolve(statement);
        Appearance look = appearance(statement.modifiers);
        if (const auto style = lastStyleShown(selection)) look.style = *style;
        layers_.push_back(
            {SceneLayer::Kind::recolour, std::move(selection), std::move(look), statement.render(ScriptLocale::enGB)});
        return true;
    }
    case Verb::call: {
        // Names the selection of the newest layer, and an existing name is replaced. Layers hold
        // selections that are already resolved, so reusing a name does not alter earlier layers.
        // Without a literal object or any layer nothing is stored, yet the verb still counts as
        // handled.
        if (statement.object && statement.object->kind() == ObjectPhrase::Kind::literal && !layers_.empty())
            named_.insert_or_assign(text::lowercased(statement.object->payload()), layers_.back().selection);
        return true;
    }
    default: return false;
    }
}

void Scene::apply(std::string_view script) {
    const Script parsed = Script::parse(script);
    // The whole script is parsed before the first statement runs. If a statement throws, the
    // layers of those before it remain; verbs that `apply` does not handle are passed over, as its
    // result is not looked at.
    for (const Statement& statement : parsed.statements()) apply(statement);
}

ResolvedScene Scene::resolved() const {
    const std::int64_t n = structure_.atomCount();
    ResolvedScene out;
    out.style.assign(std::size_t(n), std::nullopt);
    out.colour.assign(std::size_t(n), OKLab::resolve(0.8f, 0, 0));
    out.material.assign(std::size_t(n), Material::matte);
    out.transparency.assign(std::size_t(n), 0.0f);
    out.rampName.assign(std::size_t(n), std::nullopt);
    // Values are kept by ramp name, an absent result included, so layers that share a property
    // look it up once per call.
    std::map<std::string, std::optional<std::vector<float>>> values;
    for (const SceneLayer& layer : layers_) {
        const Appearance& look = layer.appearance;
        const std::optional<std::vector<float>>* perAtom = nullptr;
        if (look.ramp) {
            auto found = values.find(look.ramp->name);
            if (found == values.end())
                found =
                    values.emplace(look.ramp->name, RenderAttributes::rampValues(structure_, look.ramp->name)).first;
            perAtom = &found->second;
        }
        for (std::int64_t i : layer.selection.atomIndices()) {
            // Stopping here instead of skipping relies on the indices being in ascending order.
            if (i >= n) break;
            const std::size_t k = std::size_t(i);
            if (layer.kind == SceneLayer::Kind::hide) {
                // Hiding clears only the style and the ramp name; colour, material and
                // transparency stay for a later show that sets no colour.
                out.style[k].reset();
                out.rampName[k].reset();
                continue;
            }
            // Recolouring must not bring back atoms that are hidden or were never shown.
            if (layer.kind == SceneLayer::Kind::recolour && !out.style[k]) continue;
            out.style[k] = look.style;
            out.material[k] = look.material;
            out.transparency[k] = look.transparency();
            if (look.ramp) {
                const Ramp& ramp = *look.ramp;
                // The property may have no values at all, or fewer than there are atoms. Such
                // atoms take a colour by chain if the ramp is categorical and otherwise keep the
                // one they had.
                if (*perAtom && k < (*perAtom)->size()) {
                    out.colour[k] = ramp.colour((**perAtom)[k]);
                } else if (ramp.kind == RampKind::categorical) {
                    const std::int32_t r = structure_.atoms.residueIndex[i];
                    // An atom whose residue index is out of range is coloured as chain 0.
                    const std::int64_t chain =
                        r >= 0 && r < std::int32_t(structure_.residues.size()) ? structure_.residues[r].chainIndex : 0;
                    if (const auto colour = categoricalColour(ramp, chain)) out.colour[k] = *colour;
                }
                out.rampName[k] = ramp.name;
            } else if (look.colour) {
                out.colour[k] = *look.colour;
                // A plain colour ends the ramp's hold on the atom, so `rampsInUse` no longer
                // counts it. A layer with neither ramp nor colour leaves both as they were.
                out.rampName[k].reset();
            }
        }
    }
    return out;
}

std::optional<Colour> Scene::categoricalColour(const Ramp& ramp, std::int64_t chainIndex) {
    // Without stops there is nothing to pick.
    if (ramp.stops.empty()) return std::nullopt;
    const std::int64_t count = std::int64_t(ramp.stops.size());
    // Wraps the chain index round the stops, and the added count keeps negative indices in range:
    // with 5 stops, chain 7 takes stop 2 and chain -1 takes stop 4.
    return ramp.stops[std::size_t(((chainIndex % count) + count) % count)].colour;
}

// Joins the statement text stored with each layer, oldest first, with no newline at the end;
// without layers the result is empty.
std::string Scene::script() const {
    std::string out;
    for (std::size_t k = 0; k < layers_.size(); ++k) {
        if (k) out += '\n';
        out += layers_[k].source;
    }
    return out;
}

} // namespace quib
