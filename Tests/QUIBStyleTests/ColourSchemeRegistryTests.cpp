#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"
#include "QUIBStyle/Colour/Ramp.hpp"
#include "QUIBStyle/Colour/Schemes/Registry.hpp"
#include "QUIBStyle/Script/MenuCatalogue.hpp"

using namespace quib;

// A scheme is one provider file plus its line in SchemeList.hpp. These hold the
// registry to the statement language, so a provider left out of the list, or a
// colour-by word the grammar gains without a provider, fails here.
TEST(ColourSchemeRegistry, ProvidersAreExactlyTheGrammarsColourProperties) {
    const auto& names = ColourProperty::names();
    std::multiset<std::string> registered;
    for (const ColourSchemeProvider* scheme : ColourSchemeRegistry::providers())
        registered.insert(std::string(scheme->name()));
    EXPECT_EQ(registered, std::multiset<std::string>(names.begin(), names.end()));

    // Every spelling the grammar reads as a property reaches the provider of its canonical name.
    for (const auto& words : ColourProperty::spellingsByLength()) {
        const std::string spelling = text::join(words, " ");
        SCOPED_TRACE(spelling);
        const auto canonical = ColourProperty::canonical(spelling);
        ASSERT_TRUE(canonical.has_value());
        const ColourSchemeProvider* scheme = ColourSchemeRegistry::find(text::lowercased(*canonical));
        ASSERT_NE(scheme, nullptr);
        EXPECT_EQ(scheme->name(), *canonical);
    }
}

TEST(ColourSchemeRegistry, EveryWordFindsOneProviderThatAgreesWithTheGrammar) {
    std::map<std::string, std::string> claimed;
    for (const ColourSchemeProvider* scheme : ColourSchemeRegistry::providers()) {
        std::vector<std::string> keys{text::lowercased(scheme->name())};
        for (std::string_view alias : scheme->aliases()) keys.emplace_back(alias);
        for (const std::string& key : keys) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(claimed.emplace(key, std::string(scheme->name())).second) << "also claimed by " << claimed[key];
            EXPECT_EQ(ColourSchemeRegistry::find(key), scheme);
            // An alias the grammar read as another property would colour by the wrong one.
            EXPECT_EQ(ColourProperty::canonical(key), std::optional<std::string>(scheme->name()));
        }
        // A property that cannot be drawn must say why, not call its own word unknown.
        if (!scheme->drawable()) {
            EXPECT_TRUE(scheme->missingReason().has_value()) << scheme->name();
        }
    }
    EXPECT_EQ(ColourSchemeRegistry::find("spectrum"), nullptr);
    EXPECT_EQ(
        ColourScheme::supported(),
        (std::vector<std::string>{"chain", "element", "b-factor", "occupancy", "rmsf", "charge", "plddt",
                                  "hydrophobicity", "secondary structure", "rainbow", "chemistry", "motif", "domain"}));
}

// Each scheme says its own ramp; these are the ramps the words named when one
// table in the ramp catalogue held them all.
TEST(ColourSchemeRegistry, EachWordNamesTheRampItAlwaysHas) {
    const std::vector<std::pair<std::string, std::optional<Ramp>>> cases{
        {"pLDDT", Ramps::pLDDT()},
        {"PAE", Ramps::PAE()},
        {"b-factor", Ramps::bFactor()},
        {"bfactor", Ramps::bFactor()},
        {"conservation", Ramps::conservation()},
        {"charge", Ramps::charge(1)},
        {"electrostatics", Ramps::charge(1)},
        {"RMSF", Ramps::rmsf()},
        {"flexibility", Ramps::rmsf()},
        {"occupancy", Ramps::occupancy()},
        {"chain", Ramps::categorical()},
        {"secondary structure", Ramps::categorical()},
        {"rainbow", Ramps::rainbow()},
        {"Spectrum", Ramps::rainbow()},
        {"element", std::nullopt},
        {"hydrophobicity", std::nullopt},
        {"chemistry", std::nullopt},
        {"motif", std::nullopt},
        {"domain", std::nullopt},
        {"local resolution", std::nullopt},
    };
    for (const auto& [word, ramp] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(Ramps::defaultFor(word), ramp);
    }
}

// A ramp alias reaches the ramp only: a colour-by gets its words from the
// grammar's canonical names, so the alias must not be a scheme word, nor one
// the grammar reads as a different property.
TEST(ColourSchemeRegistry, RampAliasesNameOnlyTheirOwnSchemesRamp) {
    std::set<std::string> seen;
    for (const ColourSchemeProvider* scheme : ColourSchemeRegistry::providers())
        for (std::string_view alias : scheme->rampAliases()) {
            const std::string word(alias);
            SCOPED_TRACE(word);
            EXPECT_TRUE(seen.insert(word).second);
            EXPECT_EQ(ColourSchemeRegistry::find(word), nullptr);
            EXPECT_EQ(ColourSchemeRegistry::findRamp(word), scheme);
            const auto canonical = ColourProperty::canonical(word);
            EXPECT_TRUE(!canonical || *canonical == scheme->name()) << canonical.value_or("");
        }
    EXPECT_FALSE(seen.empty());
}

// The menus offer a hand-picked few schemes in their own order; each must be one the figure can draw.
TEST(ColourSchemeRegistry, EverySchemeTheMenusOfferCanBeDrawn) {
    std::vector<std::string> offered;
    for (const MenuTree& tree : MenuCatalogue::trees())
        for (const MenuEntry& entry : tree.entries)
            for (const MenuCommand& command : entry.commands())
                if (const auto by = command.sentence.find(" by ");
                    command.sentence.starts_with("colour ") && by != std::string::npos)
                    offered.push_back(command.sentence.substr(by + 4));
    for (const std::string& ramp : MenuCatalogue::ramps()) offered.push_back(ramp.substr(ramp.find(' ') + 1));
    ASSERT_GE(offered.size(), 16u);
    for (const std::string& word : offered) EXPECT_TRUE(ColourScheme::canDraw(word)) << word;
}
