/*
 * Holds the wording tables for verbs and entities and the behaviour of the parsed statement parts:
 * comparing, rendering, and reading subjects out of modifiers. A statement's text is put together
 * by Renderer, which calls back here for the object's text and each filter's words. Object phrases
 * can nest as conjunctions in shared lists, so their text, comparison and destruction walk
 * explicit stacks instead of recursing by depth. Equality goes through sameText and sameTexts for
 * strings, while the line lookups near the end compare exact bytes.
 */
#include "QUIBGrammar/Statement.hpp"

#include <utility>

#include "QUIBCore/Text.hpp"
#include "QUIBCore/TextEquality.hpp"
#include "QUIBGrammar/Renderer.hpp"

namespace quib {

namespace {

struct VerbRow {
    std::string_view canonical;
    // True when the verb's object is something other than a selection of atoms.
    bool notAtoms;
};

// Rows must follow the order of Verb's values, because the accessors below index by value(). A row
// out of place would give one verb another's word and flag.
constexpr auto verbRows = perCase<Verb, VerbRow>({
    {"load", true},       {"show", false},    {"hide", false},  {"colour", false}, {"select", false},
    {"call", false},      {"measure", true},  {"align", true},  {"unalign", true}, {"compare", true},
    {"label", false},     {"look at", false}, {"spin", true},   {"compute", true}, {"export", true},
    {"re-resolve", true}, {"sharpen", false}, {"slice", false}, {"use", true},     {"annotate", false},
    {"turn", true},       {"pan", true},      {"zoom", true},   {"save", true},    {"count", true},
    {"mutate", false},
});

struct EntityRow {
    std::string_view canonical, singular;
};

// Indexed by Entity's value, so the order of rows matters here too. Where an entity has one form,
// both columns repeat it. A leading "the " belongs to the name, and Renderer::noun looks for it
// before adding an article.
constexpr auto entityRows = perCase<Entity, EntityRow>({
    {"atoms", "atom"},
    {"residues", "residue"},
    {"chains", "chain"},
    {"sidechains", "sidechains"},
    {"backbone", "backbone"},
    {"the protein", "the protein"},
    {"the ligand", "the ligand"},
    {"water", "water"},
    {"hydrogens", "hydrogens"},
    {"metals", "metal"},
    {"heteroatoms", "heteroatoms"},
    {"the small molecules", "the small molecules"},
    {"the cofactor", "the cofactor"},
    {"the nucleic acid", "the nucleic acid"},
    {"helices", "helix"},
    {"sheets", "sheet"},
    {"loops", "loop"},
    {"the interface", "the interface"},
    {"the pocket", "the pocket"},
    {"the symmetry mates", "the symmetry mates"},
    {"the disulfides", "the disulfides"},
    {"the N terminus", "the N terminus"},
    {"the C terminus", "the C terminus"},
    {"structures", "structure"},
    {"predictions", "prediction"},
    {"models", "model"},
    {"frames", "frame"},
    {"seeds", "seeds"},
    {"classes", "classes"},
    {"both", "both"},
    {"the map", "the map"},
    {"the difference map", "the difference map"},
    {"the ramachandran", "the ramachandran"},
    {"the unit cell", "the unit cell"},
    {"the view", "the view"},
    {"the session", "the session"},
    {"the background", "the background"},
});

} // namespace

std::string_view Verb::canonical() const { return verbRows[value()].canonical; }
bool Verb::objectIsNotAnAtomSelection() const { return verbRows[value()].notAtoms; }

std::string_view Entity::canonical() const { return entityRows[value()].canonical; }
std::string_view Entity::singular() const { return entityRows[value()].singular; }

std::string Filter::render() const {
    // A range whose two ends are the same text shrinks to that one end: operands "5" and "5"
    // render as "5", or "not 5" when negated.
    const std::string& base =
        (kind == Kind::range && operands.size() == 2 && sameText(operands[0], operands[1])) ? operands[0] : canonical;
    return negated ? "not " + base : base;
}

bool operator==(const Filter& a, const Filter& b) {
    return a.targetPhrase == b.targetPhrase && a.kind == b.kind && a.negated == b.negated &&
           sameText(a.canonical, b.canonical) && sameTexts(a.operands, b.operands);
}

bool operator==(const CountSpec& a, const CountSpec& b) {
    return sameText(a.superlative, b.superlative) && a.number == b.number;
}

// Gives a copy, adjectives first and then the filters after the noun, as they are rendered.
// Changing the result does not change the phrase.
std::vector<Filter> NounPhrase::filters() const {
    std::vector<Filter> out = adjectives;
    out.insert(out.end(), postFilters.begin(), postFilters.end());
    return out;
}

bool operator==(const NounPhrase& a, const NounPhrase& b) {
    return a.count == b.count && a.entity == b.entity && a.plural == b.plural && a.definite == b.definite &&
           sameTexts(a.list, b.list) && a.listIsUnion == b.listIsUnion && a.adjectives == b.adjectives &&
           a.postFilters == b.postFilters;
}

// Like the other factories here, sets the kind and fills only the member that belongs to it.
// Equality relies on this, as it compares the members without looking at which one the kind uses.
ObjectPhrase ObjectPhrase::noun(NounPhrase phrase) {
    ObjectPhrase o;
    o.kind_ = Kind::noun;
    o.noun_ = Boxed<NounPhrase>(std::move(phrase));
    return o;
}

ObjectPhrase ObjectPhrase::reference(std::string name) {
    ObjectPhrase o;
    o.kind_ = Kind::reference;
    o.text_ = std::move(name);
    return o;
}

ObjectPhrase ObjectPhrase::literal(std::string text) {
    ObjectPhrase o;
    o.kind_ = Kind::literal;
    o.text_ = std::move(text);
    return o;
}

ObjectPhrase ObjectPhrase::smiles(std::string smiles) {
    ObjectPhrase o;
    o.kind_ = Kind::smiles;
    o.text_ = std::move(smiles);
    return o;
}

ObjectPhrase ObjectPhrase::conjunction(std::vector<ObjectPhrase> parts) {
    ObjectPhrase o;
    o.kind_ = Kind::conjunction;
    // The list is shared, so copies of a conjunction may point to the same parts. A change made
    // through one would show in the others.
    o.parts_ = std::make_shared<std::vector<ObjectPhrase>>(std::move(parts));
    return o;
}

std::vector<ObjectPhrase> ObjectPhrase::parts() const {
    if (kind_ == Kind::conjunction) return *parts_;
    // Any other kind counts as a list of one, so callers can loop without testing the kind.
    return {*this};
}

std::string ObjectPhrase::text() const {
    switch (kind_) {
    case Kind::noun: return Renderer::noun(*noun_);
    case Kind::reference:
    case Kind::literal: return text_;
    case Kind::smiles: return "smiles " + text_;
    case Kind::conjunction: {
        // Iterative over nested conjunctions, so a deep tree cannot exhaust the stack.
        std::string out;
        // Each entry is a list and the index of its next part. The raw pointers stay valid because
        // this phrase keeps the whole tree alive.
        std::vector<std::pair<const std::vector<ObjectPhrase>*, size_t>> stack{{parts_.get(), 0}};
        bool first = true;
        while (!stack.empty()) {
            auto& [list, index] = stack.back();
            if (index == list->size()) {
                stack.pop_back();
                continue;
            }
            // The index moves on before a nested list is pushed, since push_back may reallocate
            // the stack and leave `list` and `index` dangling. On return to this list the walk
            // goes on with the next part.
            const ObjectPhrase& part = (*list)[index++];
            if (part.kind_ == Kind::conjunction) {
                stack.push_back({part.parts_.get(), 0});
                continue;
            }
            // One flag serves all levels, so nesting leaves no trace in the text: A joined with (B
            // and C) gives "A and B and C". Empty lists add nothing, not even an "and".
            if (!first) out += " and ";
            first = false;
            // Goes one call deep at most, because conjunctions were handled above.
            out += part.text();
        }
        return out;
    }
    }
    return text_;
}

ObjectPhrase::~ObjectPhrase() {
    // With other owners left, dropping this pointer only lowers the count and the parts live on.
    if (!parts_ || parts_.use_count() != 1) return;
    std::vector<std::shared_ptr<std::vector<ObjectPhrase>>> pending;
    pending.push_back(std::move(parts_));
    while (!pending.empty()) {
        // Takes the list off the stack first, because the loop below pushes to the same vector.
        std::shared_ptr<std::vector<ObjectPhrase>> list = std::move(pending.back());
        pending.pop_back();
        // Child lists with no other owner are moved out before this list is destroyed. The parts
        // then die with an empty pointer, and their own destructors return at once instead of
        // descending level by level.
        for (ObjectPhrase& part : *list)
            if (part.parts_ && part.parts_.use_count() == 1) pending.push_back(std::move(part.parts_));
        // `list` goes here with no deep chain left below it.
    }
}

bool operator==(const ObjectPhrase& a, const ObjectPhrase& b) {
    // Iterative over nested conjunctions, like text().
    std::vector<std::pair<const ObjectPhrase*, const ObjectPhrase*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->kind_ != y->kind_ || !(x->noun_ == y->noun_) || !sameText(x->text_, y->text_)) return false;
        // The same shared list, or none on either side, needs no walk through the parts.
        if (x->parts_ == y->parts_) continue;
        // Shape counts: A with (B and C) differs from a flat A, B, C, although both render alike.
        if (!x->parts_ || !y->parts_ || x->parts_->size() != y->parts_->size()) return false;
        for (size_t k = 0; k < x->parts_->size(); ++k) pending.push_back({&(*x->parts_)[k], &(*y->parts_)[k]});
    }
    return true;
}

