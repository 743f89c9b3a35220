/*
 * Tests the parts a statement is built from, without going through the parser. The first tests pin
 * the tables of verbs, entities and kinds by value and order; the next build filters, noun
 * phrases, object phrases and statements by hand and check their text and their equality.
 * Rendering runs from the noun phrase up through the object phrase to the whole statement, with
 * the locale applied to the spelling. The last tests cover frozen bindings, which are read and
 * written separately from the statement's line, and the phrases that count as vague. The small
 * builders at the top keep the tables readable by filling in the usual defaults.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/Renderer.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Statement.hpp"

using namespace quib;

namespace {

// The defaults give a plural phrase without an article of its own. Entities such as the ligand
// carry "the" in their canonical text, so noun(Entity::ligand) still renders as "the ligand".
NounPhrase noun(Entity entity, bool plural = true, bool definite = false) {
    NounPhrase p(entity);
    p.plural = plural;
    p.definite = definite;
    return p;
}

// A flag has no operands, so its text comes from the canonical string alone, with "not" in front
// when it is negated.
Filter flag(std::string canonical, bool negated = false) {
    return Filter(Filter::Kind::flag, std::move(canonical), {}, negated);
}

// Text and operands are passed separately so that a test can let them disagree. That shows which
// of the two the renderer uses in a given case.
Filter rangeFilter(std::string canonical, std::vector<std::string> operands, bool negated = false) {
    return Filter(Filter::Kind::range, std::move(canonical), std::move(operands), negated);
}

// The first operand repeats the entity text found in the canonical string. The noun phrase tests
// vary it to show when the noun may be left out, and the second operand is fixed to one structure.
Filter equivalentOf(std::string entityText, bool negated = false) {
    return Filter(Filter::Kind::equivalent, "equivalent of " + entityText + " in 1abc", {entityText, "1abc"}, negated);
}

// Object and modifiers are optional because several verbs are rendered with neither, as
// "re-resolve" is.
Statement statement(Verb verb, std::optional<ObjectPhrase> object = {}, std::vector<Modifier> modifiers = {}) {
    Statement s(verb);
    s.object = std::move(object);
    s.modifiers = std::move(modifiers);
    return s;
}

// Leaves the operands empty, since rendering a modifier here needs only its text and whether a
// comma goes before it.
Modifier mod(Modifier::Kind kind, std::string canonical, bool commaPrefixed = false) {
    return Modifier(kind, std::move(canonical), {}, commaPrefixed);
}

} // namespace

// ---- Enumerations ----

TEST(StatementModel, VerbTable) {
    // raw is the stored identifier and canonical is the word written in a script. They differ for
    // lookAt and reResolve, so the two columns must not be exchanged.
    struct Row {
        Verb verb;
        const char* raw;
        const char* canonical;
        bool notAtoms;
    };
    // The order of the rows is part of the test, because they are compared with allCases() by
    // index. The enumerator for exporting ends in an underscore since "export" is a C++ keyword,
    // but neither of its texts shows that.
    const Row rows[] = {
        {Verb::load, "load", "load", true},
        {Verb::show, "show", "show", false},
        {Verb::hide, "hide", "hide", false},
        {Verb::colour, "colour", "colour", false},
        {Verb::select, "select", "select", false},
        {Verb::call, "call", "call", false},
        {Verb::measure, "measure", "measure", true},
        {Verb::align, "align", "align", true},
        {Verb::unalign, "unalign", "unalign", true},
        {Verb::compare, "compare", "compare", true},
        {Verb::label, "label", "label", false},
        {Verb::lookAt, "lookAt", "look at", false},
        {Verb::spin, "spin", "spin", true},
        {Verb::compute, "compute", "compute", true},
        {Verb::export_, "export", "export", true},
        {Verb::reResolve, "reResolve", "re-resolve", true},
        {Verb::sharpen, "sharpen", "sharpen", false},
        {Verb::slice, "slice", "slice", false},
        {Verb::use, "use", "use", true},
        {Verb::annotate, "annotate", "annotate", false},
        {Verb::turn, "turn", "turn", true},
        {Verb::pan, "pan", "pan", true},
        {Verb::zoom, "zoom", "zoom", true},
        {Verb::save, "save", "save", true},
        {Verb::count, "count", "count", true},
        {Verb::mutate, "mutate", "mutate", false},
    };
    const auto& all = Verb::allCases();
    // The size is asserted first so that the loop does not index past the shorter list, and so
    // that an added verb fails here with a clear count.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        // Names the row in a failure message; the index alone would be hard to trace back.
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(all[k], r.verb);
        EXPECT_EQ(r.verb.rawValue(), r.raw);
        EXPECT_EQ(r.verb.canonical(), r.canonical);
        EXPECT_EQ(r.verb.objectIsNotAnAtomSelection(), r.notAtoms);
        EXPECT_EQ(Verb::fromRawValue(r.raw), r.verb);
    }
    // Lookup takes the raw form exactly: no trimming, no folding of case, and no canonical form
    // where it differs, which is why "look at" and "re-resolve" are refused.
    for (const char* bad : {"look at", "LookAt", "lookat", "Show", " show", "show ", "re-resolve", "export_", ""})
        EXPECT_FALSE(Verb::fromRawValue(bad).has_value()) << "[" << bad << "]";
}

TEST(StatementModel, EntityTable) {
    // Adds a singular column, which the renderer needs for phrases such as "residue 45".
    struct Row {
        Entity entity;
        const char* raw;
        const char* canonical;
        const char* singular;
    };
    // The raw text holds the article for some entities and not for others, as "the cofactor" and
    // "ligand" show, so it cannot be derived from the canonical text by a rule. The singular
    // equals the canonical text where no separate form exists; "sidechains", "seeds" and "classes"
    // are such cases.
    const Row rows[] = {
        {Entity::atoms, "atoms", "atoms", "atom"},
        {Entity::residues, "residues", "residues", "residue"},
        {Entity::chains, "chains", "chains", "chain"},
        {Entity::sidechains, "sidechains", "sidechains", "sidechains"},
        {Entity::backbone, "backbone", "backbone", "backbone"},
        {Entity::protein, "protein", "the protein", "the protein"},
        {Entity::ligand, "ligand", "the ligand", "the ligand"},
        {Entity::water, "water", "water", "water"},
        {Entity::hydrogens, "hydrogens", "hydrogens", "hydrogens"},
        {Entity::metals, "metals", "metals", "metal"},
        {Entity::heteroatoms, "heteroatoms", "heteroatoms", "heteroatoms"},
        {Entity::smallMolecules, "the small molecules", "the small molecules", "the small molecules"},
        {Entity::cofactor, "the cofactor", "the cofactor", "the cofactor"},
        {Entity::nucleicAcid, "the nucleic acid", "the nucleic acid", "the nucleic acid"},
        {Entity::helices, "helices", "helices", "helix"},
        {Entity::sheets, "sheets", "sheets", "sheet"},
        {Entity::loops, "loops", "loops", "loop"},
        {Entity::interface, "interface", "the interface", "the interface"},
        {Entity::pocket, "pocket", "the pocket", "the pocket"},
        {Entity::symmetryMates, "the symmetry mates", "the symmetry mates", "the symmetry mates"},
        {Entity::disulfides, "the disulfides", "the disulfides", "the disulfides"},
        {Entity::nTerminus, "the N terminus", "the N terminus", "the N terminus"},
        {Entity::cTerminus, "the C terminus", "the C terminus", "the C terminus"},
        {Entity::structures, "structures", "structures", "structure"},
        {Entity::predictions, "predictions", "predictions", "prediction"},
        {Entity::models, "models", "models", "model"},
        {Entity::frames, "frames", "frames", "frame"},
        {Entity::seeds, "seeds", "seeds", "seeds"},
        {Entity::classes, "classes", "classes", "classes"},
        {Entity::both, "both", "both", "both"},
        {Entity::map, "map", "the map", "the map"},
        {Entity::differenceMap, "the difference map", "the difference map", "the difference map"},
        {Entity::ramachandran, "ramachandran", "the ramachandran", "the ramachandran"},
        {Entity::unitCell, "unitCell", "the unit cell", "the unit cell"},
        {Entity::view, "view", "the view", "the view"},
        {Entity::session, "the session", "the session", "the session"},
        {Entity::background, "background", "the background", "the background"},
    };
    const auto& all = Entity::allCases();
    // As with the verbs, the rows are matched to allCases() by position, so a new entity has to be
    // entered here at the same place.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(all[k], r.entity);
        EXPECT_EQ(r.entity.rawValue(), r.raw);
        EXPECT_EQ(r.entity.canonical(), r.canonical);
        EXPECT_EQ(r.entity.singular(), r.singular);
        EXPECT_EQ(Entity::fromRawValue(r.raw), r.entity);
    }
    // Construction takes the stored phrase, never the canonical form.
    for (const char* bad : {"the unit cell", "the ligand", "the protein", "Ligand", "small molecules", "atom", ""})
        EXPECT_FALSE(Entity::fromRawValue(bad).has_value()) << "[" << bad << "]";
}

// Pins names and order of both kinds. Two names, "byProperty" and "atMember", occur in both lists,
// so a raw value alone does not say which of the two types it belongs to.
TEST(StatementModel, FilterAndModifierKinds) {
    const std::vector<std::string> filterKinds = {
        "inScope",      "range",       "named",     "within",      "beyond",    "touching",    "withProperty",
        "withinRadius", "ofStructure", "thatMoved", "mutatedFrom", "presentIn", "missingFrom", "equivalent",
        "atMember",     "flag",        "when",      "byProperty",  "without",   "ofElement"};
    const auto& allFilters = Filter::Kind::allCases();
    ASSERT_EQ(allFilters.size(), filterKinds.size());
    for (size_t k = 0; k < filterKinds.size(); ++k) {
        EXPECT_EQ(allFilters[k].rawValue(), filterKinds[k]);
        // The numeric value must equal the position in the list. Inserting a kind in the middle
        // shifts those behind it and fails here.
        EXPECT_EQ(static_cast<size_t>(allFilters[k]), k);
        EXPECT_EQ(Filter::Kind::fromRawValue(filterKinds[k]), allFilters[k]);
    }
    const std::vector<std::string> modifierKinds = {
        "asStyle",    "inColour",     "byProperty", "withDecoration", "atSize",        "transparency", "toTarget",
        "byAtoms",    "betweenAnd",   "asName",     "withFile",       "fromDirection", "aboutAxis",    "forDuration",
        "overFrames", "atMember",     "forTarget",  "throughPoint",   "toPoint",       "toDistance",   "atSigma",
        "byAngle",    "atResolution", "withinOf",   "alongAxis"};
    // The same three checks as for filters: the name, the number and the way back from the name.
    const auto& allModifiers = Modifier::Kind::allCases();
    ASSERT_EQ(allModifiers.size(), modifierKinds.size());
    for (size_t k = 0; k < modifierKinds.size(); ++k) {
        EXPECT_EQ(allModifiers[k].rawValue(), modifierKinds[k]);
        EXPECT_EQ(static_cast<size_t>(allModifiers[k]), k);
        EXPECT_EQ(Modifier::Kind::fromRawValue(modifierKinds[k]), allModifiers[k]);
    }
    // Each text is tried against both types. "inColor" shows that the American spelling is not
    // accepted for a kind, and "range " that blanks are not trimmed.
    for (const char* bad : {"Range", "range ", "inColor", "colour", ""}) {
        EXPECT_FALSE(Filter::Kind::fromRawValue(bad).has_value()) << bad;
        EXPECT_FALSE(Modifier::Kind::fromRawValue(bad).has_value()) << bad;
    }
}

// ---- Filters, object phrases, equality ----

TEST(StatementModel, FilterRender) {
    // The name goes into the failure message, because several rows have the same expected text.
    struct Case {
        const char* name;
        Filter filter;
        const char* expected;
    };
    // A range whose two operands are equal shrinks to one number, so "5 to 5" renders as "5", or
    // "not 5" when negated. All three conditions count: the kind must be range, there must be
    // exactly two operands, and they must be equal. Otherwise the stored text is used. Equality is
    // by canonical equivalence, so the Angstrom sign and the letter A with ring match, and the
    // first operand is the one written.
    const std::vector<Case> cases = {
        {"range of one number", rangeFilter("5 to 5", {"5", "5"}), "5"},
        {"negated range of one number", rangeFilter("5 to 5", {"5", "5"}, true), "not 5"},
        {"range of two numbers", rangeFilter("5 to 9", {"5", "9"}), "5 to 9"},
        {"negated range of two numbers", rangeFilter("5 to 9", {"5", "9"}, true), "not 5 to 9"},
        {"range with three equal operands", rangeFilter("5 5 5", {"5", "5", "5"}), "5 5 5"},
        {"range with one operand", rangeFilter("from 5", {"5"}), "from 5"},
        {"range operands equal as canonical equivalents", rangeFilter("x", {"\u212B", "\u00C5"}), "\u212B"},
        {"equal operands of another kind", Filter(Filter::Kind::within, "within 5 of 5", {"5", "5"}), "within 5 of 5"},
        {"negated flag with equal operands", Filter(Filter::Kind::flag, "buried", {"a", "a"}, true), "not buried"},
        {"plain flag", flag("buried"), "buried"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.filter.render(), c.expected) << c.name;
}

// Covers the five cases of an object phrase: noun, conjunction, reference, literal and SMILES.
TEST(StatementModel, ObjectPhraseAccessorsAndText) {
    const ObjectPhrase water = ObjectPhrase::noun(noun(Entity::water, true, true));
    const ObjectPhrase conj = ObjectPhrase::conjunction({ObjectPhrase::literal("1abc"), water});
    const ObjectPhrase ref = ObjectPhrase::reference("those residues");

    struct Case {
        const char* name;
        ObjectPhrase phrase;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"conjunction", conj, "1abc and the water"},
        {"smiles", ObjectPhrase::smiles("CCO"), "smiles CCO"},
        {"reference", ref, "those residues"},
        {"literal kept as typed", ObjectPhrase::literal("  My Set  "), "  My Set  "},
        {"noun", ObjectPhrase::noun(noun(Entity::ligand, true, true)), "the ligand"},
        {"noun text is British", ObjectPhrase::noun([] {
             // An immediately called lambda builds this phrase inside the initialiser, as an
             // adjective cannot be given through the helper. text() takes no locale, so "grey"
             // keeps its British spelling.
             NounPhrase p = noun(Entity::residues);
             p.adjectives.push_back(flag("grey"));
             return p;
         }()),
         "grey residues"},
        {"nested conjunction flattens",
         ObjectPhrase::conjunction({conj, ObjectPhrase::conjunction({ref, ObjectPhrase::smiles("C")})}),
         "1abc and the water and those residues and smiles C"},
        {"conjunction of one part", ObjectPhrase::conjunction({ref}), "those residues"},
        {"empty conjunction", ObjectPhrase::conjunction({}), ""},
    };
    // Conjunctions join their parts with "and" at each level, so nesting cannot be seen in the
    // text. An empty conjunction gives an empty string and one with a single part gives just that
    // part.
    for (const Case& c : cases) EXPECT_EQ(c.phrase.text(), c.text) << c.name;

    // A phrase that is no conjunction reports itself as its only part, so a caller can loop over
    // parts() without asking for the case first.
    ASSERT_EQ(ref.parts().size(), 1u);
    EXPECT_EQ(ref.parts()[0], ref);
    EXPECT_EQ(water.parts(), std::vector<ObjectPhrase>{water});
    ASSERT_EQ(conj.parts().size(), 2u);
    EXPECT_EQ(conj.parts()[1], water);
    // Anything but a noun has no noun phrase, and the null pointer says so; a caller must test it
    // before reading through it, as the assertion below does.
    EXPECT_EQ(conj.nounPhrase(), nullptr);
    EXPECT_EQ(ref.nounPhrase(), nullptr);
    ASSERT_NE(water.nounPhrase(), nullptr);
    EXPECT_EQ(*water.nounPhrase(), noun(Entity::water, true, true));
    // Copies share their payload rather than copying it.
    const ObjectPhrase copy = water;
    EXPECT_EQ(copy.nounPhrase(), water.nounPhrase());
}

// filters() joins two lists that are stored apart because they are written on different sides of
// the noun. The order of the result is fixed, with adjectives first.
TEST(StatementModel, NounPhraseFiltersAreAdjectivesThenPostFilters) {
    NounPhrase p = noun(Entity::residues);
    p.adjectives = {flag("buried"), flag("polar")};
    p.postFilters = {rangeFilter("5 to 9", {"5", "9"})};
    const std::vector<Filter> expected = {flag("buried"), flag("polar"), rangeFilter("5 to 9", {"5", "9"})};
    EXPECT_EQ(p.filters(), expected);
    EXPECT_TRUE(noun(Entity::atoms).filters().empty());
}

// Changes one member at a time and expects the statement to become unequal, which shows that the
// member takes part in the comparison.
TEST(StatementModel, EqualityIsMemberwise) {
    // The base has a noun object and exactly one modifier. The changes below rely on both: they
    // dereference the noun phrase and index modifiers[0].
    Statement base = statement(Verb::show, ObjectPhrase::noun(noun(Entity::protein, true, true)),
                               {mod(Modifier::Kind::asStyle, "as cartoon")});
    // change edits a copy of the base, and equal says whether the edited copy should still match
    // it.
    struct Case {
        const char* name;
        std::function<void(Statement&)> change;
        bool equal;
    };
    // Copies the noun phrase out, to be edited and put back as a new object. Copies of an object
    // phrase share their payload, so an edit in place would reach the base as well and hide the
    // difference.
    auto nounOf = [](Statement& s) -> NounPhrase { return *s.object->nounPhrase(); };
    auto setNoun = [](Statement& s, NounPhrase p) { s.object = ObjectPhrase::noun(std::move(p)); };
    const std::vector<Case> cases = {
        {"unchanged", [](Statement&) {}, true},
        {"trailing comment added", [](Statement& s) { s.trailingComment = "overview"; }, false},
        {"empty trailing comment is not absent", [](Statement& s) { s.trailingComment = ""; }, false},
        {"verb phrase", [](Statement& s) { s.verbPhrase = "show"; }, false},
        {"verb", [](Statement& s) { s.verb = Verb::hide; }, false},
        {"object removed", [](Statement& s) { s.object.reset(); }, false},
        {"binding added", [](Statement& s) { s.bindings.push_back(FreezeBinding("the protein", "A")); }, false},
        {"modifier comma", [](Statement& s) { s.modifiers[0].commaPrefixed = true; }, false},
        {"modifier kind", [](Statement& s) { s.modifiers[0].kind = Modifier::Kind::withDecoration; }, false},
        {"modifier operands", [](Statement& s) { s.modifiers[0].operands = {"cartoon"}; }, false},
        {"modifier dropped", [](Statement& s) { s.modifiers.clear(); }, false},
        {"plural",
         [&](Statement& s) {
             auto p = nounOf(s);
             p.plural = false;
             setNoun(s, p);
         },
         false},
        {"definite",
         [&](Statement& s) {
             auto p = nounOf(s);
             p.definite = false;
             setNoun(s, p);
         },
         false},
        {"list union",
         [&](Statement& s) {
             auto p = nounOf(s);
             p.listIsUnion = true;
             setNoun(s, p);
         },
         false},
        {"empty count is not absent",
         [&](Statement& s) {
             auto p = nounOf(s);
             // An empty CountSpec is still present, so it differs from a phrase that has no count,
             // although it holds neither a superlative nor a number.
             p.count = CountSpec{};
             setNoun(s, p);
         },
         false},
        {"post-filter added",
         [&](Statement& s) {
             auto p = nounOf(s);
             p.postFilters = {flag("buried")};
             setNoun(s, p);
         },
         false},
        {"same noun phrase rebuilt", [&](Statement& s) { setNoun(s, nounOf(s)); }, true},
        {"same text as a literal", [](Statement& s) { s.object = ObjectPhrase::literal("the protein"); }, false},
    };
    for (const Case& c : cases) {
        // Starts again from the base each time, so the changes do not add up from row to row.
        Statement changed = base;
        c.change(changed);
        // The comparison is by value: rebuilding the same noun phrase in a new payload stays
        // equal. The text is not enough, though, since a literal "the protein" differs from the
        // noun that renders the same way.
        EXPECT_EQ(changed == base, c.equal) << c.name;
    }

    // Texts compare as canonical equivalents; object cases with the same payload stay distinct.
    Statement composed = base, decomposed = base;
    // The first text uses one code point for the accented letter, the second a plain "e" followed
    // by a combining accent. Their bytes differ, so a bytewise comparison would call them unequal.
    composed.trailingComment = "caf\u00E9";
    decomposed.trailingComment = "cafe\u0301";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(ObjectPhrase::literal("caf\u00E9"), ObjectPhrase::literal("cafe\u0301"));
    EXPECT_FALSE(ObjectPhrase::literal("x") == ObjectPhrase::reference("x"));
    EXPECT_FALSE(ObjectPhrase::literal("x") == ObjectPhrase::smiles("x"));
    // The order of the parts matters: "a and b" is not equal to "b and a", even if both name the
    // same things.
    EXPECT_FALSE(ObjectPhrase::conjunction({ObjectPhrase::literal("a"), ObjectPhrase::literal("b")}) ==
                 ObjectPhrase::conjunction({ObjectPhrase::literal("b"), ObjectPhrase::literal("a")}));
    // Text and operands stay the same here while the target phrase changes, which shows that the
    // target is compared in its own right.
    Filter withTarget =
        Filter(Filter::Kind::within, "within 5 \u00C5 of the ligand", {"5"}, false, noun(Entity::ligand, true, true));
    Filter otherTarget = withTarget;
    otherTarget.targetPhrase = noun(Entity::water);
    EXPECT_FALSE(withTarget == otherTarget);
    otherTarget.targetPhrase = noun(Entity::ligand, true, true);
    EXPECT_EQ(withTarget, otherTarget);
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ((CountSpec{"the top", 5}), (CountSpec{"the top", 5}));
    EXPECT_FALSE((CountSpec{"the top", 5}) == (CountSpec{std::nullopt, 5}));
}

TEST(StatementModel, IsFrozen) {
    Statement s(Verb::show);
    // A statement counts as frozen as soon as it holds a binding; one is enough, and no separate
    // flag is set in this test.
    EXPECT_FALSE(s.isFrozen());
    s.bindings.push_back(FreezeBinding("the pocket", "A/45-60"));
    EXPECT_TRUE(s.isFrozen());
}

// ---- Canonical rendering ----

TEST(StatementModel, RendersStatements) {
    Statement lookAlong = statement(Verb::lookAt, ObjectPhrase::noun(noun(Entity::helices, true, true)));
    // The typed verb phrase replaces the verb's canonical text, so the line says "look along"
    // where lookAt alone would give "look at".
    lookAlong.verbPhrase = "look along";
    Statement commented = statement(Verb::show, ObjectPhrase::noun(noun(Entity::protein, false, true)));
    commented.trailingComment = "overview";
    Statement usComment = statement(Verb::show, ObjectPhrase::reference("it"));
    // The comment is localised too, word by word. "grey" and "centre," change, the capitalised
    // "Grey" and "colourful" do not, and the double blank stays.
    usComment.trailingComment = "grey  centre, neighbours; Grey colourful";

    // expected is the full line, so a stray or dropped blank fails the row.
    struct Case {
        const char* name;
        Statement statement;
        ScriptLocale locale;
        std::string expected;
    };
    // Parts are joined by one blank, except that a modifier with a comma closes up to the text
    // before it: "as sticks" and "50% transparent" give "as sticks, 50% transparent". Nothing is
    // trimmed. "call", " grey set " and an empty modifier give "call", two blanks, "gray set" and
    // two more blanks.
    const std::vector<Case> cases = {
        {"noun object", statement(Verb::show, ObjectPhrase::noun(noun(Entity::protein, false, true))),
         ScriptLocale::enGB, "show the protein"},
        {"one modifier",
         statement(Verb::show, ObjectPhrase::noun(noun(Entity::protein, false, true)),
                   {mod(Modifier::Kind::asStyle, "as cartoon")}),
         ScriptLocale::enGB, "show the protein as cartoon"},
        {"comma-prefixed modifier",
         statement(
             Verb::show, ObjectPhrase::noun(noun(Entity::ligand)),
             {mod(Modifier::Kind::asStyle, "as sticks"), mod(Modifier::Kind::transparency, "50% transparent", true)}),
         ScriptLocale::enGB, "show the ligand as sticks, 50% transparent"},
        {"American spelling",
         statement(Verb::colour, ObjectPhrase::noun(noun(Entity::protein)), {mod(Modifier::Kind::inColour, "in grey")}),
         ScriptLocale::enUS, "color the protein in gray"},
        {"British spelling",
         statement(Verb::colour, ObjectPhrase::noun(noun(Entity::protein)), {mod(Modifier::Kind::inColour, "in grey")}),
         ScriptLocale::enGB, "colour the protein in grey"},
        {"look at", statement(Verb::lookAt, ObjectPhrase::noun(noun(Entity::ligand))), ScriptLocale::enGB,
         "look at the ligand"},
        {"verb phrase", lookAlong, ScriptLocale::enGB, "look along the helices"},
        {"trailing comment", commented, ScriptLocale::enGB, "show the protein  # overview"},
        {"comment localised word by word", usComment, ScriptLocale::enUS,
         "show it  # gray  center, neighbors; Grey colourful"},
        {"verb alone", statement(Verb::reResolve), ScriptLocale::enGB, "re-resolve"},
        {"verb alone, American", statement(Verb::colour), ScriptLocale::enUS, "color"},
        {"modifiers without object",
         statement(Verb::zoom, std::nullopt, {mod(Modifier::Kind::toDistance, "to 40 \u00C5")}), ScriptLocale::enGB,
         "zoom to 40 \u00C5"},
        {"leading comma modifier, no object",
         statement(Verb::spin, std::nullopt, {mod(Modifier::Kind::forDuration, "for 5 seconds", true)}),
         ScriptLocale::enGB, "spin, for 5 seconds"},
        {"parts joined exactly as stored",
         statement(Verb::call, ObjectPhrase::literal(" grey set "), {mod(Modifier::Kind::asName, "")}),
         ScriptLocale::enUS, "call  gray set  "},
        {"conjunction object",
         statement(Verb::hide, ObjectPhrase::conjunction({ObjectPhrase::literal("1abc"),
                                                          ObjectPhrase::noun(noun(Entity::water, true, true))})),
         ScriptLocale::enGB, "hide 1abc and the water"},
        {"smiles object", statement(Verb::load, ObjectPhrase::smiles("c1ccccc1")), ScriptLocale::enGB,
         "load smiles c1ccccc1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The free renderer and the member function must agree, as callers may use either.
        EXPECT_EQ(Renderer::statement(c.statement, c.locale), c.expected);
        EXPECT_EQ(c.statement.render(c.locale), c.expected);
    }
    // Bindings stay off the canonical line; the default locale is British.
    Statement frozen = commented;
    // The binding is added to a copy of a statement whose line was checked above, so the expected
    // text is the same with and without it.
    frozen.bindings.push_back(FreezeBinding("the protein", "A"));
    EXPECT_EQ(frozen.render(), "show the protein  # overview");
}

// Fixes the word order inside a noun phrase and the cases in which the noun is left out.
TEST(StatementModel, RendersNounPhrases) {
    // Takes the phrase by value, so the shared residues and ligand below are not changed by the
    // rows that start from them.
    auto with = [](NounPhrase p, const std::function<void(NounPhrase&)>& change) {
        change(p);
        return p;
    };
    const NounPhrase residues = noun(Entity::residues);
    const NounPhrase ligand = noun(Entity::ligand);
    struct Case {
        const char* name;
        NounPhrase phrase;
        const char* expected;
    };
    // The order is superlative or article, number, adjectives, noun, list, then post-filters. An
    // article is added only if the entity does not carry one, so a definite ligand does not become
    // "the the ligand".
    const std::vector<Case> cases = {
        {"count and adjective",
         with(residues,
              [](NounPhrase& p) {
                  // A count without a superlative is written as the bare number. The phrase is not
                  // definite, so no article comes before it.
                  p.count = CountSpec{std::nullopt, 5};
                  p.adjectives = {flag("buried")};
              }),
         "5 buried residues"},
        {"definite plural", with(residues, [](NounPhrase& p) { p.definite = true; }), "the residues"},
        {"definite entity that carries its article", with(ligand, [](NounPhrase& p) { p.definite = true; }),
         "the ligand"},
        {"indefinite entity that carries its article", ligand, "the ligand"},
        {"definite singular", noun(Entity::residues, false, true), "the residue"},
        {"list of three, union",
         with(residues,
              [](NounPhrase& p) {
                  p.list = {"45", "46", "47"};
                  // A union is joined with "and"; the commas separate the members before the last
                  // two.
                  p.listIsUnion = true;
              }),
         "residues 45, 46 and 47"},
        {"list of three, alternatives",
         with(residues,
              [](NounPhrase& p) {
                  // listIsUnion keeps its default here, and the same three numbers are read as
                  // alternatives joined with "or".
                  p.list = {"45", "46", "47"};
              }),
         "residues 45, 46 or 47"},
        {"list of two",
         with(residues,
              [](NounPhrase& p) {
                  p.list = {"45", "46"};
                  p.listIsUnion = true;
              }),
         "residues 45 and 46"},
        {"list of one", with(noun(Entity::residues, false), [](NounPhrase& p) { p.list = {"45"}; }), "residue 45"},
        {"negated adjective", with(noun(Entity::chains), [](NounPhrase& p) { p.adjectives = {flag("buried", true)}; }),
         "not buried chains"},
        {"range adjective of one number",
         with(residues,
              [](NounPhrase& p) {
                  // The shortening of equal range operands also applies inside a phrase, so the
                  // adjective "10 to 10" is written as "10".
                  p.adjectives = {rangeFilter("10 to 10", {"10", "10"})};
              }),
         "10 residues"},
        {"superlative before number, no article",
         with(residues,
              [](NounPhrase& p) {
                  // The superlative brings its own "the", so definite must not add another one:
                  // "the top 5 residues".
                  p.count = CountSpec{"the top", 5};
                  p.definite = true;
              }),
         "the top 5 residues"},
        {"article before number",
         with(residues,
              [](NounPhrase& p) {
                  // With a number but no superlative, the article comes from definite and goes
                  // before the number.
                  p.count = CountSpec{std::nullopt, 3};
                  p.definite = true;
              }),
         "the 3 residues"},
        {"superlative alone",
         with(noun(Entity::atoms, false),
              [](NounPhrase& p) {
                  // The number is absent, not zero, so nothing is written for it. The singular
                  // noun comes from the plural flag passed to the helper.
                  p.count = CountSpec{"the best", {}};
              }),
         "the best atom"},
        {"number of one, singular",
         with(noun(Entity::helices, false),
              [](NounPhrase& p) {
                  // The renderer does not derive the singular from the number; the flag on the
                  // phrase was set to false to get "helix".
                  p.count = CountSpec{std::nullopt, 1};
              }),
         "1 helix"},
        {"negative number",
         with(residues,
              [](NounPhrase& p) {
                  // Negative counts are printed as they are, without a check or a change of sign.
                  p.count = CountSpec{std::nullopt, -2};
              }),
         "-2 residues"},
        {"everything in order",
         with(residues,
              [](NounPhrase& p) {
                  // Fills all the slots at once. Read in order: "the top 2", "buried not polar",
                  // "residues", "1 or 2", "of chain A" and "5 to 9". A swap of two slots in the
                  // renderer would show here even if the rows with one part still passed.
                  p.count = CountSpec{"the top", 2};
                  p.adjectives = {flag("buried"), flag("polar", true)};
                  p.list = {"1", "2"};
                  p.postFilters = {flag("of chain A"), rangeFilter("5 to 9", {"5", "9"})};
              }),
         "the top 2 buried not polar residues 1 or 2 of chain A 5 to 9"},
        // The equivalent shortcut: the filter alone, when it names the phrase's own entity.
        {"equivalent, canonical form",
         with(ligand, [](NounPhrase& p) { p.postFilters = {equivalentOf("the ligand")}; }),
         "equivalent of the ligand in 1abc"},
        {"equivalent, without the article",
         with(ligand, [](NounPhrase& p) { p.postFilters = {equivalentOf("ligand")}; }), "equivalent of ligand in 1abc"},
        {"equivalent, singular", with(residues, [](NounPhrase& p) { p.postFilters = {equivalentOf("residue")}; }),
         "equivalent of residue in 1abc"},
        {"equivalent, capitals", with(ligand, [](NounPhrase& p) { p.postFilters = {equivalentOf("The Ligand")}; }),
         "equivalent of The Ligand in 1abc"},
        {"equivalent naming another entity",
         with(ligand, [](NounPhrase& p) { p.postFilters = {equivalentOf("the protein")}; }),
         "the ligand equivalent of the protein in 1abc"},
        {"equivalent negated", with(ligand, [](NounPhrase& p) { p.postFilters = {equivalentOf("the ligand", true)}; }),
         "the ligand not equivalent of the ligand in 1abc"},
        {"equivalent with a second post-filter",
         with(ligand,
              [](NounPhrase& p) {
                  // The shortcut needs the equivalent filter to be the only post-filter. With a
                  // second one the noun is written, so that "buried" has something to refer to.
                  p.postFilters = {equivalentOf("the ligand"), flag("buried")};
              }),
         "the ligand equivalent of the ligand in 1abc buried"},
        {"equivalent with a count",
         with(ligand,
              [](NounPhrase& p) {
                  // A count also prevents the shortcut, because the number would be lost if the
                  // filter stood alone.
                  p.count = CountSpec{std::nullopt, 2};
                  p.postFilters = {equivalentOf("the ligand")};
              }),
         "2 the ligand equivalent of the ligand in 1abc"},
        {"equivalent with an adjective",
         with(residues,
              [](NounPhrase& p) {
                  // The same holds for an adjective: dropping the noun would drop "buried" along
                  // with it.
                  p.adjectives = {flag("buried")};
                  p.postFilters = {equivalentOf("residues")};
              }),
         "buried residues equivalent of residues in 1abc"},
        {"equivalent with a list",
         with(residues,
              [](NounPhrase& p) {
                  // A list prevents it as well, even a list of one.
                  p.list = {"45"};
                  p.postFilters = {equivalentOf("residues")};
              }),
         "residues 45 equivalent of residues in 1abc"},
        {"equivalent with one operand",
         with(ligand,
              [](NounPhrase& p) { p.postFilters = {Filter(Filter::Kind::equivalent, "equivalent", {"the ligand"})}; }),
         "the ligand equivalent"},
        {"another kind naming the entity",
         with(ligand,
              [](NounPhrase& p) {
                  // Operands that name the entity are not enough; the kind must be equivalent, so
                  // the noun stays in front of "present in 1abc".
                  p.postFilters = {Filter(Filter::Kind::presentIn, "present in 1abc", {"the ligand", "1abc"})};
              }),
         "the ligand present in 1abc"},
    };
    for (const Case& c : cases) {
        // The phrase is rendered directly and again through an object phrase, which must add
        // nothing of its own.
        EXPECT_EQ(Renderer::noun(c.phrase), c.expected) << c.name;
        EXPECT_EQ(ObjectPhrase::noun(c.phrase).text(), c.expected) << c.name;
    }
}

// This comparison decides whether an equivalent filter names the phrase's own entity.
TEST(StatementModel, EntityMatches) {
    struct Case {
        Entity entity;
        const char* text;
        bool expected;
    };
    // A text matches the canonical form, that form without its leading article, or the singular,
    // in any case. Articles are taken off but not added, so "the residues" does not match an
    // entity whose canonical text is "residues". Blanks are not trimmed or merged, and an empty
    // text matches nothing here.
    const std::vector<Case> cases = {
        {Entity::ligand, "the ligand", true},
        {Entity::ligand, "ligand", true},
        {Entity::ligand, "THE LIGAND", true},
        {Entity::residues, "residues", true},
        {Entity::residues, "residue", true},
        {Entity::residues, "Residue", true},
        {Entity::atoms, "atom", true},
        {Entity::pocket, "pocket", true},
        {Entity::smallMolecules, "small molecules", true},
        {Entity::residues, "the residues", false},
        {Entity::ligand, "ligands", false},
        {Entity::ligand, " the ligand", false},
        {Entity::ligand, "the  ligand", false},
        {Entity::ligand, "protein", false},
        {Entity::water, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::entityMatches(c.entity, c.text), c.expected) << c.entity.rawValue() << " / " << c.text;
}

// Localising works on the finished line, word by word, and must leave the spacing as it found it.
TEST(StatementModel, Localise) {
    struct Case {
        const char* line;
        ScriptLocale locale;
        const char* expected;
    };
    // British output leaves the text alone, American spellings included, so the change runs in one
    // direction only. For American output the line is split at blanks and not at tabs, which is
    // why "grey\tcolour" is one unknown word. One closing full stop, comma, colon or semicolon is
    // set aside and put back: "grey." gives "gray.", but "grey.," leaves "grey.", which is no
    // known word.
    const std::vector<Case> cases = {
        {"colour the protein grey", ScriptLocale::enGB, "colour the protein grey"},
        {"color the protein gray", ScriptLocale::enGB, "color the protein gray"},
        {"colour colours coloured grey centre neighbour neighbours normalise visualise analyse", ScriptLocale::enUS,
         "color colors colored gray center neighbor neighbors normalize visualize analyze"},
        {"in grey.", ScriptLocale::enUS, "in gray."},
        {"grey, centre: neighbours; colour.", ScriptLocale::enUS, "gray, center: neighbors; color."},
        // Whole, exact words only.
        {"Grey GREY greyish colourful (grey) grey) grey!", ScriptLocale::enUS,
         "Grey GREY greyish colourful (grey) grey) grey!"},
        // Only one trailing mark is set aside.
        {"grey., grey;;", ScriptLocale::enUS, "grey., grey;;"},
        {"  grey  grey  ", ScriptLocale::enUS, "  gray  gray  "},
        {"grey\tcolour", ScriptLocale::enUS, "grey\tcolour"},
        {", . ; :", ScriptLocale::enUS, ", . ; :"},
        {"", ScriptLocale::enUS, ""},
        {" ", ScriptLocale::enUS, " "},
        {"color gray", ScriptLocale::enUS, "color gray"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::localise(c.line, c.locale), c.expected) << "[" << c.line << "] " << c.locale.rawValue();
}

// Checks the two locales and the word maps used for the spelling.
TEST(StatementModel, ScriptLocaleValuesAndMaps) {
    ASSERT_EQ(ScriptLocale::allCases().size(), 2u);
    EXPECT_EQ(ScriptLocale::allCases()[0], ScriptLocale::enGB);
    EXPECT_EQ(ScriptLocale::allCases()[1], ScriptLocale::enUS);
    // A locale made without an argument is British, which is the default that rendering relies on.
    EXPECT_EQ(ScriptLocale().rawValue(), "en-GB");
    EXPECT_EQ(ScriptLocale(ScriptLocale::enUS).rawValue(), "en-US");
    EXPECT_EQ(ScriptLocale::fromRawValue("en-GB"), ScriptLocale::enGB);
    EXPECT_EQ(ScriptLocale::fromRawValue("en-US"), ScriptLocale::enUS);
    // The identifier must match exactly, including the case and the hyphen.
    for (const char* bad : {"en-us", "en_GB", "EN-GB", " en-GB", "en-GB ", "en", "enGB", ""})
        EXPECT_FALSE(ScriptLocale::fromRawValue(bad).has_value()) << "[" << bad << "]";

    // Plurals and inflected forms are listed one by one because the lookup takes whole words;
    // "colour" alone would not cover "colours".
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"colour", "color"},        {"colours", "colors"},     {"coloured", "colored"},     {"grey", "gray"},
        {"centre", "center"},       {"neighbour", "neighbor"}, {"neighbours", "neighbors"}, {"normalise", "normalize"},
        {"visualise", "visualize"}, {"analyse", "analyze"}};
    const auto& gbToUS = ScriptLocale::gbToUS();
    const auto& usToGB = ScriptLocale::usToGB();
    // Equal sizes together with the lookups below prove that the maps hold these pairs and no
    // others, in both directions.
    EXPECT_EQ(gbToUS.size(), pairs.size());
    EXPECT_EQ(usToGB.size(), pairs.size());
    for (const auto& [gb, us] : pairs) {
        // Asserted because at() throws when the key is absent, which would end the test with an
        // exception instead of naming the word.
        ASSERT_TRUE(gbToUS.count(gb)) << gb;
        EXPECT_EQ(gbToUS.at(gb), us);
        ASSERT_TRUE(usToGB.count(us)) << us;
        EXPECT_EQ(usToGB.at(us), gb);
    }
}

TEST(StatementModel, DeeplyNestedConjunctionRenders) {
    // Each level wraps the previous phrase, so a recursive walk would run out of stack.
    constexpr int depth = 100000;
    // The nesting grows on the right: each round puts "a" in front of all that was built before.
    // Copying the phrase into the new level is cheap because the payload is shared.
    ObjectPhrase phrase = ObjectPhrase::literal("x");
    for (int k = 0; k < depth; ++k) phrase = ObjectPhrase::conjunction({ObjectPhrase::literal("a"), phrase});
    const std::string text = phrase.text();
    // "a and " has 6 characters, so the text is 100000 times 6 plus 1 for the closing "x", or
    // 600001. The length alone shows that no level was lost.
    EXPECT_EQ(text.size(), depth * std::string("a and ").size() + 1);
    EXPECT_TRUE(text.starts_with("a and a and "));
    EXPECT_TRUE(text.ends_with("a and x"));
    // Renders the deep phrase through the full statement path as well, including the American
    // spelling pass, which finds nothing to change in this text.
    const std::string line = statement(Verb::select, phrase).render(ScriptLocale::enUS);
    EXPECT_EQ(line, "select " + text);
    // A separately built twin compares equal, and both are released, without a deep recursion.
    ObjectPhrase twin = ObjectPhrase::literal("x");
    for (int k = 0; k < depth; ++k) twin = ObjectPhrase::conjunction({ObjectPhrase::literal("a"), twin});
    EXPECT_TRUE(twin == phrase);
    // These two share the deep part and differ in the first part of the outermost level.
    EXPECT_FALSE(ObjectPhrase::conjunction({ObjectPhrase::literal("b"), phrase}) ==
                 ObjectPhrase::conjunction({ObjectPhrase::literal("a"), phrase}));
}

// ---- Frozen bindings and vague terms ----

TEST(StatementModel, BindingFromRaw) {
    // An absent subject and an empty one are told apart: "A/45-60" has none, while "= A/45-60" has
    // an empty one.
    struct Case {
        std::string raw;
        std::optional<std::string> subject;
        std::string resolution;
        std::optional<std::string> stamp;
    };
    // The stamp is taken from the last bracket pair that closes the text, then the rest is split
    // at the first "=". So "x = y [a] [b]" gives stamp "b", subject "x" and resolution "y [a]",
    // and "x = y = z" resolves to "y = z". An equals sign that belongs to a detail such as
    // "cutoff=4.5" must not produce a subject.
    const std::vector<Case> cases = {
        {"the pocket = A/45-60, B/12 [2026-01-05]", "the pocket", "A/45-60, B/12", "2026-01-05"},
        {"A/45-60", std::nullopt, "A/45-60", std::nullopt},
        {"= A/45-60", "", "A/45-60", std::nullopt},
        {"12 atoms \u00B7 cutoff=4.5", std::nullopt, "12 atoms \u00B7 cutoff=4.5", std::nullopt},
        {"mates = 12 atoms \u00B7 cutoff=4.5 [d]", "mates", "12 atoms \u00B7 cutoff=4.5", "d"},
        {"x = y [a] [b]", "x", "y [a]", "b"},
        {"x = y [a", "x", "y [a", std::nullopt},
        {"x = y = z", "x", "y = z", std::nullopt},
        {"x=y", "x", "y", std::nullopt},
        // The stamp is not trimmed and may be empty.
        {"x = y [ 2026 ]", "x", "y", " 2026 "},
        {"HEM []", std::nullopt, "HEM", ""},
        {"[2026]", std::nullopt, "", "2026"},
        {"a]b [c]", std::nullopt, "a]b", "c"},
        {"HEM ] [", std::nullopt, "HEM ] [", std::nullopt},
        // Without a stamp and an "=", the body is kept as it stands.
        {"  HEM  ", std::nullopt, "  HEM  ", std::nullopt},
        {"\tthe cofactor\u00A0=\u2003HEM\t[d]", "the cofactor", "HEM", "d"},
        {"  the cofactor = HEM  ", "the cofactor", "HEM", std::nullopt},
        // Horizontal white space only: line ends stay.
        {"x = y\n", "x", "y\n", std::nullopt},
        {"", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing blanks visible in a failure message, and they
        // matter in several rows.
        SCOPED_TRACE("[" + c.raw + "]");
        const FreezeBinding b = FreezeBinding::fromRaw(c.raw);
        EXPECT_EQ(b.subject, c.subject);
        EXPECT_EQ(b.resolution, c.resolution);
        EXPECT_EQ(b.stamp, c.stamp);
        // The text is kept as read, and rendering writes it back instead of building it from the
        // parts. Spacing the parser trims from the fields therefore survives a round trip.
        EXPECT_EQ(b.raw, c.raw);
        EXPECT_EQ(b.render(), "   -> " + c.raw);
    }
}

// A binding made from its parts has no raw text, so the line is composed from subject, resolution
// and stamp.
TEST(StatementModel, BindingBuiltInMemory) {
    struct Case {
        FreezeBinding binding;
        const char* expected;
    };
    // Absent parts leave out their punctuation, while empty ones keep it. Without a subject there
    // is no "=", but an empty subject and resolution still give " = " after the arrow, and an
    // empty stamp gives "[]".
    const std::vector<Case> cases = {
        {FreezeBinding("the cofactor", "HEM"), "   -> the cofactor = HEM"},
        {FreezeBinding(std::nullopt, "HEM"), "   -> HEM"},
        {FreezeBinding("the pocket", "A/45-60", "2026-01-05"), "   -> the pocket = A/45-60 [2026-01-05]"},
        {FreezeBinding(std::nullopt, "HEM", ""), "   -> HEM []"},
        {FreezeBinding("", "", std::nullopt), "   ->  = "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.binding.render(), c.expected);
        EXPECT_FALSE(c.binding.raw.has_value());
    }

    // A binding read from a script keeps its raw text, so it never equals one built in memory.
    const FreezeBinding read = FreezeBinding::fromRaw("the cofactor = HEM");
    const FreezeBinding built("the cofactor", "HEM");
    // Subject and resolution agree, so the inequality below can come from the raw text alone.
    EXPECT_EQ(read.subject, built.subject);
    EXPECT_EQ(read.resolution, built.resolution);
    EXPECT_FALSE(read == built);
    EXPECT_EQ(read, FreezeBinding::fromRaw("the cofactor = HEM"));
    // The two texts differ by one blank after "=", which trimming would remove from the
    // resolution; the raw text still keeps them apart.
    EXPECT_FALSE(read == FreezeBinding::fromRaw("the cofactor =  HEM"));
    // Texts are compared by canonical equivalence here as well: the Angstrom sign equals the
    // letter A with ring.
    EXPECT_EQ(FreezeBinding(std::nullopt, "\u212B"), FreezeBinding(std::nullopt, "\u00C5"));
    // An absent stamp is not treated as a match for a present one.
    EXPECT_FALSE(FreezeBinding("s", "r", "d") == FreezeBinding("s", "r"));
}

// Covers the fixed list of terms and the superlatives, which are recognised by different rules.
TEST(StatementModel, VagueTerms) {
    // The stored terms are in lower case, even "the dfg motif", so a phrase has to be folded to
    // lower case before it is looked up.
    const std::vector<std::string> terms = {"the binding site",       "the pocket",          "the interface",
                                            "the catalytic triad",    "the hinge",           "the oxyanion hole",
                                            "the hrd motif",          "the dfg motif",       "the active site",
                                            "the nucleophile elbow",  "the activation loop", "the gatekeeper",
                                            "the selectivity filter", "the membrane"};
    // The same size and the membership of each term together show that the set holds exactly this
    // list.
    EXPECT_EQ(VagueTerm::terms().size(), terms.size());
    for (const std::string& t : terms) {
        EXPECT_TRUE(VagueTerm::terms().count(t)) << t;
        EXPECT_TRUE(VagueTerm::isVague(t)) << t;
    }
    struct Case {
        const char* phrase;
        bool vague;
    };
    // Fixed terms must match as a whole, so "the pockets" and "pocket" are not vague. Superlatives
    // match by their beginning: "the topmost" and "the lasting" count because they start with "the
    // top" and "the last", while "the be" is too short for "the best". Horizontal white space at
    // the ends is ignored, but a line feed or a double blank inside is not.
    const std::vector<Case> cases = {
        {"  The Pocket  ", true},
        {"\tthe DFG motif\u00A0", true},
        {"the best 5 residues", true},
        {"the worst", true},
        {"The Top 3 atoms", true},
        {"the first residue", true},
        {"the last chain", true},
        {"the topmost", true},
        {"the lasting", true},
        {"the pockets", false},
        {"pocket", false},
        {"the  pocket", false},
        {"best 5 residues", false},
        {"a pocket", false},
        {"the ligand", false},
        {"the pocket\n", false},
        {"", false},
        {"the be", false},
    };
    for (const Case& c : cases) EXPECT_EQ(VagueTerm::isVague(c.phrase), c.vague) << "[" << c.phrase << "]";
}
