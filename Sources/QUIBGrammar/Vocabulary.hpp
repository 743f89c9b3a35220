#pragma once

// The parser's word tables and the vocabulary the rest of the system sees.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QUIBGrammar/Statement.hpp"
#include "QUIBGrammar/StringTables.hpp"

namespace quib {

// The parser's own word tables. Every table is built once, on first use,
// under a thread-safe one-time initialisation, and is read-only afterwards.
struct Vocab {
    Vocab() = delete;

    struct VerbPhrase {
        std::string phrase;
        Verb verb;
    };
    struct EntityPhrase {
        std::string phrase;
        Entity entity;
    };

    // Constant tables, in table order.
    static const std::vector<VerbPhrase>& verbPhrases();      // 28
    static const std::vector<EntityPhrase>& entityPhrases();  // 157
    static const std::vector<std::string>& stylePhrases();    // 14
    static const std::vector<std::string>& hues();            // 12
    static const std::vector<std::string>& steps();           // 4
    static const std::vector<std::string>& neutrals();        // 3
    static const std::vector<std::string>& materials();       // 8
    static const std::vector<std::string>& comparators();     // 2
    static const std::vector<std::string>& axes();            // 3
    static const std::vector<std::string>& directions();      // 6
    static const std::vector<std::string>& journalPresets();  // 12
    static const std::vector<std::string>& measureKinds();    // 17
    static const std::vector<std::string>& properties();      // 20
    static const std::vector<std::string>& decorationHeads(); // 33
    static const std::vector<std::string>& filterHeads();     // 23
    // Sorted once, stably, by character count, longest first.
    static const std::vector<std::string>& multiWordFlags(); // 10

    // Sets.
    static const StringSet& flagFilters();           // 30
    static const StringSet& decorations();           // 25
    static const StringSet& colourableDecorations(); // 2
    static const StringSet& articledMeasureKinds();  // 6
    static const StringSet& pronouns();              // 5
    static const StringSet& selectionDeterminers();  // 3
    static const StringSet& selectionNouns();        // 2
    static const StringSet& articles();              // 3
    static const StringSet& formats();               // 7
    static const StringSet& targetSynonyms();        // 6
    static bool takesTarget(Verb verb);              // align, compare

    // Maps from a word to its replacement.
    static const StringMap& verbSynonyms();     // 68
    static const StringMap& entitySynonyms();   // 30
    static const StringMap& styleSynonyms();    // 44
    static const StringMap& hueSynonyms();      // 1
    static const StringMap& legacyColours();    // 79
    static const StringMap& propertyDisplay();  // 9
    static const StringMap& torsionDisplay();   // 4
    static const StringMap& units();            // 9
    static const StringMap& greekAtomWords();   // 12
    static const StringMap& residueNameWords(); // 62
    static const StringMap& elementWords();
    // The preposition replacements of a verb's modifiers; null when the verb has none.
    static const StringMap* prepositionSynonyms(Verb verb);

    // Fast questions over the entity-phrase table.
    static bool isEntityPhrase(std::string_view phrase);
    // The entity of the row whose phrase equals the text exactly, if any.
    static std::optional<Entity> entityOfPhrase(std::string_view phrase);
    static bool isHue(std::string_view word);
    static bool isNeutral(std::string_view word);
    static bool isStep(std::string_view word);
    static bool isMaterial(std::string_view word);
    static bool isDirection(std::string_view word);
    static bool isAxis(std::string_view word);
    static bool isComparator(std::string_view word);
    static bool isProperty(std::string_view word);
    static bool isStylePhrase(std::string_view phrase);
};

// The vocabulary's public face for the rest of the system.
struct GrammarVocabulary {
    GrammarVocabulary() = delete;

    static std::vector<std::string> verbs();    // distinct verb phrases, sorted
    static std::vector<std::string> entities(); // distinct entity phrases, sorted
    static const std::vector<std::string>& styles();
    static const std::vector<std::string>& hues();
    static const std::vector<std::string>& steps();
    static const std::vector<std::string>& neutrals();
    static const std::vector<std::string>& materials();
    static const std::vector<std::string>& comparators();
    static const std::vector<std::string>& journalPresets();
    static const std::vector<std::string>& measureKinds();
    static const std::vector<std::string>& measurables();
    static const StringSet& measurablesTakingArticle();
    static const std::vector<std::string>& decorationHeads();
    static const StringSet& decorations();
    static const std::vector<std::string>& filterHeads();
    static const std::vector<std::string>& filterKeywords();
    static std::vector<std::string> flags();
    static std::vector<std::string> pronouns();
    static std::vector<std::string> articles();
    static const StringMap& legacyColours();
    static std::vector<std::string> properties();

    static bool isPronoun(std::string_view word);
    // "the selection", "my selection", "selected" and the like: a phrase
    // that names whatever is selected now, in any letter case.
    static bool namesTheSelection(std::string_view phrase);
    static std::optional<Entity> entity(std::string_view named);
};

// The seventeen properties a structure can be coloured by.
struct ColourProperty {
    ColourProperty() = delete;

    static const std::vector<std::string>& names();
    static const StringMap& synonyms(); // 69 keys → canonical names
    static const std::vector<std::string>& byLength();
    static const std::vector<std::vector<std::string>>& spellingsByLength();
    static std::optional<std::string> canonical(std::string_view word);
};

} // namespace quib