bool operator==(const Modifier& a, const Modifier& b) {
    return a.kind == b.kind && sameText(a.canonical, b.canonical) && sameTexts(a.operands, b.operands) &&
           a.commaPrefixed == b.commaPrefixed;
}

std::string Statement::render(ScriptLocale locale) const { return Renderer::statement(*this, locale); }

bool operator==(const Statement& a, const Statement& b) {
    return a.verb == b.verb && sameText(a.verbPhrase, b.verbPhrase) && a.object == b.object &&
           a.modifiers == b.modifiers && a.bindings == b.bindings && sameText(a.trailingComment, b.trailingComment);
}

// No value means the modifier has no carve at all; an empty text means it has one but names
// nothing around it.
std::optional<std::string> Modifier::carvedAround() const {
    // Every "with " goes, then the text between the first " carve" and any next one.
    std::string decoration;
    for (std::size_t at = 0;;) {
        const std::size_t found = canonical.find("with ", at);
        // Copies the stretch before each match, and the rest of the text on the last pass.
        decoration.append(canonical, at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) break;
        at = found + 5;
    }
    if (decoration.find("carve") == std::string::npos) return std::nullopt;
    const std::size_t first = decoration.find(" carve");
    if (first == std::string::npos) return std::string();
    // Skips the six characters of " carve". For "with mesh carve around the ligand" the decoration
    // is "mesh carve around the ligand", the part after the match trims to "around the ligand",
    // and the result is "the ligand".
    const std::size_t from = first + 6;
    const std::size_t next = decoration.find(" carve", from);
    std::string around =
        text::trimmed(std::string_view(decoration).substr(from, next == std::string::npos ? next : next - from));
    if (around.starts_with("around ")) around.erase(0, 7);
    return around;
}

