/*
 * Pins what Automaton::build returns: its states and word lists, the lines it accepts, the words
 * its placeholders match and its JSON form. The list sizes are literal numbers, so a change to the
 * vocabulary has to be made here as well. Text from json goes back through fromJSON, which must
 * give an equal automaton or throw AutomatonReadError.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QUIBGrammar/Automaton.hpp"

namespace quib {
namespace {

TEST(Automaton, TheBuiltAutomatonHasItsStatesAndLists) {
    const Automaton automaton = Automaton::build();
    EXPECT_EQ(automaton.version, "0.1");
    EXPECT_EQ(automaton.start, "start");
    std::vector<std::string> names;
    for (const auto& state : automaton.states) {
        names.push_back(state.name);
        // Only one state accepts, so a line passes only if its last word leaves the automaton in
        // afterEntity.
        EXPECT_EQ(state.accepting, state.name == "afterEntity") << state.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"start", "afterVerb", "afterArticle", "afterEntity", "afterNot",
                                               "afterFilterHead", "afterModifierHead", "afterMod"}));
    // By the order just checked, these are afterModifierHead and afterMod, which must offer the
    // same transitions.
    EXPECT_EQ(automaton.states[6].transitions, automaton.states[7].transitions);
    EXPECT_EQ(automaton.vocabulary.size(), 12u);
    EXPECT_EQ(automaton.vocabulary.at("verbs").size(), 31u);
    EXPECT_EQ(automaton.vocabulary.at("entities").size(), 157u);
    EXPECT_EQ(automaton.vocabulary.at("measureKinds").size(), 17u);
    const auto& properties = automaton.vocabulary.at("properties");
    EXPECT_EQ(properties.size(), 20u);
    EXPECT_NE(std::find(properties.begin(), properties.end(), "pLDDT"), properties.end());
    // The property is listed in its mixed-case spelling alone; the search compares letter case.
    EXPECT_EQ(std::find(properties.begin(), properties.end(), "plddt"), properties.end());
}

TEST(Automaton, AcceptsLinesAlongItsPaths) {
    const Automaton automaton = Automaton::build();
    // Case and runs of spaces do not matter, but a tab does not separate words. A doubled article
    // is refused after the verb and accepted after "in".
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"   ", false},
        {"show the protein", true},
        {"Show  The  Protein", true},
        {"colour the protein by b-factor", true},
        {"show", false},
        {"show the the", false},
        {"show the protein in the the chain", true},
        {"colour the protein as pale light blue", true},
        {"show the protein as cartoon", true},
        {"show\tthe protein", false},
    };
    for (const auto& [line, accepted] : cases) EXPECT_EQ(automaton.accepts(line), accepted) << line;
}

TEST(Automaton, PlaceholdersMatchTheirWords) {
    // A dimension needs the letter x, and the multiplication sign will not do, yet x alone is
    // enough, as are a lone percent or hash sign. A number may be inf, nan or hexadecimal, while a
    // measure needs its unit. Articles are no names in either case, and an unknown placeholder
    // matches nothing.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"<dimension>", "x", true},         {"<dimension>", "3x4", true},   {"<dimension>", "1024x768", true},
        {"<dimension>", "3\u00d74", false}, {"<dimension>", "34", false},   {"<percent>", "%", true},
        {"<percent>", "5%x", false},        {"<hex>", "#", true},           {"<hex>", "ff", false},
        {"<number>", "1e5", true},          {"<number>", "-2.5", true},     {"<number>", "inf", true},
        {"<number>", "nan", true},          {"<number>", "0x1p3", true},    {"<number>", "5a", false},
        {"<measure>", "90\u00b0", true},    {"<measure>", "5\u00c5", true}, {"<measure>", "5", false},
        {"<identifier>", "the", false},     {"<name>", "An", false},        {"<name>", "hem", true},
        {"<identifier>", "", false},        {"<other>", "x", false},
    };
    for (const auto& [placeholder, word, matched] : cases)
        EXPECT_EQ(Automaton::matchesPlaceholder(placeholder, word), matched) << placeholder << " " << word;
}

TEST(Automaton, JSONKeepsSortedKeysAndReadsBackEqual) {
    const Automaton built = Automaton::build();
    const std::string json = built.json();
    const std::size_t start = json.find("\"start\""), states = json.find("\"states\""),
                      version = json.find("\"version\""), vocabulary = json.find("\"vocabulary\"");
    EXPECT_LT(start, states);
    EXPECT_LT(states, version);
    EXPECT_LT(version, vocabulary);
    EXPECT_LT(json.find("\"accepting\""), json.find("\"name\""));
    EXPECT_LT(json.find("\"symbol\""), json.find("\"to\""));
    EXPECT_EQ(Automaton::fromJSON(json), built);

    // Every pass parses the intact text again, so exactly one key is missing at a time.
    for (const char* key : {"start", "states", "version", "vocabulary"}) {
        nlohmann::json document = nlohmann::json::parse(json);
        document.erase(key);
        EXPECT_THROW(Automaton::fromJSON(document.dump()), AutomatonReadError) << key;
    }
    nlohmann::json mistyped = nlohmann::json::parse(json);
    mistyped["states"][0]["accepting"] = "no";
    EXPECT_THROW(Automaton::fromJSON(mistyped.dump()), AutomatonReadError);
    mistyped = nlohmann::json::parse(json);
    // Checking must reach inside the nested objects: here one transition of the second state loses
    // its target.
    mistyped["states"][1]["transitions"][0].erase("to");
    EXPECT_THROW(Automaton::fromJSON(mistyped.dump()), AutomatonReadError);
    // Text that does not parse must raise the same error type as a wrong shape, not the JSON
    // library's own exception.
    EXPECT_THROW(Automaton::fromJSON("not json"), AutomatonReadError);
}

} // namespace
} // namespace quib
