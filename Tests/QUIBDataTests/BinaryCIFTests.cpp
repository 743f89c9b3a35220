/*
 * Checks the BinaryCIF decoder from raw bytes up to a built structure. Small helpers write
 * MessagePack by hand, so each test can assemble a file with exactly the encodings, masks or
 * damage it needs, and the decoded values or error texts are compared with literals. Further tests
 * hold decoding to limits set by the rows a file declares. The last ones read archive files,
 * compare them with the same entries as mmCIF text, and check that failures surface when a
 * structure is read.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QUIBData/Files/BinaryCIF.hpp"
#include "QUIBData/Files/MessagePack.hpp"

using namespace quib;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A MessagePack writer for building inputs: each value is its encoded bytes.
struct Pack {
    // The bytes are one complete encoded value, so containers can be built by joining the bytes of
    // their items.
    Bytes bytes;
};

// MessagePack stores numbers with the most significant byte first. For v = 258 and width 4 the
// shifts 24, 16, 8, 0 push 0, 0, 1, 2.
void put(Bytes& out, std::uint64_t v, int width) {
    for (int k = width - 1; k >= 0; --k) out.push_back(std::uint8_t(v >> (8 * k)));
}

Pack str(std::string_view s) {
    // This is the string form with a four-byte length. The writers here use the widest length form
    // whatever the size, which is valid MessagePack and spares them choosing a shorter one.
    Pack p{{0xDB}};
    put(p.bytes, s.size(), 4);
    p.bytes.insert(p.bytes.end(), s.begin(), s.end());
    return p;
}
Pack integer(std::int64_t v) {
    Pack p{{0xD3}};
    // The cast keeps the two's complement bits, so -1 is written as eight 0xFF bytes.
    put(p.bytes, std::uint64_t(v), 8);
    return p;
}
Pack real(double v) {
    Pack p{{0xCB}};
    // The bits of the double are written unchanged, so NaN, infinities and -0.0 reach the decoder
    // as they are.
    put(p.bytes, std::bit_cast<std::uint64_t>(v), 8);
    return p;
}
Pack boolean(bool v) { return Pack{{std::uint8_t(v ? 0xC3 : 0xC2)}}; }
Pack bin(const Bytes& b) {
    Pack p{{0xC6}};
    put(p.bytes, b.size(), 4);
    p.bytes.insert(p.bytes.end(), b.begin(), b.end());
    return p;
}
Pack array(const std::vector<Pack>& items) {
    Pack p{{0xDD}};
    put(p.bytes, items.size(), 4);
    for (const Pack& i : items) p.bytes.insert(p.bytes.end(), i.bytes.begin(), i.bytes.end());
    return p;
}
Pack map(const std::vector<std::pair<std::string, Pack>>& entries) {
    Pack p{{0xDF}};
    // The count is the number of key and value pairs, not of items. Entries come from a vector,
    // not a std::map, so they keep the order given and nothing merges repeated keys.
    put(p.bytes, entries.size(), 4);
    for (const auto& [key, value] : entries) {
        const Pack k = str(key);
        p.bytes.insert(p.bytes.end(), k.bytes.begin(), k.bytes.end());
        p.bytes.insert(p.bytes.end(), value.bytes.begin(), value.bytes.end());
    }
    return p;
}

template <typename T>
Bytes little(const std::vector<T>& values) {
    Bytes out;
    for (T v : values) {
        // Values are copied in the byte order of the machine. BinaryCIF wants the low byte first,
        // so these inputs are right on a little-endian host.
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        out.insert(out.end(), raw, raw + sizeof(T));
    }
    return out;
}

// Type numbers follow BinaryCIF: 1 to 3 are signed integers of 8, 16 and 32 bits, 4 to 6 the
// unsigned ones, 32 and 33 the two float sizes.
Pack byteArray(std::int64_t type) { return map({{"kind", str("ByteArray")}, {"type", integer(type)}}); }
Pack encoded(const Bytes& data, const std::vector<Pack>& encodings) {
    // Encodings are listed in the order an encoder applies them, and the decoder undoes them from
    // last to first. The ByteArray step therefore belongs at the end of the list, where it is the
    // first to be undone.
    return map({{"encoding", array(encodings)}, {"data", bin(data)}});
}
// Signed 32-bit integers with their ByteArray step, after the given steps.
Pack int32s(const std::vector<std::int32_t>& values, std::vector<Pack> before = {}) {
    // The steps are taken by value, so adding the ByteArray step does not change the caller's
    // list.
    before.push_back(byteArray(3));
    return encoded(little(values), before);
}
Pack stringArray(std::string_view text, const std::vector<std::int32_t>& offsets, bool withIndices = true) {
    // Offsets mark where strings begin and end in the joined text, so n strings need n + 1 of
    // them: 0, 3, 6 splits ALAGLY into ALA and GLY. They are a separate blob with an encoding list
    // of their own, apart from the column's data, which holds the string indices.
    std::vector<std::pair<std::string, Pack>> entries = {
        {"kind", str("StringArray")},
        {"stringData", str(text)},
        {"offsets", bin(little(offsets))},
        {"offsetEncoding", array({byteArray(3)})},
    };
    // Without dataEncoding the indices are decoded by the steps that follow StringArray in the
    // column's own list.
    if (withIndices) entries.push_back({"dataEncoding", array({byteArray(3)})});
    return map(entries);
}

Pack column(std::string_view name, const Pack& data) { return map({{"name", str(name)}, {"data", data}}); }
Pack category(std::string_view name, std::int64_t rows, const std::vector<Pack>& columns) {
    // The row count is written as told and not derived from the columns, so tests can make the two
    // disagree.
    return map({{"name", str(name)}, {"rowCount", integer(rows)}, {"columns", array(columns)}});
}
Bytes file(const std::vector<Pack>& blocks) {
    // The version and encoder entries are only there to make the file look complete; the block
    // list is what the tests vary.
    return map({{"version", str("0.3.0")}, {"encoder", str("tests")}, {"dataBlocks", array(blocks)}}).bytes;
}
// One column in a category of `rows` rows: enough for every column of the
// encoding cases unless said otherwise.
Bytes oneColumn(const Pack& columnMap, std::int64_t rows = 8) {
    // A column may hold fewer values than the category has rows but not more, so the default of 8
    // must stay at or above the longest encoding case, which has 6 values.
    return file({map({{"header", str("T")}, {"categories", array({category("_t", rows, {columnMap})})}})});
}

CIFValue text(std::string s) { return CIFValue::makeText(std::move(s)); }

// Turns values into one readable line for failure messages. The null kinds are printed as marks,
// which also keeps the unchecked dereference below to values that have text.
std::string describe(const std::vector<CIFValue>& values) {
    std::string out;
    for (const CIFValue& v : values) {
        if (v.kind() == CIFValue::Kind::inapplicable)
            out += "<.> ";
        else if (v.kind() == CIFValue::Kind::unknown)
            out += "<?> ";
        else
            out += std::string(*v.string()) + " ";
    }
    return out;
}

Bytes readFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector and no error, so callers have to check
    // for that.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(BinaryCIF, ColumnEncodings) {
    struct Case {
        std::string name;
        Pack column;
        std::vector<CIFValue> values;
    };
    // In a mask, 1 stands for the inapplicable value, written as a dot, and 2 for the unknown one,
    // written as a question mark.
    const CIFValue dot = CIFValue::inapplicable(), what = CIFValue::unknown();
    // Decoding divides by the factor: 150 becomes 1.5 and -25 becomes -0.25.
    const Pack fixed100 = map({{"kind", str("FixedPoint")}, {"factor", integer(100)}});
    // Data are pairs of value and count, so 7, 3, 9, 1 gives 7, 7, 7, 9. A last value without a
    // count is dropped, and a count of zero yields nothing.
    const Pack runLength = map({{"kind", str("RunLength")}, {"srcSize", integer(4)}});
    // Packed items are added up while they equal the limit of their type. As signed bytes, 127
    // then 3 gives 130, and 0x80 then 0xFF is -128 - 1 = -129. Unsigned, 255 + 255 + 10 gives 520.
    // A limit with nothing after it stands for itself. The srcSize stays 9 although the cases
    // yield one to three values, so the decoder must not insist on it.
    auto packing = [](std::int64_t byteCount, std::optional<Pack> isUnsigned) {
        std::vector<std::pair<std::string, Pack>> e = {
            {"kind", str("IntegerPacking")}, {"byteCount", integer(byteCount)}, {"srcSize", integer(9)}};
        // When the flag is absent the data count as signed. It may be a boolean or a number, and
        // one case passes the integer 1 for true.
        if (isUnsigned) e.push_back({"isUnsigned", *isUnsigned});
        return map(e);
    };
    // A mask shorter than the data leaves the remaining rows as they are, and one that decodes to
    // reals or is not a map at all is ignored.
    auto masked = [](const Pack& data, const Pack& mask) {
        return map({{"name", str("c")}, {"data", data}, {"mask", mask}});
    };
    // String offsets count characters, not bytes: 1 to 3 in the Greek text is two letters of two
    // bytes each. A pair that runs past the end or backwards gives an empty string, and an index
    // that names no string reads as unknown. An interval step is (10 - 0) / (11 - 1) = 1. Reals
    // meant for an integer step are cut towards zero, so 2.9 and -2.9 sum to 2, then 0. An odd
    // byte at the end of 16-bit data is dropped.
    const std::vector<Case> cases = {
        {"no encodings", column("c", encoded({1, 2, 3}, {})), {text("1"), text("2"), text("3")}},
        {"mask", masked(int32s({5, 6, 7}), encoded({0, 1, 2}, {byteArray(4)})), {text("5"), dot, what}},
        {"short mask", masked(int32s({5, 6}), encoded({2}, {byteArray(4)})), {what, text("6")}},
        {"real mask ignored", masked(int32s({5}), encoded(little<float>({1.0f}), {byteArray(32)})), {text("5")}},
        {"mask not a map", masked(int32s({5}), str("x")), {text("5")}},
        {"fixed point", column("c", int32s({150, -25}, {fixed100})), {text("1.5"), text("-0.25")}},
        {"interval",
         column("c", int32s({0, 5, 10}, {map({{"kind", str("IntervalQuantization")},
                                              {"min", integer(0)},
                                              {"max", real(10)},
                                              {"numSteps", integer(11)}})})),
         {text("0"), text("5"), text("10")}},
        {"run length", column("c", int32s({7, 3, 9, 1}, {runLength})), {text("7"), text("7"), text("7"), text("9")}},
        {"run length unpaired", column("c", int32s({7, 3, 9}, {runLength})), {text("7"), text("7"), text("7")}},
        {"run length zero", column("c", int32s({7, 0}, {runLength})), {}},
        {"delta",
         column("c", int32s({0, 1, 1, 1}, {map({{"kind", str("Delta")}, {"origin", integer(1000)}})})),
         {text("1000"), text("1001"), text("1002"), text("1003")}},
        {"delta without origin", column("c", int32s({4, -1}, {map({{"kind", str("Delta")}})})), {text("4"), text("3")}},
        {"named by type",
         column("c", int32s({4, 1}, {map({{"type", str("Delta")}, {"origin", real(2.0)}})})),
         {text("6"), text("7")}},
        {"packing signed",
         column("c", encoded({127, 3, 0x80, 0xFF, 5}, {packing(1, std::nullopt), byteArray(1)})),
         {text("130"), text("-129"), text("5")}},
        {"packing unsigned",
         column("c", encoded({255, 255, 10}, {packing(1, boolean(true)), byteArray(4)})),
         {text("520")}},
        {"packing lone limit", column("c", encoded({127}, {packing(1, boolean(false)), byteArray(1)})), {text("127")}},
        {"packing 16-bit",
         column("c", int32s({0x7FFF, 1, -0x8000, -2, 0xFFFF}, {packing(2, std::nullopt)})),
         {text("32768"), text("-32770"), text("65535")}},
        {"packing unsigned by number", column("c", int32s({0xFFFF, 1}, {packing(4, integer(1))})), {text("65536")}},
        {"strings",
         column("c", encoded(little<std::int32_t>({0, 1, 1, 5, -1}), {stringArray("ALAGLY", {0, 3, 6})})),
         {text("ALA"), text("GLY"), text("GLY"), what, what}},
        {"strings from the column",
         column("c", encoded({1, 0}, {stringArray("ALAGLY", {0, 3, 6}, false), byteArray(4)})),
         {text("GLY"), text("ALA")}},
        {"scalar offsets",
         column("c", encoded(little<std::int32_t>({0, 1, 2, 3}),
                             {stringArray("\xCE\xB1\xCE\xB2\xCE\xB3x", {0, 1, 3, 9, 2, 1})})),
         {text("\xCE\xB1"), text("\xCE\xB2\xCE\xB3"), text(""), text("")}},
        {"int16", column("c", encoded({0x01, 0x00, 0xFF, 0xFF, 0x07}, {byteArray(2)})), {text("1"), text("-1")}},
        {"uint32", column("c", encoded({0xFF, 0xFF, 0xFF, 0xFF}, {byteArray(6)})), {text("4294967295")}},
        {"uint16 by srcType",
         column("c", encoded({0xFF, 0xFF}, {map({{"kind", str("ByteArray")}, {"srcType", integer(5)}})})),
         {text("65535")}},
        {"float32", column("c", encoded({0x00, 0x00, 0xC0, 0x3F}, {byteArray(32)})), {text("1.5")}},
        {"float32 text",
         column("c", encoded(little<float>({0.1f, 3.4e38f, -1e-7f}), {byteArray(32)})),
         {text("0.1"), text("3.4e+38"), text("-1e-07")}},
        {"float64 text",
         column("c", encoded(little<double>({0.1, 12.0, -0.0, 1e15, 1e300, 0.30000000000000004}), {byteArray(33)})),
         {text("0.1"), text("12"), text("0"), text("1e+15"), text("1e+300"), text("0.30000000000000004")}},
        {"non-finite",
         column("c", encoded(little<double>({INFINITY, -INFINITY, NAN}), {byteArray(33)})),
         {text("inf"), text("-inf"), text("nan")}},
        {"reals truncated for integer steps",
         column("c", encoded(little<double>({2.9, -2.9}), {map({{"kind", str("Delta")}}), byteArray(33)})),
         {text("2"), text("0")}},
    };
    for (const Case& c : cases) {
        // The trace adds the case name to any failure inside the loop body.
        SCOPED_TRACE(c.name);
        try {
            const CIFDocument doc = BinaryCIFReader().document(oneColumn(c.column));
            // The category was written as _t; the reader removes the leading underscore, so it is
            // looked up as t.
            const std::vector<CIFValue>* values = doc.first()["t"]->column("c");
            ASSERT_NE(values, nullptr);
            // Comparing the printed lines first gives a readable difference. The second check is
            // still needed, because a text that spells out a null mark would print the same as the
            // null.
            EXPECT_EQ(describe(*values), describe(c.values));
            EXPECT_EQ(*values, c.values);
        } catch (const Error& e) {
            ADD_FAILURE() << e.description();
        }
    }
}

TEST(BinaryCIF, DocumentLayout) {
    // With no encoding steps the raw bytes are the values, here 1 and 2.
    const Pack x = column("x", encoded({1, 2}, {}));
    // Odd entries are mixed in on purpose: a repeated column, a repeated category, a fractional
    // and a textual row count, columns that are not a list, and items that are not maps. None of
    // them may make the reader fail.
    const Bytes bytes = file({
        map({{"header", str("FIRST")},
             {"categories", array({category("_atom_site", 2, {x, column("x", encoded({9}, {}))}),
                                   category("plain", 5, {}), map({{"name", str("counted")}, {"rowCount", real(2.5)}}),
                                   map({{"name", str("odd")}, {"rowCount", str("3")}, {"columns", str("none")}}),
                                   category("_dup", 2, {x}), category("_dup", 7, {}), str("not a category")})}}),
        str("not a block"),
        map({{"header", integer(3)}, {"categories", str("none")}}),
    });
    const CIFDocument doc = BinaryCIFReader().document(bytes);
    // Blocks that are not maps keep their place, so the positions in the list still match the
    // file.
    ASSERT_EQ(doc.blocks.size(), 3u);
    const CIFDataBlock& first = doc.first();
    EXPECT_EQ(first.name, "FIRST");
    ASSERT_NE(first["atom_site"], nullptr);
    // Names lose their underscore on reading, and the lookup does not remove one from the name it
    // is given.
    EXPECT_EQ(first["_atom_site"], nullptr);
    EXPECT_EQ(first["atom_site"]->name, "atom_site");
    EXPECT_EQ(first["atom_site"]->rowCount, 2);
    // The later of two columns with one name wins, and its length is its own.
    EXPECT_EQ(*first["atom_site"]->column("x"), std::vector<CIFValue>{text("9")});
    EXPECT_EQ(first["plain"]->rowCount, 5);
    // A real row count of 2.5 is accepted and rounded up to 3.
    EXPECT_EQ(first["counted"]->rowCount, 3);
    // A row count given as text is not converted; it counts as 0.
    EXPECT_EQ(first["odd"]->rowCount, 0);
    EXPECT_TRUE(first["odd"]->columns.empty());
    // The later category replaces the earlier one whole: its 7 rows are kept, and the x column of
    // the first does not survive.
    EXPECT_EQ(first["dup"]->rowCount, 7);
    EXPECT_TRUE(first["dup"]->columns.empty());
    // The item that is not a map ends up as a category with an empty name.
    ASSERT_NE(first[""], nullptr);
    // Seven items were written, and the two named _dup share one entry, which leaves six.
    EXPECT_EQ(first.categories.size(), 6u);
    EXPECT_EQ(doc.blocks[1].name, "");
    EXPECT_TRUE(doc.blocks[1].categories.empty());
    // A header that is a number is not turned into text, so the name stays empty.
    EXPECT_EQ(doc.blocks[2].name, "");
    EXPECT_TRUE(doc.blocks[2].categories.empty());
}

TEST(BinaryCIF, BrokenInputs) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string description;
    };
    // A shorter name for map, used where an entry describes an encoding.
    auto enc = [](const std::vector<std::pair<std::string, Pack>>& entries) { return map(entries); };
    // The declared size of 1 does not limit what the runs produce, so the oversized cases below
    // are stopped by the category's rows instead.
    const Pack runLength = map({{"kind", str("RunLength")}, {"srcSize", integer(1)}});
    // Each message names the step that failed. The float pair 1, 1099511627776 asks for 2^40
    // values, and the error shows that count although it could never be expanded. Three runs of
    // 3000000 each fit in 8000000 rows, but their sum of 9000000 does not. Delta fails on
    // INT64_MAX + 1, and packing on adding the lowest 64-bit integer to -128. In the last case one
    // text of 1000 characters repeated 2^20 times would need about a gigabyte.
    const std::vector<Case> cases = {
        {"root array", array({}).bytes, "BinaryCIF root is not a MessagePack map"},
        {"no blocks", map({{"version", str("1")}}).bytes, "BinaryCIF has no dataBlocks"},
        {"empty blocks", file({}), "BinaryCIF has no dataBlocks"},
        {"blocks not an array", map({{"dataBlocks", map({})}}).bytes, "BinaryCIF has no dataBlocks"},
        {"truncated", Bytes{0xDF, 0, 0, 0, 1}, "MessagePack ended mid-value at byte 5"},
        {"column without data",
         file({map({{"categories", array({category("_atom_site", 1, {map({{"name", str("x")}})})})}})}),
         "column atom_site.x has no data"},
        {"column not a map", file({map({{"categories", array({category("cat", 1, {integer(1)})})}})}),
         "column cat. has no data"},
        {"unknown encoding", oneColumn(column("c", encoded({1}, {enc({{"kind", str("Zip")}})}))),
         "unknown BinaryCIF encoding 'Zip'"},
        {"names are case-sensitive", oneColumn(column("c", encoded({1}, {enc({{"kind", str("bytearray")}})}))),
         "unknown BinaryCIF encoding 'bytearray'"},
        {"unnamed encoding", oneColumn(column("c", encoded({1}, {enc({{"kind", integer(1)}})}))),
         "unknown BinaryCIF encoding ''"},
        {"encoding not a map", oneColumn(column("c", encoded({1}, {integer(1)}))), "unknown BinaryCIF encoding ''"},
        {"no encoding list", oneColumn(column("c", map({{"data", bin({1})}}))),
         "encoding 'encoding list absent' has missing or invalid parameters"},
        {"no data blob", oneColumn(column("c", map({{"encoding", array({})}, {"data", str("1")}}))),
         "encoding 'data blob absent' has missing or invalid parameters"},
        {"byte type", oneColumn(column("c", encoded({1}, {byteArray(7)}))),
         "encoding 'ByteArray srcType 7' has missing or invalid parameters"},
        {"byte array twice", oneColumn(column("c", encoded({1}, {byteArray(4), byteArray(4)}))),
         "encoding 'ByteArray' has missing or invalid parameters"},
        {"byte array untyped",
         oneColumn(column("c", encoded({1}, {enc({{"kind", str("ByteArray")}, {"type", str("3")}})}))),
         "encoding 'ByteArray' has missing or invalid parameters"},
        {"fixed point zero",
         oneColumn(column("c", int32s({1}, {enc({{"kind", str("FixedPoint")}, {"factor", real(0)}})}))),
         "encoding 'FixedPoint' has missing or invalid parameters"},
        {"interval one step",
         oneColumn(column("c", int32s({1}, {enc({{"kind", str("IntervalQuantization")},
                                                 {"min", integer(0)},
                                                 {"max", integer(1)},
                                                 {"numSteps", integer(1)}})}))),
         "encoding 'IntervalQuantization' has missing or invalid parameters"},
        {"run length size", oneColumn(column("c", int32s({1, 1}, {enc({{"kind", str("RunLength")}})}))),
         "encoding 'RunLength' has missing or invalid parameters"},
        {"run length negative", oneColumn(column("c", int32s({7, 2, 8, -1}, {runLength}))),
         "encoding 'RunLength negative run' has missing or invalid parameters"},
        {"packing size",
         oneColumn(column("c", int32s({1}, {enc({{"kind", str("IntegerPacking")}, {"srcSize", integer(1)}})}))),
         "encoding 'IntegerPacking' has missing or invalid parameters"},
        {"delta over strings",
         oneColumn(column(
             "c", encoded(little<std::int32_t>({0}), {enc({{"kind", str("Delta")}}), stringArray("A", {0, 1})}))),
         "encoding 'a string column cannot be the input to a numeric encoding' has missing or invalid parameters"},
        {"string data",
         oneColumn(column(
             "c",
             encoded({0}, {enc({{"kind", str("StringArray")}, {"offsets", bin({})}, {"offsetEncoding", array({})}})}))),
         "encoding 'StringArray stringData' has missing or invalid parameters"},
        {"string offsets",
         oneColumn(column(
             "c",
             encoded({0}, {enc({{"kind", str("StringArray")}, {"stringData", str("A")}, {"offsets", bin({0, 1})}})}))),
         "encoding 'StringArray offsets' has missing or invalid parameters"},
        {"mask errors surface", oneColumn(map({{"name", str("c")}, {"data", int32s({1})}, {"mask", map({})}})),
         "encoding 'encoding list absent' has missing or invalid parameters"},
        // Hostile values end the decoding with an error instead of wrapping
        // round or exhausting memory.
        {"run length huge",
         oneColumn(column("c", encoded(little<double>({1, 1099511627776.0}), {runLength, byteArray(33)}))),
         "column t.c holds 1099511627776 values, but t declares 8 rows"},
        {"run length total",
         oneColumn(column("c", int32s({1, 3000000, 1, 3000000, 1, 3000000}, {runLength})), 8000000),
         "column t.c holds 9000000 values, but t declares 8000000 rows"},
        {"delta overflow",
         oneColumn(column("c", int32s({1}, {enc({{"kind", str("Delta")}, {"origin", integer(INT64_MAX)}})}))),
         "encoding 'Delta overflow' has missing or invalid parameters"},
        {"packing overflow",
         oneColumn(column(
             "c", encoded(little<double>({-128, -9223372036854775808.0}),
                          {enc({{"kind", str("IntegerPacking")}, {"byteCount", integer(1)}, {"srcSize", integer(1)}}),
                           byteArray(33)}))),
         "encoding 'IntegerPacking overflow' has missing or invalid parameters"},
        {"real too large",
         oneColumn(column("c", encoded(little<double>({1e19}), {enc({{"kind", str("Delta")}}), byteArray(33)}))),
         "encoding 'real value outside the integer range' has missing or invalid parameters"},
        {"real not a number",
         oneColumn(column("c", encoded(little<double>({NAN}), {enc({{"kind", str("Delta")}}), byteArray(33)}))),
         "encoding 'real value outside the integer range' has missing or invalid parameters"},
        {"texts too large",
         oneColumn(
             column("c", encoded(little<std::int32_t>({0, 1 << 20}),
                                 {stringArray(std::string(1000, 'x'), {0, 1000}, false), runLength, byteArray(3)})),
             1 << 20),
         "the columns decode to more than the 64 MB a file with no atoms can need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is discarded, because reaching the next line already means that the
            // broken input was accepted.
            BinaryCIFReader().document(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const Error& e) {
            // Catching the common base lets MessagePack errors and BinaryCIF errors share one
            // table.
            EXPECT_EQ(e.description(), c.description);
        }
    }
    try {
        // The message text was checked above. This checks the error value itself, which carries
        // the category without its underscore and the column name.
        BinaryCIFReader().document(oneColumn(map({{"name", str("x")}})));
        ADD_FAILURE() << "decoded";
    } catch (const BinaryCIFError& e) {
        EXPECT_EQ(e, BinaryCIFError::missingColumnData("t", "x"));
    }
}

// What a file may decode to follows the rows it declares, not its size: a few
// bytes of runs can ask for any number of values, and each kind of ask is
// refused, in words, before the allocation it would make.
TEST(BinaryCIF, DecodingIsBoundedByTheDeclaredRows) {
    const Pack runLength = map({{"kind", str("RunLength")}, {"srcSize", integer(1)}});
    // `count` copies of one value in eight bytes of runs.
    const auto runs = [&](std::int32_t count) { return int32s({1, count}, {runLength}); };
    // Wraps the categories in a single block, so that a case can put an atom table beside another
    // category.
    const auto block = [](const std::vector<Pack>& categories) {
        return file({map({{"header", str("T")}, {"categories", array(categories)}})});
    };
    struct Case {
        std::string name;
        Bytes bytes;
        std::string outcome; // "decoded" or the refusal's words
    };
    // The atom limit is inclusive: 25000000 declared atoms pass, and without columns there is
    // nothing to decode for them. Masks and string offsets are held to the rows as well, not only
    // the data: the mask has 3 entries for 2 rows, and the run 0, 4 expands to four offsets. The
    // 64 MB refusals cover columns that agree with their own category but decode to too much.
    const std::vector<Case> cases = {
        {"atoms beyond what one structure holds",
         block({category("_atom_site", 120000000, {column("id", runs(120000000))})}),
         "atom_site declares 120000000 atoms, more than the 25000000 QUIB reads in one structure"},
        {"the most atoms one structure holds, declared", block({category("_atom_site", 25000000, {})}), "decoded"},
        {"an id column longer than its category",
         block({category("_atom_site", 10, {column("id", runs(120000000))})}),
         "column atom_site.id holds 120000000 values, but atom_site declares 10 rows"},
        {"a mask longer than its category",
         block({category("_atom_site", 2,
                         {map({{"name", str("x")}, {"data", runs(2)}, {"mask", runs(3)}})})}),
         "column atom_site.x holds 3 values, but atom_site declares 2 rows"},
        {"offsets longer than their category's rows",
         block({category("_atom_site", 2,
                         {column("c", encoded(little<std::int32_t>({0, 0}),
                                              {map({{"kind", str("StringArray")},
                                                    {"stringData", str("A")},
                                                    {"offsets", bin(little<std::int32_t>({0, 4}))},
                                                    {"offsetEncoding", array({runLength, byteArray(3)})},
                                                    {"dataEncoding", array({byteArray(3)})}})}))})}),
         "column atom_site.c holds 4 values, but atom_site declares 2 rows"},
        {"a category beside ten atoms asking for more than they can need",
         block({category("_atom_site", 10, {column("id", runs(10))}),
                category("_other", 100000000, {column("v", runs(100000000))})}),
         "the columns decode to more than the 64 MB its 10 atoms can need"},
        {"as many rows beside a million atoms",
         block({category("_atom_site", 1000000, {}), category("_other", 4000000, {column("v", runs(4000000))})}),
         "decoded"},
        // Raw bytes widen to eight a value; nine million of them would take 72 MB.
        {"raw values widened beyond the budget",
         block({category("_other", 9000000, {column("v", encoded(Bytes(9000000, 1), {byteArray(1)}))})}),
         "the columns decode to more than the 64 MB a file with no atoms can need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "decoded" lets one comparison cover both outcomes, and a wrong refusal
        // shows its words in the failure.
        std::string outcome = "decoded";
        try {
            BinaryCIFReader().document(c.bytes);
        } catch (const Error& e) {
            outcome = e.description();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

// The archive's BinaryCIF files against the README's figures and against the
// same entries as mmCIF text.
TEST(BinaryCIF, ArchiveEntriesMatchTheirText) {
    struct Case {
        std::string entry;
        std::size_t categories;
        std::int64_t atoms;
        std::size_t models;
    };
    // The second entry has 38 models of 304 atoms, and 38 × 304 = 11552.
    const std::vector<Case> cases = {{"1aki", 67, 1079, 1}, {"1l2y", 51, 11552, 38}};
    const std::string fixtures = QUIB_TEST_FIXTURES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Bytes binary = readFile(fixtures + "/bcif/" + c.entry + ".bcif");
        const Bytes textBytes = readFile(fixtures + "/mmcif/" + c.entry + ".cif");
        // An empty vector would mean that the fixture could not be read; stopping here gives a
        // clearer failure than a decoding error would.
        ASSERT_FALSE(binary.empty());
        ASSERT_FALSE(textBytes.empty());
        const CIFDocument doc = BinaryCIFReader().document(binary);
        const CIFDocument textDoc = CIFDocument::parse(textBytes);
        ASSERT_EQ(doc.blocks.size(), 1u);
        const CIFDataBlock& block = doc.first();
        EXPECT_EQ(block.categories.size(), c.categories);
        const CIFCategory* atoms = block["atom_site"];
        ASSERT_NE(atoms, nullptr);
        EXPECT_EQ(atoms->rowCount, c.atoms);
        std::set<std::string> models;
        // A row without a model number adds an empty string to the set, which would push the count
        // of models past the expected one.
        for (std::int64_t row = 0; row < atoms->rowCount; ++row)
            models.insert(std::string(atoms->string("pdbx_PDB_model_num", row).value_or("")));
        EXPECT_EQ(models.size(), c.models);

        std::size_t shared = 0;
        for (const auto& [name, category] : block.categories) {
            // The decoder accepts columns shorter than their category, so the full length of
            // archive columns has to be checked here.
            for (const auto& [item, values] : category.columns)
                EXPECT_EQ(values.size(), std::size_t(category.rowCount)) << name << "." << item;
            const CIFCategory* same = textDoc.first()[name];
            // A category that the text file lacks is passed over. The count of shared ones keeps
            // this from hiding a total mismatch in names.
            if (!same) continue;
            ++shared;
            EXPECT_EQ(category.rowCount, same->rowCount) << name;
        }
        // For 67 categories the half rounds down to 33, so at least 34 must be found in both
        // files.
        EXPECT_GT(shared, c.categories / 2);

        // Every atom value agrees with the text: numbers by value (the text
        // writes 1.000 where the decoder writes 1), the rest exactly.
        const CIFCategory& textAtoms = *textDoc.first()["atom_site"];
        std::size_t compared = 0;
        for (const auto& [item, values] : atoms->columns) {
            const std::vector<CIFValue>* textValues = textAtoms.column(item);
            if (!textValues) continue;
            // The loop below indexes both columns by the same row, so unequal lengths must end the
            // test here.
            ASSERT_EQ(values.size(), textValues->size()) << item;
            for (std::size_t row = 0; row < values.size(); ++row) {
                const CIFValue& a = values[row];
                const CIFValue& b = (*textValues)[row];
                // Asking first whether a has a number matters: two texts that are not numbers both
                // give an empty optional, and those would compare equal.
                const bool same = a == b || (a.doubleValue() && a.doubleValue() == b.doubleValue());
                if (!same) {
                    ADD_FAILURE() << item << " row " << row << ": " << a.string().value_or("<null>") << " vs "
                                  << b.string().value_or("<null>");
                    // One report per column is enough; a column that is wrong throughout would
                    // otherwise print thousands of lines.
                    break;
                }
                ++compared;
            }
        }
        // At least 18 values per atom must have been compared, which is 1079 × 18 = 19422 for the
        // first entry. Without this floor, columns skipped for lack of a counterpart could leave
        // the loop with nothing to check.
        EXPECT_GE(compared, std::size_t(c.atoms) * 18);
    }
}

TEST(BinaryCIF, StructuresFromFiles) {
    const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;
    const Structure s = BinaryCIFReader().read(fixtures / "bcif/1l2y.bcif");
    EXPECT_EQ(s.atoms.x.size(), 11552u);
    // A missing file must raise an error and not come back as an empty structure.
    EXPECT_THROW(BinaryCIFReader().read(fixtures / "bcif/absent.bcif"), Error);
    // The bytes are decoded before anything is built, so their errors come first.
    EXPECT_THROW(BinaryCIFReader().read(std::string_view("\x90"), "x"), BinaryCIFError);
}