std::string Modifier::slicedThrough() const {
    // The parsed operand is preferred. Without one, the canonical text is used with each "through
    // " cut out, so "through the ligand" gives "the ligand".
    if (!operands.empty()) return operands.front();
    std::string text;
    for (std::size_t at = 0;;) {
        const std::size_t found = canonical.find("through ", at);
        text.append(canonical, at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) break;
        at = found + 8;
    }
    return text;
}

std::optional<std::string> Modifier::withinSubject() const {
    if (kind != Kind::withinOf || operands.size() != 2) return std::nullopt;
    // Operands "5 Å" and "the ligand" give "atoms within 5 Å of the ligand".
    return "atoms within " + operands[0] + " of " + operands[1];
}

const SubjectReading* Statement::readingOf(std::string_view line) const {
    for (const SubjectReading& reading : subjectReadings())
        if (reading.line == line) return &reading;
    return nullptr;
}

const SubjectReading* Statement::readingOf(std::string_view verb, std::string_view text) const {
    for (const SubjectReading& reading : subjectReadings()) {
        const std::string_view line = reading.line;
        // Compares against verb, blank and text without building the joined string: "select" and
        // "water" need a line of 6 + 1 + 5 = 12 bytes. The size test must come first, as it keeps
        // the index at verb.size() within the line.
        if (line.size() == verb.size() + 1 + text.size() && line.starts_with(verb) && line[verb.size()] == ' ' &&
            line.substr(verb.size() + 1) == text)
            return &reading;
    }
    return nullptr;
}

// The pointer leads into this statement's own modifiers, so it holds only while that vector is
// unchanged; null when no modifier has the kind.
const Modifier* Statement::firstModifier(Modifier::Kind kind) const {
    for (const Modifier& modifier : modifiers)
        if (modifier.kind == kind) return &modifier;
    return nullptr;
}

std::optional<std::string> Statement::firstOperand(Modifier::Kind kind) const {
    const Modifier* modifier = firstModifier(kind);
    // Only the first modifier of the kind is asked. If it has no operands the answer is none, even
    // when a later one of the same kind has some.
    if (!modifier || modifier->operands.empty()) return std::nullopt;
    return modifier->operands.front();
}

} // namespace quib
