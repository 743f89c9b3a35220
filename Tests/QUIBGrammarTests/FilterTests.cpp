/*
 * Checks how the parser reads filters in a noun phrase: the canonical text they render to, the
 * fields of the resulting Filter, the words that end a phrase and the wording of refusals. The
 * earlier tests mostly pass whole statements through the parser. The later ones drive a Parser
 * directly over tokens and check where its cursor ends up. That position matters because a word
 * that begins no filter must be left for the modifier parser. Looking ahead must therefore not
 * move the cursor, and a failed attempt must put it back.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QUIBGrammar/Parser.hpp"
#include "LineResults.hpp"

using namespace quib;
using namespace quib::testing;

namespace {

// The word is quoted as it was typed, so "Or" stays capitalised in the message. The text has two
// lines, and both are compared.
std::string nested(const std::string& word) {
    return "Nested boolean logic is not part of the grammar: \"" + word +
           " joining filters\".\nFilters intersect by juxtaposition; build complex logic as named steps.";
}

// The result refers into the statement, so the caller has to keep that statement in a named
// variable; calling this on a temporary would leave the reference dangling.
const NounPhrase& subjectOf(const Statement& s) {
    // Throwing is the way out here because googletest's ASSERT macros work only in functions that
    // return void. The throw fails the running test before an absent object is dereferenced.
    if (!s.object || !s.object->nounPhrase()) throw std::runtime_error("no noun-phrase object");
    return *s.object->nounPhrase();
}

} // namespace

TEST(Filters, CanonicalText) {
    // Here line is the statement as typed and canonical the text it must render to. Where the two
    // are equal, the case says that the canonical form is stable.
    struct Case {
        std::string line, canonical;
    };
    // Several spellings share one canonical form. "near", "near to" and "close to" all become
    // within 5, "coordinated by" and "coordinating" become within 2.8, and "in contact with" and
    // "contacting" become "touching". A distance typed without a unit gains one, "more than 10 of"
    // turns to "from", and a range from 10 to 10 shrinks to the single residue 10. Element symbols
    // are put in capitals, whereas structure names keep their case: "apo" gains an article, but
    // "Apo" is taken as a name.
    const Case cases[] = {
        // Flags, single and multi-word, negated and not.
        {"select atoms not buried", "select atoms not buried"},
        {"select atoms not well supported by density", "select atoms not well supported by density"},
        {"select residues well supported by density", "select residues well supported by density"},
        {"select residues at a crystal contact", "select residues at a crystal contact"},
        {"select residues mutated", "select residues mutated"},
        {"select residues mutated from 1abc", "select residues mutated from 1abc"},
        // Without an entity.
        {"select atoms without water", "select atoms without water"},
        {"select atoms without ligand", "select atoms without the ligand"},
        {"select atoms without the ligand", "select atoms without the ligand"},
        // Distances; a described target keeps its own filters, a plain one is a name.
        {"select residues within 5 " + A + " of the ligand", "select residues within 5 " + A + " of the ligand"},
        {"select residues within 5 " + A + " of acidic residues",
         "select residues within 5 " + A + " of acidic residues"},
        {"select residues within 5 " + A + " of atoms of element Zn",
         "select residues within 5 " + A + " of atoms of element ZN"},
        {"select residues within 5 " + A + " of atoms of 1abc", "select residues within 5 " + A + " of atoms of 1abc"},
        {"select atoms within 4.5 of the ligand", "select atoms within 4.5 " + A + " of the ligand"},
        {"select atoms within 4 " + A, "select atoms within 4 " + A},
        {"select residues more than 10 " + A + " of the ligand",
         "select residues more than 10 " + A + " from the ligand"},
        {"select atoms near the haem", "select atoms within 5 " + A + " of the haem"},
        {"select atoms near to the haem", "select atoms within 5 " + A + " of the haem"},
        {"select atoms close to the ligand", "select atoms within 5 " + A + " of the ligand"},
        {"select atoms coordinated by the haem", "select atoms within 2.8 " + A + " of the haem"},
        {"select atoms coordinating metals", "select atoms within 2.8 " + A + " of metals"},
        // Contact.
        {"select chains in contact with chain B", "select chains touching chain B"},
        {"select residues contacting the ligand", "select residues touching the ligand"},
        {"select residues touching acidic residues", "select residues touching acidic residues"},
        // Ranges, properties, motion.
        {"select residues from 10 to 20", "select residues from 10 to 20"},
        {"select residues from 10 to 10", "select residues 10"},
        {"select residues with pLDDT below 70", "select residues with pLDDT below 70"},
        {"select residues that moved", "select residues that moved"},
        {"select residues that moved more than 2 " + A + " from 1abc",
         "select residues that moved more than 2 " + A + " from 1abc"},
        {"select residues that moved from 1abc", "select residues that moved from 1abc"},
        // Structures, elements, names.
        {"select atoms of element Fe", "select atoms of element FE"},
        {"select residues of apo", "select residues of the apo"},
        {"select residues of 1ABC", "select residues of 1ABC"},
        {"select residues of Apo", "select residues of Apo"},
        {"select residues of the", "select residues of the"},
        {"select residues named histidine", "select residues named HIS"},
        {"select residues named HEM", "select residues named HEM"},
        {"select residues present in 1abc", "select residues present in 1abc"},
        {"select residues missing from 1abc", "select residues missing from 1abc"},
        {"select residues in chain A", "select residues in chain A"},
        {"select atoms at frame 12", "select atoms at frame 12"},
        {"show residues when ligand is bound as sticks", "show residues when ligand is bound as sticks"},
        // Several filters in a row, and "and" that begins the next noun phrase.
        {"select residues buried within 5 " + A + " of the ligand",
         "select residues buried within 5 " + A + " of the ligand"},
        {"select residues within 5 " + A + " of the ligand and the water",
         "select residues within 5 " + A + " of the ligand and the water"},
        {"select residues within 5 " + A + " of acidic residues and waters within 3 " + A + " of the ligand",
         "select residues within 5 " + A + " of acidic residues and water within 3 " + A + " of the ligand"},
        // Modifiers that begin like filters are left to the modifier parser.
        {"colour residues in red", "colour residues in red"},
    };
    // Expecting and not asserting lets the remaining lines run after one has failed.
    for (const Case& c : cases) EXPECT_TRUE(holdsInBothLocales(c.line, c.canonical));
}

TEST(Filters, Fields) {
    using Kind = Filter::Kind;
    struct Case {
        std::string line;
        Kind kind;
        // Negation is held only here: for "not buried" the kind is flag and the canonical text is
        // plain "buried". "without" is a kind of its own and does not set this.
        bool negated;
        std::string canonical;
        // The pieces of the filter in reading order and already in canonical spelling, so
        // "histidine" appears as HIS. A distance keeps its unit in the same string, and the target
        // follows it. With a property the name, the comparison and the value are three separate
        // entries.
        std::vector<std::string> operands;
        // True where the target is described, as in "acidic residues" or "residues named HEM", and
        // so has a phrase of its own. A plain target such as "the ligand" exists only as text
        // among the operands.
        bool hasTarget;
    };
    // A missing part can change the kind or only shorten the operands. "within 4" without a target
    // is withinRadius and not within, whereas "that moved" stays thatMoved with or without its
    // distance and reference, and simply has no operands when both are left out.
    const Case cases[] = {
        {"select atoms not buried", Kind::flag, true, "buried", {"buried"}, false},
        {"select atoms not well supported by density",
         Kind::flag,
         true,
         "well supported by density",
         {"well supported by density"},
         false},
        {"select residues at a crystal contact",
         Kind::flag,
         false,
         "at a crystal contact",
         {"at a crystal contact"},
         false},
        {"select residues mutated from 1abc", Kind::mutatedFrom, false, "mutated from 1abc", {"1abc"}, false},
        {"select atoms without ligand", Kind::without, false, "without the ligand", {"the ligand"}, false},
        {"select residues within 5 " + A + " of the ligand",
         Kind::within,
         false,
         "within 5 " + A + " of the ligand",
         {"5 " + A, "the ligand"},
         false},
        {"select residues within 5 " + A + " of acidic residues",
         Kind::within,
         false,
         "within 5 " + A + " of acidic residues",
         {"5 " + A, "acidic residues"},
         true},
        {"select atoms not within 5 " + A + " of the ligand",
         Kind::within,
         true,
         "within 5 " + A + " of the ligand",
         {"5 " + A, "the ligand"},
         false},
        {"select atoms within 4 " + A, Kind::withinRadius, false, "within 4 " + A, {"4 " + A}, false},
        {"select residues more than 10 " + A + " of the ligand",
         Kind::beyond,
         false,
         "more than 10 " + A + " from the ligand",
         {"10 " + A, "the ligand"},
         false},
        {"select chains in contact with chain B", Kind::touching, false, "touching chain B", {"chain B"}, false},
        {"select residues touching residues named HEM",
         Kind::touching,
         false,
         "touching residues named HEM",
         {"residues named HEM"},
         true},
        {"select residues from 10 to 20", Kind::range, false, "from 10 to 20", {"10", "20"}, false},
        {"select residues with pLDDT below 70",
         Kind::withProperty,
         false,
         "with pLDDT below 70",
         {"pLDDT", "below", "70"},
         false},
        {"select residues that moved", Kind::thatMoved, false, "that moved", {}, false},
        {"select residues that moved more than 2 " + A + " from 1abc",
         Kind::thatMoved,
         false,
         "that moved more than 2 " + A + " from 1abc",
         {"2 " + A, "1abc"},
         false},
        {"select atoms of element Fe", Kind::ofElement, false, "of element FE", {"FE"}, false},
        {"select residues of apo", Kind::ofStructure, false, "of the apo", {"the apo"}, false},
        {"select residues named histidine", Kind::named, false, "named HIS", {"HIS"}, false},
        {"select residues not present in 1abc", Kind::presentIn, true, "present in 1abc", {"1abc"}, false},
        {"select residues in chain A", Kind::inScope, false, "in chain A", {"chain A"}, false},
        {"select atoms at frame 12", Kind::atMember, false, "at frame 12", {"frame", "12"}, false},
        {"select residues when ligand is bound", Kind::when, false, "when ligand is bound", {"ligand is bound"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both references taken below point into this statement, so it has to outlive them.
        Statement s = Canon::parse(c.line);
        const NounPhrase& np = subjectOf(s);
        // Calling back on an empty vector is undefined, so a phrase without filters has to end the
        // test here.
        ASSERT_FALSE(np.postFilters.empty());
        const Filter& f = np.postFilters.back();
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.negated, c.negated);
        EXPECT_EQ(f.canonical, c.canonical);
        EXPECT_EQ(f.operands, c.operands);
        EXPECT_EQ(f.targetPhrase.has_value(), c.hasTarget);
    }
}

TEST(Filters, DescribedTargetKeepsItsPhrase) {
    // The two "of" words do different work: the first introduces the target of the distance, the
    // second begins the element filter that belongs to that target.
    Statement s = Canon::parse("select residues within 5 " + A + " of atoms of element Zn as sticks");
    const Filter& f = subjectOf(s).postFilters.at(0);
    ASSERT_TRUE(f.targetPhrase.has_value());
    EXPECT_EQ(f.targetPhrase->entity, Entity::atoms);
    ASSERT_EQ(f.targetPhrase->postFilters.size(), 1u);
    EXPECT_EQ(f.targetPhrase->postFilters[0].kind, Filter::Kind::ofElement);
    EXPECT_EQ(f.targetPhrase->postFilters[0].operands, std::vector<std::string>{"ZN"});
    // The element filter must sit on the target alone. Repeated on the outer phrase, it would
    // narrow the selected residues as well.
    EXPECT_EQ(subjectOf(s).postFilters.size(), 1u);
    ASSERT_EQ(s.modifiers.size(), 1u);
    // The target phrase has to stop before "as", or the modifier would never reach the statement.
    EXPECT_EQ(s.modifiers[0].canonical, "as sticks");
}

TEST(Filters, WordsThatEndTheNounPhrase) {
    // These begin modifiers, or nothing, so the phrase ends at its entity word.
    const char* phrases[] = {
        "residues in red",
        "residues in cartoon",
        "atoms without shadows",
        "residues with outlines",
        "residues with B-factor over 50",
        "residues from the left",
        "atoms at 300 dpi",
        "residues as sticks",
    };
    for (const char* phrase : phrases) {
        SCOPED_TRACE(phrase);
        Parser p(Lexer::tokenise(phrase));
        // Only the noun phrase is parsed, so the words after it may stay unread without causing a
        // refusal.
        std::optional<NounPhrase> np = p.parseNounPhrase();
        ASSERT_TRUE(np.has_value());
        EXPECT_TRUE(np->postFilters.empty());
        // One token is used up, the entity word. Checking the filters alone would miss a parser
        // that reads "in" or "with", finds no filter and does not step back.
        EXPECT_EQ(p.i, 1);
    }
}

TEST(Filters, Refusals) {
    struct Case {
        std::string line, message;
    };
    // A refusal names the word that stopped the parse, or says that the text ended; "end" and "end
    // of statement" come from different checks, and each is pinned as it is. "when" will not take
    // "as" as the start of a condition, because that word begins a modifier. The last three cases
    // show that "and" and "or" between filters get an explanation of their own and not the usual
    // "Expected" sentence.
    const Case cases[] = {
        {"select atoms not without water",
         "Expected a filter after \"not\" \u2014 \"without\" is already a negation, found \"without\"."},
        {"select atoms not close water", "Expected \"close to\", found \"water\"."},
        {"select atoms not close", "Expected \"close to\", found \"end\"."},
        {"select residues from ten to 20", "Expected a residue number, found \"ten\"."},
        {"select residues from 10 to", "Expected a residue number, found \"end\"."},
        {"select residues not with pLDDT of 70", "Expected above or below, found \"of\"."},
        {"select residues with pLDDT below high", "Expected a value, found \"high\"."},
        {"select residues with pLDDT below", "Expected a value, found \"end\"."},
        {"select atoms not the ligand", "Expected a filter, found \"the\"."},
        {"select atoms at frame", "Expected a member index, found \"end\"."},
        {"select atoms at frame last", "Expected a member index, found \"last\"."},
        {"select residues when as sticks", "Expected a condition after \"when\", found \"as\"."},
        {"select residues when", "Expected a condition after \"when\", found \"end\"."},
        {"select residues present", "Expected \"in\", found \"end of statement\"."},
        {"select residues that rotated", "Expected \"moved\", found \"rotated\"."},
        {"select residues more 5 " + A + " from the ligand", "Expected \"than\", found \"5\"."},
        {"select residues buried and exposed", nested("and")},
        {"select residues buried or exposed", nested("or")},
        {"select residues named HEM Or the water", nested("Or")},
    };
    // Whole messages are compared, so rewording a refusal means changing it here too.
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.line), c.message) << c.line;
}

TEST(Filters, NotThatNegatesNothingIsNotDropped) {
    // "in cartoon" is a modifier, so the "not" before it negates nothing;
    // dropping it silently would turn the request around.
    Parser p(Lexer::tokenise("not in cartoon"));
    // No filter is returned and "not" is still unread, which leaves it to the caller to deal with
    // the word.
    EXPECT_TRUE(p.parseFilters().empty());
    EXPECT_EQ(p.i, 0);
    // Since "not" was left in place, the statement parser meets a word it has no use for and
    // refuses the line.
    EXPECT_EQ(errorOf("show residues not in cartoon"), "Expected end of statement, found \"not\".");
}

TEST(Filters, WithoutNeedsAnEntity) {
    struct Case {
        const char* tokens;
        const char* message;
    };
    // filterHead finds no filter in "without shadows", so a statement treats those words as a
    // modifier. Calling parseOneFilter directly reaches the check it makes for itself. The two
    // messages differ because in the first case the tokens run out, and in the second a word is
    // there but is no entity.
    const Case cases[] = {
        {"without", "Statement ended while expecting an entity after \"without\"."},
        {"without shadows", "Expected an entity, found \"shadows\"."},
    };
    for (const Case& c : cases) {
        Parser p(Lexer::tokenise(c.tokens));
        try {
            p.parseOneFilter(false);
            // Reached only when nothing was thrown; without it, a filter that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << c.tokens;
        } catch (const GrammarError& e) {
            EXPECT_EQ(e.description(), c.message);
        }
    }
}

TEST(Filters, DescribedTargetRestoresCursorAndFlag) {
    struct Case {
        std::string tokens;
        std::ptrdiff_t start;
        // Absent means that describedTarget must refuse these tokens with an error.
        std::optional<std::string> text;
        // Where the cursor must stand afterwards: behind the phrase on success, back at the start
        // after a refusal.
        std::ptrdiff_t end;
    };
    // Positions count tokens from zero. In "of residues named HEM and atoms" the phrase covers
    // tokens 1 to 3, so the cursor stops at 4, on "and". In "of buried residues within 3" it stops
    // at 3, because the distance that follows is not taken into the target.
    const Case cases[] = {
        {"of residues named HEM and atoms", 1, "residues named HEM", 4},
        {"of atoms of element Fe as sticks", 1, "atoms of element FE", 5},
        {"of buried residues within 3 " + A, 1, "buried residues", 3},
        // Plain phrases, and an "of" that names a structure, do not describe a target.
        {"of the ligand as sticks", 1, std::nullopt, 1},
        {"of atoms of 1abc", 1, std::nullopt, 1},
        {"of residues named", 1, std::nullopt, 1},
        {"of", 1, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        Parser p(Lexer::tokenise(c.tokens));
        // Starting at 1 skips the "of". In the last case that is already past the only token.
        p.i = c.start;
        try {
            auto [phrase, text] = p.describedTarget();
            // If a phrase comes back where a refusal was expected, this ends the test and shows
            // the text that was accepted.
            ASSERT_TRUE(c.text.has_value()) << "described as " << text;
            EXPECT_EQ(text, *c.text);
        } catch (const GrammarError& e) {
            EXPECT_FALSE(c.text.has_value()) << e.description();
            // The message must name the token at the start, not the one where the attempt broke
            // down. Asking atEnd first keeps the lookup inside the token list when "of" stands
            // alone.
            std::string found = p.atEnd() ? "end" : p.t[size_t(c.start)].raw;
            EXPECT_EQ(e.description(), "Expected a described target, found \"" + found + "\".");
        }
        // This and the next check sit after the try block, so they hold for success and refusal
        // alike.
        EXPECT_EQ(p.i, c.end);
        // A flag left set would carry over into whatever the same parser reads next.
        EXPECT_FALSE(p.stopAtFiltersStorage);
    }
}

TEST(FilterHead, LooksAheadWithoutMoving) {
    struct Case {
        std::string tokens;
        // Absent means that no filter begins at this word. Otherwise it is the word or words that
        // open the filter, mostly the first word alone, while "in contact with" comes back whole.
        std::optional<std::string> head;
    };
    // Words such as "in", "with", "at", "from" and "without" open both filters and modifiers, so
    // the words after them decide: "in chain A" is a filter and "in red" is not, "from the ligand"
    // is one and "from the left" is not. "not" counts only when a filter follows it. Some heads
    // stand without a continuation, like "contacting" and "equivalent", while "close" and "well"
    // need the rest of their phrase, and "at a crystal" is one word short.
    const Case cases[] = {
        {"", std::nullopt},
        {"not", std::nullopt},
        {"not buried", "not"},
        {"not within 5", "not"},
        {"not well supported by density", "not"},
        {"not red", std::nullopt},
        {"buried", "buried"},
        {"mutated from 1abc", "mutated"},
        {"present in 1abc", "present"},
        {"missing from 1abc", "missing"},
        {"in", std::nullopt},
        {"in red", std::nullopt},
        {"in deep blue", std::nullopt},
        {"in chain A", "in"},
        {"in 1abc", "in"},
        {"in contact with chain B", "in contact with"},
        {"contacting", "contacting"},
        {"with pLDDT below 70", "with"},
        {"with outlines", std::nullopt},
        {"with B-factor over 50", std::nullopt},
        {"at", std::nullopt},
        {"at frame 3", "at"},
        {"at 300 dpi", std::nullopt},
        {"at a crystal contact", "at"},
        {"at a crystal", std::nullopt},
        {"a biological interface", "a"},
        {"well supported by density", "well"},
        {"well", std::nullopt},
        {"without water", "without"},
        {"without lig", "without"},
        // How the filter renders, so it reads back as the filter.
        {"without the ligand", "without"},
        {"without shadows", std::nullopt},
        {"the equivalent residue of 45", "the"},
        {"the ligand", std::nullopt},
        {"equivalent", "equivalent"},
        {"from 10 to 20", "from"},
        {"from left", std::nullopt},
        {"from the left", std::nullopt},
        {"from the ligand", "from"},
        {"of 1abc", "of"},
        {"near the haem", "near"},
        {"coordinated by zinc", "coordinated"},
        {"close to the ligand", "close"},
        {"close", std::nullopt},
        {"ligand", std::nullopt},
        {"as sticks", std::nullopt},
    };
    for (const Case& c : cases) {
        Parser p(Lexer::tokenise(c.tokens));
        EXPECT_EQ(p.filterHead(), c.head) << c.tokens;
        // The caller goes on to parse from this same word, so looking ahead must not use it up.
        EXPECT_EQ(p.i, 0) << c.tokens;
    }
}

TEST(FilterHead, MultiWordFlagsLongestFirstAndNeverPastTheEnd) {
    // The offset counts tokens from the parser's position. Here 0 is "residues", where no flag
    // begins, and 1 is "not", where the longest match takes the negated flag whole. From 2 the
    // same words without "not" are a flag too.
    Parser p(Lexer::tokenise("residues not well supported by density"));
    EXPECT_EQ(p.multiWordFlagHere(0), std::nullopt);
    EXPECT_EQ(p.multiWordFlagHere(1), "not well supported by density");
    EXPECT_EQ(p.multiWordFlagHere(2), "well supported by density");
    // One flag can be the tail of another: "a crystal contact" is found from offset 1, but from 0
    // the longer phrase must win.
    Parser q(Lexer::tokenise("at a crystal contact"));
    EXPECT_EQ(q.multiWordFlagHere(0), "at a crystal contact");
    EXPECT_EQ(q.multiWordFlagHere(1), "a crystal contact");
    // The negated flag has five words and only four are present, so the comparison must stop at
    // the last token and report no match. Offset 9 begins beyond all of them.
    Parser r(Lexer::tokenise("not well supported by"));
    for (std::ptrdiff_t offset : {0, 1, 9}) EXPECT_EQ(r.multiWordFlagHere(offset), std::nullopt) << offset;
}
