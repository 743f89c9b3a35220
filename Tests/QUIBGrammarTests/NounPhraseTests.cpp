/*
 * Checks how the words naming a statement's object become an ObjectPhrase, first through its
 * rendered text and then through the fields and kinds behind that text. The small helpers parse a
 * phrase on its own, without a statement, while the tests on joining and its limit run whole
 * "select" lines because they are about refusals. Phrases that render alike may still be stored
 * differently, so a change to the grammar usually needs both the text table and the field checks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "LineResults.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

ObjectPhrase objectOf(const std::string& text) { return Parser::objectPhrase(Lexer::tokenise(text)); }

// Throws for a pronoun, a free name or a conjunction instead of dereferencing an empty result, so
// a phrase read as the wrong kind ends the test with its text in the message.
NounPhrase nounOf(const std::string& text) {
    ObjectPhrase o = objectOf(text);
    if (!o.nounPhrase()) throw std::runtime_error("not a noun phrase: " + text);
    return *o.nounPhrase();
}

// Builds a line whose phrases all carry a "named" filter, as the limit test needs: chain(2) is
// "select residues named R0 and residues named R1".
std::string chain(int phrases) {
    std::string line = "select";
    for (int k = 0; k < phrases; ++k) line += std::string(k ? " and" : "") + " residues named R" + std::to_string(k);
    return line;
}

} // namespace

TEST(NounPhrases, ObjectTexts) {
    struct Case {
        const char* phrase;
        const char* text;
    };
    // The last row covers overflow: 1e30 does not fit a signed 64-bit count and is held at the
    // largest value, 9223372036854775807, not refused or wrapped.
    const Case cases[] = {
        {"the protein", "the protein"},
        {"the top 5 residues", "the top 5 residues"},
        {"top residues", "the top residues"},
        {"3 residues", "3 residues"},
        {"3 ligands", "3 ligands"},
        {"buried polar residues", "buried polar residues"},
        {"not buried residues", "not buried residues"},
        {"surface residues", "exposed residues"},
        {"well supported by density residues", "well supported by density residues"},
        {"alpha carbons", "atoms named CA"},
        {"iron atoms", "atoms of element FE"},
        {"iron", "atoms of element FE"},
        {"og1 atoms", "atoms named OG1"},
        {"glycines", "residues named GLY"},
        {"his residues", "residues named HIS"},
        {"residue 45", "residue 45"},
        {"residues 10 to 20", "residues from 10 to 20"},
        {"residues 10, 12 or 14", "residues 10, 12 and 14"},
        {"chains A and B", "chains A and B"},
        {"chains A or B", "chains A or B"},
        {"chains A, B", "chains A or B"},
        {"chain A", "chain A"},
        {"solvent accessible residues", "solvent accessible residues"},
        {"the equivalent residues of 1abc", "the equivalent residues of 1abc"},
        {"the ligand and the water", "the ligand and the water"},
        {"foo and the water", "foo and the water"},
        {"those residues", "those residues"},
        {"all residues", "residues"},
        {"lig", "the ligand"},
        {"the nucleic acid", "the nucleic acid"},
        {"dna", "the nucleic acid"},
        {"the small molecules", "the small molecules"},
        {"1e30 residues", "9223372036854775807 residues"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(objectOf(c.phrase).text(), c.text) << c.phrase;
        } catch (const GrammarError& e) {
            ADD_FAILURE() << c.phrase << ": " << e.description();
        }
    }
}

TEST(NounPhrases, Fields) {
    NounPhrase protein = nounOf("the protein");
    EXPECT_EQ(protein.entity, Entity::protein);
    EXPECT_TRUE(protein.plural);
    EXPECT_TRUE(protein.definite);

    NounPhrase top = nounOf("the top 5 residues");
    // ASSERT stops the test here, because the next lines dereference the optional.
    ASSERT_TRUE(top.count.has_value());
    EXPECT_EQ(top.count->superlative, "the top");
    EXPECT_EQ(top.count->number, 5);

    NounPhrase single = nounOf("residue 45");
    EXPECT_EQ(single.entity, Entity::residues);
    EXPECT_FALSE(single.plural);
    ASSERT_EQ(single.postFilters.size(), 1u);
    EXPECT_EQ(single.postFilters[0].kind, Filter::Kind::range);
    // A single residue is stored as a range whose ends are equal, so 45 appears twice, although
    // the phrase still renders as "residue 45".
    EXPECT_EQ(single.postFilters[0].operands, (std::vector<std::string>{"45", "45"}));

    NounPhrase listed = nounOf("residues 10, 12 or 14");
    EXPECT_EQ(listed.list, (std::vector<std::string>{"10", "12", "14"}));
    // Residue numbers form a union even when typed with "or", and render with "and".
    EXPECT_TRUE(listed.listIsUnion);
    EXPECT_TRUE(listed.postFilters.empty());

    EXPECT_TRUE(nounOf("chains A and B").listIsUnion);
    EXPECT_FALSE(nounOf("chains A or B").listIsUnion);
    // For chains the joining word counts, and a comma alone is treated like "or": "chains A, B"
    // renders as "chains A or B". A single chain is a union.
    EXPECT_FALSE(nounOf("chains A, B").listIsUnion);
    EXPECT_TRUE(nounOf("chain A").listIsUnion);

    NounPhrase negated = nounOf("not buried residues");
    ASSERT_EQ(negated.adjectives.size(), 1u);
    EXPECT_TRUE(negated.adjectives[0].negated);
    EXPECT_EQ(negated.adjectives[0].canonical, "buried");

    // Not read as water: with no solvent rows left, the words are a free name.
    EXPECT_EQ(objectOf("solvent accessible residues").kind(), ObjectPhrase::Kind::literal);

    NounPhrase equivalent = nounOf("the equivalent residues of 1abc");
    EXPECT_EQ(equivalent.entity, Entity::residues);
    EXPECT_TRUE(equivalent.plural);
    EXPECT_TRUE(equivalent.definite);
    ASSERT_EQ(equivalent.postFilters.size(), 1u);
    EXPECT_EQ(equivalent.postFilters[0].kind, Filter::Kind::equivalent);
    EXPECT_EQ(equivalent.postFilters[0].operands, (std::vector<std::string>{"residues", "1abc"}));
}

TEST(NounPhrases, ObjectKinds) {
    ObjectPhrase both = objectOf("the ligand and the water");
    EXPECT_EQ(both.kind(), ObjectPhrase::Kind::conjunction);
    EXPECT_EQ(both.parts().size(), 2u);

    ObjectPhrase named = objectOf("foo and the water");
    // Must hold before the next line indexes parts(), which a phrase of another kind need not
    // fill.
    ASSERT_EQ(named.kind(), ObjectPhrase::Kind::conjunction);
    EXPECT_EQ(named.parts()[0].kind(), ObjectPhrase::Kind::literal);

    EXPECT_EQ(objectOf("those residues").kind(), ObjectPhrase::Kind::reference);
    EXPECT_EQ(objectOf("3 ligands").kind(), ObjectPhrase::Kind::literal);

    // A pronoun takes no conjunction: the rest is left to the caller.
    Parser p(Lexer::tokenise("it and the water"));
    ObjectPhrase it = p.parseObjectPhrase();
    EXPECT_EQ(it.kind(), ObjectPhrase::Kind::reference);
    EXPECT_EQ(it.payload(), "it");
    EXPECT_EQ(p.i, 1);

    // "all of the residues" keeps its determiner, which then names every atom.
    EXPECT_EQ(objectOf("all of the residues").text(), "atoms of the residues");
}

TEST(NounPhrases, NamesStopAtTargetsCommasAndTheEnd) {
    Parser target(Lexer::tokenise("1abc versus 2xyz"));
    // Set by hand because no verb was parsed. With it "versus" ends the name, so a second one can
    // follow as the target; without it, as in the next parser, the word is part of the name.
    target.verbTakesTarget = true;
    EXPECT_EQ(target.consumeName(), "1abc");

    Parser plain(Lexer::tokenise("1abc versus 2xyz"));
    EXPECT_EQ(plain.consumeName(), "1abc versus 2xyz");

    // A lone article is taken as a name and not refused as empty.
    Parser the(Lexer::tokenise("the"));
    EXPECT_EQ(the.consumeName(), "the");

    // A comma at the start counts as no name, and gives the same message as empty input even
    // though words follow it.
    for (const char* text : {"", ", x"}) {
        Parser p(Lexer::tokenise(text));
        try {
            p.consumeName();
            ADD_FAILURE() << "no name expected in \"" << text << "\"";
        } catch (const GrammarError& e) {
            EXPECT_EQ(e.description(), "Statement ended while expecting a name.");
        }
    }
}

TEST(NounPhrases, FiltersCannotBeJoined) {
    // The two lines differ only in the joining word: "or" after a filtered phrase is refused,
    // while "and" is accepted and rendered unchanged.
    EXPECT_EQ(errorOf("select residues within 5 \u00C5 of the ligand or the water"),
              "Nested boolean logic is not part of the grammar: \"or joining filters\".\n"
              "Filters intersect by juxtaposition; build complex logic as named steps.");
    EXPECT_EQ(errorOf("select residues within 5 \u00C5 of the ligand and the water"),
              "parsed as: select residues within 5 \u00C5 of the ligand and the water");
}

TEST(NounPhrases, ConjunctLimitIsEightNestedLookaheads) {
    // Nine phrases have eight joins and still pass; the tenth adds the ninth join and is refused.
    // rfind with position 0 matches only at the start, so this checks a prefix and not the whole
    // line.
    EXPECT_EQ(errorOf(chain(9)).rfind("parsed as: select residues named R0 and", 0), 0u) << errorOf(chain(9));
    EXPECT_EQ(errorOf(chain(10)),
              "More than 8 things joined by \"and\" in one statement. Residues of the same chain go in one phrase "
              "\u2014 `select residues 45 and 46 and 47 of chain A` \u2014 which has no such limit; or name the set "
              "once with `call \u2026 ` and use the name.");
    // Plain phrases carry no filters and chain without bound.
    std::string plain = "select the ligand";
    // Makes 201 phrases with 200 joins, far beyond eight, to show that the limit depends on
    // filters and not on length.
    for (int k = 0; k < 200; ++k) plain += " and the water";
    EXPECT_EQ(errorOf(plain).rfind("parsed as: select the ligand and the water", 0), 0u);
}
