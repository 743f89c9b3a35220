/*
 * Pins down the word tables that turn typed words into verbs, entities, styles, colours and
 * properties, so that an edit to a table shows up as a failed expectation. The first tests work on
 * the raw tables: row counts, repeated rows, and whether a synonym leads to a word that another
 * table accepts. The later ones work on lookups over those tables, where the rules on letter case,
 * articles and white space differ from one function to the next. The tests share no state of their
 * own and need no particular order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

using namespace quib;

namespace {

// A std::set keeps one copy of equal strings, so the result falls below list.size() exactly when a
// row is repeated: {"a", "b", "a"} gives 2 against 3. Strings are compared byte by byte, which
// makes "Water" and "water" two different entries.
std::size_t distinctCount(const std::vector<std::string>& list) {
    return std::set<std::string>(list.begin(), list.end()).size();
}

// True for the colour phrases the language writes: a hue, a step and a hue, or "grey N%".
bool isColourPhrase(const std::string& phrase) {
    auto words = text::splitWords(phrase, " ");
    // One word passes only as a hue. With no words, or more than two, none of the patterns can
    // fit.
    if (words.size() == 1) return Vocab::isHue(words[0]);
    if (words.size() != 2) return false;
    if (Vocab::isStep(words[0]) && Vocab::isHue(words[1])) return true;
    // The size test holds the number to two digits: "70%" has three characters and passes, while
    // "5%" and "100%" are refused. It also stands before back(), which must not be called on an
    // empty view.
    std::string_view percent = words[1];
    return words[0] == "grey" && percent.size() == 3 && percent.back() == '%' &&
           std::all_of(percent.begin(), percent.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Maps and sets are filled from literal lists, where a repeated key would vanish silently;
// the counts catch that as well as a lost or extra row.
TEST(Vocabulary, TableSizes) {
    // Each size is taken while the array is built, so one loop can serve containers of different
    // types, and the name tells which table a failure belongs to.
    struct Case {
        const char* table;
        std::size_t size;
        std::size_t expected;
    };
    // A deliberate change to a table needs its number changed here too. Some rows hang together:
    // the 86 entries of spellingsByLength are the 17 names plus the 69 synonyms, and byLength has
    // the same 17 as names. The 28 verb phrases, 157 entity phrases and 30 flags are counted once
    // more in SortedPhraseLists.
    const Case cases[] = {
        {"verbPhrases", Vocab::verbPhrases().size(), 28},
        {"entityPhrases", Vocab::entityPhrases().size(), 157},
        {"stylePhrases", Vocab::stylePhrases().size(), 14},
        {"hues", Vocab::hues().size(), 12},
        {"steps", Vocab::steps().size(), 4},
        {"neutrals", Vocab::neutrals().size(), 3},
        {"materials", Vocab::materials().size(), 8},
        {"comparators", Vocab::comparators().size(), 2},
        {"axes", Vocab::axes().size(), 3},
        {"directions", Vocab::directions().size(), 6},
        {"journalPresets", Vocab::journalPresets().size(), 12},
        {"measureKinds", Vocab::measureKinds().size(), 17},
        {"properties", Vocab::properties().size(), 20},
        {"decorationHeads", Vocab::decorationHeads().size(), 33},
        {"filterHeads", Vocab::filterHeads().size(), 23},
        {"multiWordFlags", Vocab::multiWordFlags().size(), 10},
        {"flagFilters", Vocab::flagFilters().size(), 30},
        {"decorations", Vocab::decorations().size(), 25},
        {"colourableDecorations", Vocab::colourableDecorations().size(), 2},
        {"articledMeasureKinds", Vocab::articledMeasureKinds().size(), 6},
        {"pronouns", Vocab::pronouns().size(), 5},
        {"articles", Vocab::articles().size(), 3},
        {"formats", Vocab::formats().size(), 7},
        {"targetSynonyms", Vocab::targetSynonyms().size(), 6},
        {"verbSynonyms", Vocab::verbSynonyms().size(), 68},
        {"entitySynonyms", Vocab::entitySynonyms().size(), 30},
        {"styleSynonyms", Vocab::styleSynonyms().size(), 44},
        {"hueSynonyms", Vocab::hueSynonyms().size(), 1},
        {"legacyColours", Vocab::legacyColours().size(), 79},
        {"propertyDisplay", Vocab::propertyDisplay().size(), 9},
        {"torsionDisplay", Vocab::torsionDisplay().size(), 4},
        {"units", Vocab::units().size(), 9},
        {"greekAtomWords", Vocab::greekAtomWords().size(), 12},
        {"residueNameWords", Vocab::residueNameWords().size(), 62},
        {"elementWords", Vocab::elementWords().size(), 35},
        {"ColourProperty::names", ColourProperty::names().size(), 17},
        {"ColourProperty::synonyms", ColourProperty::synonyms().size(), 69},
        {"ColourProperty::byLength", ColourProperty::byLength().size(), 17},
        {"ColourProperty::spellingsByLength", ColourProperty::spellingsByLength().size(), 86},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every table whose size is
    // off.
    for (const auto& c : cases) EXPECT_EQ(c.size, c.expected) << c.table;
}

// A vector keeps both copies of a repeated row, so a row typed twice in place of another would
// leave the counts in TableSizes intact. Comparing the distinct count with the size catches that.
TEST(Vocabulary, ListsHaveNoRepeatedRows) {
    // The map is keyed by the name used in failure messages, so a new list needs a name of its
    // own; a second entry under the same name would be dropped and never checked.
    const std::map<std::string, std::vector<std::string>> lists{
        {"stylePhrases", Vocab::stylePhrases()},
        {"hues", Vocab::hues()},
        {"materials", Vocab::materials()},
        {"directions", Vocab::directions()},
        {"journalPresets", Vocab::journalPresets()},
        {"measureKinds", Vocab::measureKinds()},
        {"properties", Vocab::properties()},
        {"decorationHeads", Vocab::decorationHeads()},
        {"filterHeads", Vocab::filterHeads()},
        {"multiWordFlags", Vocab::multiWordFlags()},
        {"colourPropertyNames", ColourProperty::names()},
    };
    for (const auto& [name, list] : lists) EXPECT_EQ(distinctCount(list), list.size()) << name;

    // Spellings are lists of words rather than strings, so distinctCount does not fit. A set of
    // vectors does the same job, comparing word by word.
    std::set<std::vector<std::string>> spellings(ColourProperty::spellingsByLength().begin(),
                                                 ColourProperty::spellingsByLength().end());
    EXPECT_EQ(spellings.size(), ColourProperty::spellingsByLength().size());
}

// Groups the rows by verb and then walks all verb numbers, so a verb without a phrase is found as
// well as one with too many. With 24 verbs of one phrase and two of two phrases, the 28 rows come
// out as 24 + 4.
TEST(Vocabulary, VerbPhrasesCoverEveryVerbOnce) {
    // Phrases are appended in table order, and the exact comparisons at the end of the test depend
    // on it: "look at" has to come before "look along".
    std::map<int, std::vector<std::string>> phrasesOf;
    for (const auto& row : Vocab::verbPhrases()) phrasesOf[static_cast<int>(row.verb)].push_back(row.phrase);
    // Relies on the verb values running from 0 to caseCount - 1 without gaps. For a verb with no
    // row, operator[] creates an empty list, so the size reads 0 and the expectation fails instead
    // of the lookup.
    for (int v = 0; v < Verb::caseCount; ++v) {
        const Verb verb(static_cast<Verb::Value>(v));
        // These two verbs are the exceptions with two phrases each. A second phrase for another
        // verb has to be added to this condition.
        const std::size_t expected = (verb == Verb::call || verb == Verb::lookAt) ? 2 : 1;
        EXPECT_EQ(phrasesOf[v].size(), expected) << "verb " << v;
    }
    using Phrases = std::vector<std::string>;
    EXPECT_EQ(phrasesOf[Verb::call], (Phrases{"call that", "call those"}));
    EXPECT_EQ(phrasesOf[Verb::lookAt], (Phrases{"look at", "look along"}));
    EXPECT_EQ(phrasesOf[Verb::export_], (Phrases{"export"}));
    EXPECT_EQ(phrasesOf[Verb::reResolve], (Phrases{"re-resolve"}));
}

TEST(Vocabulary, EntityPhrasesCoverEveryEntity) {
    // Several phrases can name one entity, so only distinct values are counted. An entity without
    // any phrase leaves the set smaller than caseCount.
    std::set<int> seen;
    for (const auto& row : Vocab::entityPhrases()) seen.insert(static_cast<int>(row.entity));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(Entity::caseCount));

    // A sample of less obvious rows: phrases with and without an article, a non-ASCII letter, and
    // technical spellings with digits, hyphens or an underscore. "ball and stick" counts as an
    // entity phrase here, although GrammarVocabulary::entity refuses it in EntityByName.
    const std::pair<const char*, Entity::Value> cases[] = {
        {"ball and stick", Entity::atoms},
        {"the sidechain atoms", Entity::sidechains},
        {"hetatm", Entity::heteroatoms},
        {"β strands", Entity::sheets},
        {"the active-site", Entity::pocket},
        {"ss bonds", Entity::disulfides},
        {"the amino terminus", Entity::nTerminus},
        {"c-terminus", Entity::cTerminus},
        {"2mfo-dfc", Entity::map},
        {"fo-fc", Entity::differenceMap},
        {"the cell", Entity::unitCell},
        {"bg_color", Entity::background},
    };
    for (const auto& [phrase, entity] : cases) {
        EXPECT_TRUE(Vocab::isEntityPhrase(phrase)) << phrase;
        EXPECT_EQ(Vocab::entityOfPhrase(phrase), Entity(entity)) << phrase;
    }
    // The raw table matches the exact phrase only. A capital letter, a missing article or a space
    // in place of the hyphen of "c-terminus" is enough to miss, and a miss gives an empty
    // optional. GrammarVocabulary::entity is the forgiving lookup: it finds "ligand" and "the
    // water".
    for (const char* phrase : {"The protein", "protein", "c terminus", "the water", ""}) {
        EXPECT_FALSE(Vocab::isEntityPhrase(phrase)) << phrase;
        EXPECT_FALSE(Vocab::entityOfPhrase(phrase).has_value()) << phrase;
    }
}

// Checks that a replacement does not lead to a dead end: whatever a synonym is rewritten to must
// be accepted by the table that is consulted for that kind of word. A new synonym whose target is
// misspelt fails here with both words printed.
TEST(Vocabulary, SynonymsLeadToWordsTheLanguageKnows) {
    for (const auto& [word, phrase] : Vocab::entitySynonyms())
        EXPECT_TRUE(Vocab::isEntityPhrase(phrase)) << word << " -> " << phrase;
    for (const auto& [word, phrase] : Vocab::styleSynonyms())
        EXPECT_TRUE(Vocab::isStylePhrase(phrase)) << word << " -> " << phrase;
    for (const auto& [word, hue] : Vocab::hueSynonyms()) EXPECT_TRUE(Vocab::isHue(hue)) << word;
    for (const auto& [word, colour] : Vocab::legacyColours())
        EXPECT_TRUE(isColourPhrase(colour)) << word << " -> " << colour;

    // "call" stands alone here, while the phrase table only has "call that" and "call those".
    std::set<std::string> verbTargets{"select nothing", "look at everything", "call"};
    for (const auto& row : Vocab::verbPhrases()) verbTargets.insert(row.phrase);
    for (const auto& [word, phrase] : Vocab::verbSynonyms())
        EXPECT_TRUE(verbTargets.count(phrase)) << word << " -> " << phrase;

    // The target must match a name exactly, capitals included, so a synonym leading to "b-factor"
    // instead of "B-factor" would fail.
    const auto& names = ColourProperty::names();
    for (const auto& [word, name] : ColourProperty::synonyms())
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << word << " -> " << name;
}

TEST(Vocabulary, ReplacementSpotValues) {
    // Holds a reference to the table, so the rows that name the same map do not each copy it.
    struct Case {
        const StringMap& map;
        const char* key;
        const char* value;
    };
    // Picks rows from each replacement table, mostly plurals, spelling variants and old command
    // names. The targets show the form each table yields: residue and element words give
    // upper-case codes, units give a symbol, and colours give a phrase that isColourPhrase
    // accepts.
    const Case cases[] = {
        {Vocab::verbSynonyms(), "deselect", "select nothing"},
        {Vocab::verbSynonyms(), "reset", "look at everything"},
        {Vocab::verbSynonyms(), "zoom", "look at"},
        {Vocab::verbSynonyms(), "matrix_reset", "unalign"},
        {Vocab::verbSynonyms(), "png", "export"},
        {Vocab::verbSynonyms(), "reresolve", "re-resolve"},
        {Vocab::entitySynonyms(), "hoh", "water"},
        {Vocab::entitySynonyms(), "nucleic acid", "the nucleic acid"},
        {Vocab::entitySynonyms(), "crystal contacts", "the symmetry mates"},
        {Vocab::styleSynonyms(), "b&s", "ball and stick"},
        {Vocab::styleSynonyms(), "solvent accessible surface", "surface"},
        {Vocab::styleSynonyms(), "c alpha trace", "trace"},
        {Vocab::hueSynonyms(), "purple", "violet"},
        {Vocab::legacyColours(), "deepsalmon", "deep pink"},
        {Vocab::legacyColours(), "tv_orange", "orange"},
        {Vocab::legacyColours(), "sienna", "deep orange"},
        {Vocab::legacyColours(), "gray70", "grey 70%"},
        {Vocab::legacyColours(), "grey20", "grey 20%"},
        {Vocab::propertyDisplay(), "iptm", "ipTM"},
        {Vocab::torsionDisplay(), "chi3", "chi 3"},
        {Vocab::units(), "a", "Å"},
        {Vocab::units(), "å", "Å"},
        {Vocab::units(), "angstroms", "Å"},
        {Vocab::units(), "°", "°"},
        {Vocab::units(), "deg", "°"},
        {Vocab::greekAtomWords(), "alpha carbons", "CA"},
        {Vocab::greekAtomWords(), "zeta carbon", "CZ"},
        {Vocab::residueNameWords(), "ala", "ALA"},
        {Vocab::residueNameWords(), "alanine", "ALA"},
        {Vocab::residueNameWords(), "alanines", "ALA"},
        {Vocab::residueNameWords(), "aspartic", "ASP"},
        {Vocab::residueNameWords(), "aspartates", "ASP"},
        {Vocab::residueNameWords(), "glutamic", "GLU"},
        {Vocab::residueNameWords(), "phenylalanines", "PHE"},
        {Vocab::elementWords(), "phosphorous", "P"},
        {Vocab::elementWords(), "chlorides", "CL"},
        {Vocab::elementWords(), "sulphurs", "S"},
        {Vocab::elementWords(), "selenium", "SE"},
        {Vocab::elementWords(), "iodide", "I"},
        {ColourProperty::synonyms(), "thermal factor", "B-factor"},
        {ColourProperty::synonyms(), "q", "occupancy"},
        {ColourProperty::synonyms(), "locres", "local resolution"},
    };
    for (const auto& c : cases) {
        // lookup gives a pointer to the value, or null when the key is absent. The assertion ends
        // the test there, before a null pointer could be dereferenced, so the rows after a missing
        // key are not tried.
        const std::string* value = lookup(c.map, c.key);
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
    // "Å" must be U+00C5, not the angstrom sign U+212B.
    EXPECT_EQ(*lookup(Vocab::units(), "ang"), "\xC3\x85");
    // Keys are lower case; codes are not keys.
    EXPECT_EQ(lookup(Vocab::residueNameWords(), "ALA"), nullptr);
    EXPECT_EQ(lookup(Vocab::elementWords(), "C"), nullptr);
}

// Fixes the whole order, not just the lengths, which run 29, 25, 25, 22, 20, 18, 18, 18, 17, 17.
// The order matters because some phrases contain others: a matcher that tries "well supported by
// density" or "a biological interface" too early can miss the "not" or the "at" in front.
TEST(Vocabulary, MultiWordFlagsLongestFirst) {
    const std::vector<std::string> expected{
        "not well supported by density",
        "well supported by density",
        "at a biological interface",
        "a biological interface",
        "at a crystal contact",
        "positively charged",
        "negatively charged",
        "sulphur-containing",
        "a crystal contact",
        "sulfur-containing",
    };
    EXPECT_EQ(Vocab::multiWordFlags(), expected);
}

// Ties two answers together for every verb: whether it takes a target, and whether it has a map of
// prepositions to replace. A verb with a target always has a map, while label and colour have one
// without taking a target.
TEST(Vocabulary, PrepositionsAndTargets) {
    for (int v = 0; v < Verb::caseCount; ++v) {
        const Verb verb(static_cast<Verb::Value>(v));
        const bool target = verb == Verb::align || verb == Verb::compare;
        EXPECT_EQ(Vocab::takesTarget(verb), target) << "verb " << v;
        const bool hasPrepositions = target || verb == Verb::label || verb == Verb::colour;
        // A null pointer, not an empty map, stands for a verb without replacements, so callers
        // have to test the pointer before using it.
        EXPECT_EQ(Vocab::prepositionSynonyms(verb) != nullptr, hasPrepositions) << "verb " << v;
    }
    for (Verb verb : {Verb::align, Verb::compare}) {
        const StringMap* map = Vocab::prepositionSynonyms(verb);
        ASSERT_NE(map, nullptr);
        // Equal sizes together with the loop below show that the map holds the target synonyms and
        // nothing else, provided that list has no repeats. Each of the six words is replaced by
        // "to".
        EXPECT_EQ(map->size(), Vocab::targetSynonyms().size());
        for (const auto& word : Vocab::targetSynonyms()) EXPECT_EQ(*lookup(*map, word), "to") << word;
    }
    // The replacement depends on the verb: "to" is the wanted word after align and compare, but
    // after colour it is itself replaced by "in". One map shared by all verbs could not express
    // that.
    EXPECT_EQ(*Vocab::prepositionSynonyms(Verb::label), (StringMap{{"by", "with"}}));
    EXPECT_EQ(*Vocab::prepositionSynonyms(Verb::colour), (StringMap{{"to", "in"}}));
}

TEST(Vocabulary, WordPredicatesAnswerTheirOwnTable) {
    // Pairs a predicate with the list it should answer for. std::function lets the functions sit
    // in one array and be called alike.
    struct Case {
        const char* name;
        std::function<bool(std::string_view)> predicate;
        const std::vector<std::string>& members;
        const char* outsider;
    };
    // The outsiders are near misses rather than random words. "purple" is a synonym for the hue
    // "violet" but not a hue, and "B-factor" is the spelling shown to users while isProperty knows
    // the table's own spelling. The predicates do not resolve synonyms or display spellings.
    const Case cases[] = {
        {"isHue", Vocab::isHue, Vocab::hues(), "purple"},
        {"isNeutral", Vocab::isNeutral, Vocab::neutrals(), "gray"},
        {"isStep", Vocab::isStep, Vocab::steps(), "bright"},
        {"isMaterial", Vocab::isMaterial, Vocab::materials(), "shiny"},
        {"isDirection", Vocab::isDirection, Vocab::directions(), "up"},
        {"isAxis", Vocab::isAxis, Vocab::axes(), "w"},
        {"isComparator", Vocab::isComparator, Vocab::comparators(), "over"},
        {"isProperty", Vocab::isProperty, Vocab::properties(), "B-factor"},
        {"isStylePhrase", Vocab::isStylePhrase, Vocab::stylePhrases(), "stick"},
    };
    for (const auto& c : cases) {
        for (const auto& word : c.members) EXPECT_TRUE(c.predicate(word)) << c.name << " " << word;
        EXPECT_FALSE(c.predicate(c.outsider)) << c.name << " " << c.outsider;
        // The empty string is tried on every predicate, since an absent word must not count as a
        // member of any table.
        EXPECT_FALSE(c.predicate("")) << c.name;
    }
}

// These lists are sorted, unlike the tables behind the multi-word flags or the styles, whose own
// order is meaningful. The sizes repeat those of TableSizes, so no phrase is lost on the way from
// table to list.
TEST(GrammarVocabulary, SortedPhraseLists) {
    const auto verbs = GrammarVocabulary::verbs();
    EXPECT_EQ(verbs.size(), 28u);
    EXPECT_TRUE(std::is_sorted(verbs.begin(), verbs.end()));
    EXPECT_EQ(distinctCount(verbs), verbs.size());

    const auto entities = GrammarVocabulary::entities();
    // ASSERT rather than EXPECT, because the fixed indexes 155 and 156 below would read past the
    // end of a shorter list.
    ASSERT_EQ(entities.size(), 157u);
    EXPECT_TRUE(std::is_sorted(entities.begin(), entities.end()));
    EXPECT_EQ(distinctCount(entities), entities.size());
    // std::string orders by unsigned byte value. "β" begins with the byte CE in UTF-8, above all
    // ASCII characters, so these two phrases come last and not beside the words with "b".
    EXPECT_EQ(entities[155], "β sheets");
    EXPECT_EQ(entities[156], "β strands");

    const auto flags = GrammarVocabulary::flags();
    EXPECT_EQ(flags.size(), 30u);
    EXPECT_TRUE(std::is_sorted(flags.begin(), flags.end()));

    EXPECT_EQ(GrammarVocabulary::pronouns(), (std::vector<std::string>{"it", "that", "them", "these", "those"}));
    EXPECT_EQ(GrammarVocabulary::articles(), (std::vector<std::string>{"a", "an", "the"}));
}

// One display spelling per property row, in table order. "B-factor" stands twice because two rows
// share that spelling, and the list is not reduced to distinct entries. Nine of the 20 entries are
// written with capitals, as many as propertyDisplay has rows.
TEST(GrammarVocabulary, PropertiesUseDisplaySpellings) {
    const std::vector<std::string> expected{
        "B-factor",
        "B-factor",
        "occupancy",
        "pLDDT",
        "PAE",
        "ipTM",
        "pTM",
        "conservation",
        "charge",
        "electrostatics",
        "RMSF",
        "RMSD",
        "chain",
        "element",
        "secondary structure",
        "depth",
        "RSCC",
        "local resolution",
        "flexibility",
        "hydrophobicity",
    };
    EXPECT_EQ(GrammarVocabulary::properties(), expected);
}

// The planner and the chat hand this list on in this order.
TEST(GrammarVocabulary, StylesListTheMultiWordPhraseFirst) {
    const std::vector<std::string> expected{
        "ball and stick", "lines", "sticks", "spheres", "dots", "cartoon", "ribbon",
        "tube",           "worm",  "trace",  "surface", "mesh", "volume",  "slice",
    };
    EXPECT_EQ(GrammarVocabulary::styles(), expected);
}

// Compares addresses, not contents: both names must return a reference to the same object. An
// accessor that returned an equal copy would fail, and with it the guarantee that the two views
// cannot drift apart.
TEST(GrammarVocabulary, SharedTablesAreTheParserTables) {
    EXPECT_EQ(&GrammarVocabulary::styles(), &Vocab::stylePhrases());
    EXPECT_EQ(&GrammarVocabulary::measurables(), &Vocab::measureKinds());
    EXPECT_EQ(&GrammarVocabulary::filterKeywords(), &Vocab::filterHeads());
    EXPECT_EQ(&GrammarVocabulary::measurablesTakingArticle(), &Vocab::articledMeasureKinds());
    EXPECT_EQ(&GrammarVocabulary::legacyColours(), &Vocab::legacyColours());
    // The article decides the wording of a statement: "measure the distance" but "measure hydrogen
    // bonds".
    EXPECT_TRUE(contains(GrammarVocabulary::measurablesTakingArticle(), "distance"));
    EXPECT_FALSE(contains(GrammarVocabulary::measurablesTakingArticle(), "hydrogen bonds"));
}

// Letter case is ignored but white space is not: "THEM" is a pronoun and " it" is not, so callers
// have to trim the word first.
TEST(GrammarVocabulary, IsPronoun) {
    for (const char* word : {"it", "that", "them", "those", "these", "Those", "THEM", "It"})
        EXPECT_TRUE(GrammarVocabulary::isPronoun(word)) << word;
    for (const char* word : {"this", "they", "the", "its", " it", ""})
        EXPECT_FALSE(GrammarVocabulary::isPronoun(word)) << word;
}

// The phrase as a whole has to name the selection. Case, outer white space and doubled spaces are
// ignored, but one word too many, a plural or the article "a" is enough to refuse it. So
// "selected" passes while "the selected residues" does not.
TEST(GrammarVocabulary, NamesTheSelection) {
    for (const char* phrase : {"the selection", "selection", "my selection", "this selection", "The Selection",
                               "the  selected", "selected", "\tMY SELECTION "})
        EXPECT_TRUE(GrammarVocabulary::namesTheSelection(phrase)) << phrase;
    for (const char* phrase : {"the selections", "a selection", "the selection and the ligand", "the selected residues",
                               "residues within 5 of the selection", "it", "the", ""})
        EXPECT_FALSE(GrammarVocabulary::namesTheSelection(phrase)) << phrase;
}

// Looks a name up leniently: white space around it and letter case are ignored, and the article
// may be present or absent. Synonyms work too, as in "the everything", which gives the atoms.
TEST(GrammarVocabulary, EntityByName) {
    const std::pair<const char*, Entity::Value> found[] = {
        {"The Protein ", Entity::protein}, {"  THE LIGAND", Entity::ligand}, {"ligand", Entity::ligand},
        {"dna", Entity::nucleicAcid},      {"the water", Entity::water},     {"the cell", Entity::unitCell},
        {"hetatm", Entity::heteroatoms},   {"\tatoms\t", Entity::atoms},     {"the everything", Entity::atoms},
        {"interface", Entity::interface},  {"the session", Entity::session}, {"β Sheets", Entity::sheets},
    };
    for (const auto& [name, entity] : found) EXPECT_EQ(GrammarVocabulary::entity(name), Entity(entity)) << name;

    // "ball and stick" is in the entity table, but as a name it is refused in any case and with or
    // without the article. An article alone or blank text names nothing.
    for (const char* name : {"ball and stick", "the ball and stick", "Ball And Stick", "", "   ", "the", "teapot"})
        EXPECT_FALSE(GrammarVocabulary::entity(name).has_value()) << '"' << name << '"';
}

// Resolves names and synonyms alike to the one display spelling, ignoring letter case: "plddt"
// gives "pLDDT" and "n-to-c" gives "rainbow".
TEST(ColourProperty, Canonical) {
    const std::pair<const char*, const char*> found[] = {
        {"B-FACTOR", "B-factor"},
        {"plddt", "pLDDT"},
        {"Chain", "chain"},
        {"chemistry", "chemistry"},
        {"motif", "motif"},
        {"b factors", "B-factor"},
        {"n-to-c", "rainbow"},
        {"kyte-doolittle", "hydrophobicity"},
        {"Secondary Structures", "secondary structure"},
        {"PFAM Domains", "domain"},
    };
    for (const auto& [word, name] : found) EXPECT_EQ(ColourProperty::canonical(word), name) << word;

    // Unlike the entity lookup, this one does not touch white space. A trailing, leading or
    // doubled space makes a known word unknown, so the caller has to pass words joined by single
    // spaces.
    for (const char* word : {"colour", "bfactor ", " chain", "", "b  factor"})
        EXPECT_FALSE(ColourProperty::canonical(word).has_value()) << '"' << word << '"';
}

TEST(ColourProperty, LengthOrders) {
    const std::vector<std::string> byLength{
        "secondary structure",
        "local resolution",
        "chain",
        "element",
        "B-factor",
        "occupancy",
        "charge",
        "rainbow",
        "hydrophobicity",
        "pLDDT",
        "RMSF",
        "PAE",
        "conservation",
        "electrostatics",
        "chemistry",
        "motif",
        "domain",
    };
    // Length means the number of words, not of letters: the two names of two words come first, and
    // "chain" still stands before the longer "element". The exact comparison also fixes the order
    // among names of equal length.
    EXPECT_EQ(ColourProperty::byLength(), byLength);

    // Most words first, every spelling in lower case and resolvable to a property.
    const auto& spellings = ColourProperty::spellingsByLength();
    // The comparison is strict, so spellings with the same number of words may stand in any order
    // among themselves.
    EXPECT_TRUE(std::is_sorted(spellings.begin(), spellings.end(),
                               [](const auto& a, const auto& b) { return a.size() > b.size(); }));
    // front() and back() are undefined on an empty vector, so the test must stop here if there are
    // no spellings.
    ASSERT_FALSE(spellings.empty());
    EXPECT_EQ(spellings.front().size(), 3u);
    EXPECT_EQ(spellings.back().size(), 1u);
    // Joining with single spaces gives the form that canonical accepts. The lower-case check
    // matters to code that compares these words with lowered input: a spelling with a capital
    // would never match.
    for (const auto& words : spellings) {
        const std::string joined = text::join(words, " ");
        EXPECT_EQ(joined, text::lowercased(joined));
        EXPECT_TRUE(ColourProperty::canonical(joined).has_value()) << joined;
    }
}
