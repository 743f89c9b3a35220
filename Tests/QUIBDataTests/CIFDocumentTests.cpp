/*
 * Checks the CIF reader from the bottom up: single values and their number conversions, the
 * tokenizer's splitting of raw bytes, then whole documents with their blocks, categories and
 * loops. Most tests run a table of small inputs beside the exact expected result, with the input
 * as the trace so that a failing row can be found. The refusal test compares the thrown error, its
 * line and its message. The last test parses whole mmCIF files from the fixtures directory and
 * checks their atom tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/CIFTokenizer.hpp"

using namespace quib;

namespace {

CIFValue text(std::string s) { return CIFValue::makeText(std::move(s)); }

// Throws when the block or the category is absent, so a test stops with a message instead of
// dereferencing null. The reference points into doc, so doc must be a named object that outlives
// it, not a temporary.
const CIFCategory& category(const CIFDocument& doc, std::string_view name, std::size_t block = 0) {
    const CIFCategory* c = doc.blocks.at(block)[name];
    if (!c) throw std::runtime_error("no category " + std::string(name));
    return *c;
}

// Binary mode keeps carriage returns and every other byte as stored. A file that can't be opened
// gives an empty string rather than an error, so the caller has to check for that.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

namespace quib {
// GoogleTest finds this printer by argument-dependent lookup, which is why it sits in the token's
// own namespace and not in the unnamed one above.
void PrintTo(const CIFToken& t, std::ostream* out) {
    *out << int(t.kind) << ":" << t.text << (t.named ? "(named)" : "") << ":"
         << (t.value.string()   ? std::string(*t.value.string())
             : t.value.isNull() ? "<null>"
                                : "");
}
} // namespace quib

TEST(CIFDocument, ValuesAndTheirNumbers) {
    // An empty optional means the conversion must refuse the text, not that it goes unchecked.
    struct Case {
        CIFValue value;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
    };
    // A number must fill the whole text: a space on either side, or a bracketed suffix as in
    // 1.5(2), gives nothing. Integers take a sign but no point or exponent, so 5.0 and 1e3 are
    // real only. One past the largest 64-bit integer has no integer value but still reads as a
    // double.
    const std::vector<Case> cases = {
        {text("+5"), 5, 5.0},
        {text("-12"), -12, -12.0},
        {text("5.0"), std::nullopt, 5.0},
        {text(" 5"), std::nullopt, std::nullopt},
        {text("5 "), std::nullopt, std::nullopt},
        {text("1e3"), std::nullopt, 1000.0},
        {text("1.5(2)"), std::nullopt, std::nullopt},
        {text("9223372036854775807"), INT64_MAX, 9223372036854775807.0},
        {text("9223372036854775808"), std::nullopt, 9223372036854775808.0},
        {text("+-5"), std::nullopt, std::nullopt},
        {text("0x1p3"), std::nullopt, 8.0},
        {text("-inf"), std::nullopt, -INFINITY},
        {text(""), std::nullopt, std::nullopt},
        {CIFValue::inapplicable(), std::nullopt, std::nullopt},
        {CIFValue::unknown(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value.string().value_or("<null>")));
        EXPECT_EQ(c.value.intValue(), c.integer);
        EXPECT_EQ(c.value.doubleValue(), c.real);
        // Only presence is compared here, because a float and a double round the same decimal text
        // differently.
        EXPECT_EQ(c.value.floatValue().has_value(), c.real.has_value());
    }
    // A 32-bit read rounds once from the decimal text, not through a double.
    EXPECT_EQ(text("1.00000005960464477539062500001").floatValue(), 1.00000011920928955078125f);
    EXPECT_EQ(text("0.1").floatValue(), 0.1f);
    // Overflow gives infinity, not an empty result: 1e40 lies beyond the float range but is an
    // ordinary double.
    EXPECT_EQ(text("1e40").floatValue(), INFINITY);

    EXPECT_EQ(CIFValue::inapplicable().string(), std::nullopt);
    EXPECT_TRUE(CIFValue::unknown().isNull());
    // A dot held as text stays distinct from the null, which is how a quoted dot in a file differs
    // from a bare one.
    EXPECT_NE(text("."), CIFValue::inapplicable());
    EXPECT_NE(CIFValue::inapplicable(), CIFValue::unknown());
}

TEST(CIFDocument, ValueStorageKeepsTextsOfAnyLength) {
    // Short texts live inside the value and long ones on the heap; copies,
    // moves and assignments between the two must keep every byte.
    std::vector<CIFValue> values;
    // The length also picks the letter, so 40 gives 'o' and 1000 gives 'm', and most mix-ups
    // between entries show in the content as well as in the size.
    for (std::size_t n : {0, 1, 3, 4, 7, 8, 13, 14, 15, 16, 40, 1000})
        values.push_back(text(std::string(n, char('a' + n % 26))));
    std::vector<CIFValue> copies = values;
    // Moving the vector hands over its buffer without moving the elements; the move of a single
    // value is exercised by taken below.
    std::vector<CIFValue> moved = std::move(copies);
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(moved[k], values[k]);
        CIFValue assigned = CIFValue::unknown();
        // Fills the target with a text of another length first, so that the next assignment has
        // something to replace. At k = 6 a 1000-character text gives way to 13 characters; at k =
        // 11 a 7-character text gives way to 1000.
        assigned = moved[(k + 5) % moved.size()];
        assigned = moved[k];
        EXPECT_EQ(assigned.string(), values[k].string());
        CIFValue taken = std::move(assigned);
        EXPECT_EQ(taken, values[k]);
    }
    CIFValue self = text(std::string(30, 'z'));
    CIFValue& alias = self;
    // An assignment that released the old text before copying the new one would lose it here,
    // since both are the same object.
    self = alias;
    EXPECT_EQ(self.string(), std::string(30, 'z'));
    // The explicit length carries the zero byte into the string; a value that stopped at the
    // terminator would report 1.
    EXPECT_EQ(text(std::string("a\0b", 3)).string()->size(), 3u);
}

// A quote closes only before white space or the end of input, so 'a'b' reads as a'b. A semicolon
// opens a field only at the start of a line, so ;z after a space is a word. A field drops the line
// feed right after the opening semicolon and the one before the closing semicolon, but keeps
// carriage returns.
TEST(CIFDocument, TokenizerWordsQuotesAndFields) {
    struct Case {
        std::string input;
        std::vector<CIFToken> tokens;
    };
    auto tag = [](std::string t) { return CIFToken{CIFToken::Kind::tag, std::move(t), false, {}}; };
    auto value = [](CIFValue v) { return CIFToken{CIFToken::Kind::value, "", false, std::move(v)}; };
    auto word = [&](std::string t) { return value(text(std::move(t))); };
    auto block = [](std::string name) { return CIFToken{CIFToken::Kind::dataBlock, std::move(name), false, {}}; };
    auto save = [](std::string name) {
        // Read before the move in the next statement, which may leave name empty. A bare save_ is
        // the unnamed token that closes a frame.
        bool named = !name.empty();
        return CIFToken{CIFToken::Kind::saveFrame, std::move(name), named, {}};
    };
    const CIFToken loop{CIFToken::Kind::loop, "", false, {}};
    // Keywords match in any letter case, while STOP_ and global_ come out as plain words. Bytes
    // that aren't valid UTF-8 become U+FFFD, written EF BF BD: a sequence cut short after two
    // bytes gives one, an encoded surrogate gives three.
    const std::vector<Case> cases = {
        {"'it's' \"O5'\" 'O5''", {word("it's"), word("O5'"), word("O5'")}},
        {". '.' ? \"?\"", {value(CIFValue::inapplicable()), word("."), value(CIFValue::unknown()), word("?")}},
        {"LOOP_ Loop_ data_X DATA_Ab save_ save_frame STOP_ global_",
         {loop, loop, block("X"), block("Ab"), save(""), save("frame"), word("STOP_"), word("global_")}},
        {"a#b # comment\n#whole line\n_c", {word("a#b"), tag("_c")}},
        {"data_\n_x.y 1", {block(""), tag("_x.y"), word("1")}},
        {";\nline one\nline two\n;", {word("line one\nline two")}},
        {";\r\nA\r\n;", {word("\r\nA\r")}},
        {";abc\n;tail", {word("abc"), word("tail")}},
        {"x;y ;z", {word("x;y"), word(";z")}},
        {";\n;", {word("")}},
        {"'a'b' 'c'", {word("a'b"), word("c")}},
        {"'a\"b'", {word("a\"b")}},
        {"bad\xff\xfeword 'caf\xc3\xa9'", {word("bad\xEF\xBF\xBD\xEF\xBF\xBDword"), word("caf\xc3\xa9")}},
        {"\xe2\x82 \xed\xa0\x80 \xf0\x9f\x98\x80",
         {word("\xEF\xBF\xBD"), word("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), word("\xf0\x9f\x98\x80")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CIFTokenizer tokens(c.input);
        std::vector<CIFToken> got;
        while (auto t = tokens.next()) got.push_back(*t);
        EXPECT_EQ(got, c.tokens);
    }
}

TEST(CIFDocument, TokenizerCountsLineFeedsOnly) {
    // Words long enough to cross the scanner's 16-byte blocks, line feeds in
    // runs of white space, quotes and fields all count.
    std::string input =
        "a\r\n\r\n   b\n" + std::string(40, 'w') + "\n" + std::string(37, ' ') + "\n\n'q\nq'\n;x\n;\n\tc";
    CIFTokenizer tokens(input);
    std::vector<std::int64_t> lines;
    while (tokens.next()) lines.push_back(tokens.line());
    EXPECT_EQ(lines, (std::vector<std::int64_t>{1, 3, 4, 8, 10, 11}));
    EXPECT_EQ(tokens.position(), input.size());
}

TEST(CIFDocument, BlocksCategoriesAndLoops) {
    const CIFDocument doc = CIFDocument::parse("_early.item 7\n"
                                               "data_first\n"
                                               "_cell.length_a 10.5\n"
                                               "_cell.length_b\n20\n"
                                               "_solo 3\n"
                                               "loop_\n_atom.id\n_atom.name\n_other.flag\n1 N yes\n2 CA no\n"
                                               "_x.a _x.b 4\n"
                                               "_y.p 1 _y.p 2\n"
                                               "loop_ _z.k _z.v a 1 b 2 c 3 d 4 e 5\n"
                                               "_z.extra only\n"
                                               "loop_ _e.none\n"
                                               "save_frame _inside.item 1 loop_ _inside.row 1 2 3 save_\n"
                                               "_after.item 9\n"
                                               "data_first\n_cell.length_a 3\n");
    // A repeated block name opens a second block; the two aren't merged.
    ASSERT_EQ(doc.blocks.size(), 2u);
    EXPECT_EQ(doc.first().name, "first");
    EXPECT_EQ(doc.blocks[1].name, "first");

    // An item ahead of the first data header lands in the first block.
    EXPECT_EQ(category(doc, "early").string("item", 0), "7");
    const CIFCategory& cell = category(doc, "cell");
    EXPECT_EQ(cell.rowCount, 1);
    EXPECT_EQ(cell.doubleValue("length_a", 0), 10.5);
    EXPECT_EQ(cell.intValue("length_b", 0), 20);
    // A tag without a dot is a category whose single item has the empty name.
    EXPECT_EQ(category(doc, "solo").string("", 0), "3");

    const CIFCategory& atom = category(doc, "atom");
    // One loop fills two categories here, atom and other, each with the same two rows.
    EXPECT_EQ(atom.rowCount, 2);
    EXPECT_EQ(atom.items(), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(atom.string("name", 1), "CA");
    // A row past the end gives null, as an unknown item does, rather than throwing.
    EXPECT_EQ(atom.value("name", 2), nullptr);
    EXPECT_EQ(atom.value("missing", 0), nullptr);
    EXPECT_EQ(atom.column("missing"), nullptr);
    EXPECT_EQ(category(doc, "other").string("flag", 1), "no");

    // A tag followed by a tag drops the first; a repeated item keeps the last.
    EXPECT_EQ(category(doc, "x").items(), std::vector<std::string>{"b"});
    EXPECT_EQ(category(doc, "y").string("p", 0), "2");

    // A pair after a loop sets the count to 1 but leaves the loop's columns.
    const CIFCategory& z = category(doc, "z");
    EXPECT_EQ(z.rowCount, 1);
    EXPECT_EQ(z.column("v")->size(), 5u);
    // Reads are bounded by the column's own length, not by rowCount: row 4 is readable although
    // the count is 1.
    EXPECT_EQ(z.intValue("v", 4), 5);
    EXPECT_EQ(z.string("extra", 1), std::nullopt);

    const CIFCategory& empty = category(doc, "e");
    // A loop with tags but no values still makes its columns, all empty.
    EXPECT_EQ(empty.rowCount, 0);
    ASSERT_NE(empty.column("none"), nullptr);
    EXPECT_TRUE(empty.column("none")->empty());

    // The frame's items and loops are left out of the block, and reading resumes after the closing
    // save_.
    EXPECT_EQ(doc.first()["inside"], nullptr);
    EXPECT_EQ(category(doc, "after").string("item", 0), "9");
    EXPECT_EQ(category(doc, "cell", 1).string("length_a", 0), "3");
    EXPECT_EQ(doc.blocks[1]["atom"], nullptr);
    EXPECT_EQ(doc.first()["Cell"], nullptr);
}

TEST(CIFDocument, SaveFramesAndPendingTags) {
    // A value inside a save frame clears the pending tag; a data header ends
    // the frame; a tag pending before a loop survives it.
    const CIFDocument doc = CIFDocument::parse("data_a\n_keep.me save_f 1 save_ _keep.other 2\n"
                                               "save_g _lost.item 1 data_b _found.item 2\n"
                                               "_p.q loop_ _l.m 1 2 save_ 5\n");
    // The 1 inside the frame uses up _keep.me without storing it, so only the later pair remains.
    EXPECT_EQ(doc.first()["keep"]->items(), std::vector<std::string>{"other"});
    EXPECT_EQ(doc.blocks[1]["lost"], nullptr);
    EXPECT_EQ(doc.blocks[1]["found"]->string("item", 0), "2");
    // The save_ ends the loop after two rows, and the 5 then goes to _p.q, which was still waiting
    // for its value.
    EXPECT_EQ(doc.blocks[1]["p"]->string("q", 0), "5");
    EXPECT_EQ(doc.blocks[1]["l"]->rowCount, 2);
}

TEST(CIFDocument, RefusalsWithTheirLines) {
    struct Case {
        std::string input;
        CIFError error;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"data_a\n_x.y\n\n\n\n\n'open\n\n\nmore\nlines", CIFError::unterminatedQuote(7),
         "unterminated quoted value at line 7"},
        {"data_a _x.y 'a'b", CIFError::unterminatedQuote(1), "unterminated quoted value at line 1"},
        {"data_a\n_x.y\n;text\nstill text\n", CIFError::unterminatedTextField(3),
         "unterminated semicolon text field starting at line 3"},
        {"data_a\n\nloop_\n1 2", CIFError::loopWithNoTags(3), "loop_ with no tags at line 3"},
        {"data_a\nloop_", CIFError::loopWithNoTags(2), "loop_ with no tags at line 2"},
        {"data_a\nloop_\n_t.a\n_t.b\n_t.c\n1 2 3\n4 5 6\n7\n_next.x 1", CIFError::loopRaggedRow("t", 3, 1, 9),
         "loop t expected a multiple of 3 values, got a row of 1 at line 9"},
        {"data_a\nloop_ _u.a _u.b 1 2 3\n\n", CIFError::endsInsideRow("u", 2, 1, 4),
         "the file ends at line 4 inside a row of loop u, with 1 of the row's 2 values: it may be cut short"},
        {"data_a\nsave_f loop_ _u.a _u.b 1\n", CIFError::endsInsideRow("u", 2, 1, 3),
         "the file ends at line 3 inside a row of loop u, with 1 of the row's 2 values: it may be cut short"},
        {"data_a\n_x.y 1\n'two\nlines'", CIFError::valueBeforeTag(4), "value with no preceding tag at line 4"},
        {"data_a save_f 1 save_ 2", CIFError::valueBeforeTag(1), "value with no preceding tag at line 1"},
        {"", CIFError::noDataBlock(), "file contains no data_ block"},
        {"_x.y 1\nloop_ _a.b 1 2", CIFError::noDataBlock(), "file contains no data_ block"},
        {"# only a comment", CIFError::noDataBlock(), "file contains no data_ block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            CIFDocument::parse(c.input);
            // Reached only when parse returns; without it an accepted input would pass unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const CIFError& e) {
            EXPECT_EQ(e, c.error);
            EXPECT_EQ(e.description(), c.description);
            EXPECT_STREQ(e.what(), c.description.c_str());
        }
    }
}

TEST(CIFDocument, ArchiveEntriesRead) {
    struct Case {
        std::string file;
        std::string block;
        std::int64_t atoms;
    };
    const std::vector<Case> cases = {
        {"1aki.cif", "1AKI", 1079},
        {"1l2y.cif", "1L2Y", 11552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = readFile(std::string(QUIB_TEST_FIXTURES) + "/mmcif/" + c.file);
        // Stops at a missing fixture, which would otherwise surface as a file with no data block.
        ASSERT_FALSE(bytes.empty());
        const CIFDocument doc = CIFDocument::parse(bytes);
        ASSERT_EQ(doc.blocks.size(), 1u);
        EXPECT_EQ(doc.first().name, c.block);
        const CIFCategory& atoms = category(doc, "atom_site");
        EXPECT_EQ(atoms.rowCount, c.atoms);
        // No column may be shorter or longer than the row count, as happens when a pair follows a
        // loop.
        for (const auto& [item, values] : atoms.columns) EXPECT_EQ(values.size(), std::size_t(c.atoms)) << item;
        EXPECT_EQ(atoms.string("group_PDB", 0), "ATOM");
        EXPECT_TRUE(atoms.doubleValue("Cartn_x", c.atoms - 1).has_value());
        // The ids in these entries end at the number of atoms, so a lost or shifted row near the
        // end shows up here.
        EXPECT_EQ(atoms.intValue("id", c.atoms - 1), c.atoms);
    }
}
