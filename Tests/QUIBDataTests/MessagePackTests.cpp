/*
 * Decodes short hand-written MessagePack byte sequences and checks the values, the accessors'
 * conversions and the errors for broken input. MessagePack::decode reads one value from the start
 * of the bytes, and the result offers one accessor per kind, which reports absence when the kind
 * does not fit. MessagePackReader is also driven directly to check its position. Errors carry a
 * byte offset, so the broken cases fix where a failure is reported as well as its type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QUIBData/Files/MessagePack.hpp"

using namespace quib;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = MessagePackValue::Kind;

// Names a case in failure traces by its input, two digits and a space per byte: {0xCC, 0xFF}
// becomes "cc ff ".
std::string hex(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        static const char digits[] = "0123456789abcdef";
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

} // namespace

// The kind follows from the tag and not from the value: a positive integer with an unsigned tag is
// uint, and both float widths give double_. Strings holding digits, booleans and nil have no
// numeric value.
TEST(MessagePack, Scalars) {
    struct Case {
        // An absent integer means that intValue() must return nothing. An absent real has two
        // meanings: NaN for a double, and no number for other kinds.
        Bytes bytes;
        Kind kind;
        std::optional<std::int64_t> integer;
        std::optional<double> real;
    };
    // This is 2^63, one more than INT64_MAX. As an integer it is out of range, while -2^63 is
    // exactly INT64_MIN and fits. Converting INT64_MAX to double rounds up to this same number.
    const double two63 = 9223372036854775808.0;
    // Doubles turn into integers by rounding, with halves away from zero: 2.5 gives 3 and -2.5
    // gives -3. The input C3 C3 holds two values, and only the first is decoded.
    const std::vector<Case> cases = {
        {{0x00}, Kind::uint, 0, 0.0},
        {{0x7F}, Kind::uint, 127, 127.0},
        {{0xCC, 0xFF}, Kind::uint, 255, 255.0},
        {{0xCD, 0x01, 0x02}, Kind::uint, 258, 258.0},
        {{0xCE, 0x01, 0x02, 0x03, 0x04}, Kind::uint, 0x01020304, double(0x01020304)},
        {{0xCF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Kind::uint, INT64_MAX, two63},
        {{0xCF, 0x80, 0, 0, 0, 0, 0, 0, 0}, Kind::uint, std::nullopt, two63},
        {{0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Kind::uint, std::nullopt, 18446744073709551616.0},
        {{0xD0, 0xFF}, Kind::int_, -1, -1.0},
        {{0xD1, 0x80, 0x00}, Kind::int_, -32768, -32768.0},
        {{0xD2, 0xFF, 0xFF, 0xFF, 0xFE}, Kind::int_, -2, -2.0},
        {{0xD3, 0x80, 0, 0, 0, 0, 0, 0, 0}, Kind::int_, INT64_MIN, -two63},
        {{0xFF}, Kind::int_, -1, -1.0},
        {{0xE0}, Kind::int_, -32, -32.0},
        {{0xCA, 0x3F, 0x80, 0x00, 0x00}, Kind::double_, 1, 1.0},
        {{0xCB, 0x40, 0x04, 0, 0, 0, 0, 0, 0}, Kind::double_, 3, 2.5},
        {{0xCB, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}, Kind::double_, -3, -2.5},
        {{0xCB, 0x43, 0xE0, 0, 0, 0, 0, 0, 0}, Kind::double_, std::nullopt, two63},
        {{0xCB, 0xC3, 0xE0, 0, 0, 0, 0, 0, 0}, Kind::double_, INT64_MIN, -two63},
        {{0xCB, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, Kind::double_, std::nullopt, std::nullopt},
        {{0xC0}, Kind::nil_, std::nullopt, std::nullopt},
        {{0xC2}, Kind::bool_, std::nullopt, std::nullopt},
        {{0xC3, 0xC3}, Kind::bool_, std::nullopt, std::nullopt},
        {{0xA1, 0x35}, Kind::string, std::nullopt, std::nullopt},
        {{0xC4, 0x00}, Kind::binary, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        const MessagePackValue v = MessagePack::decode(c.bytes);
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(v.intValue(), c.integer);
        // NaN is not equal to itself, so comparing the optionals would fail even for a correct
        // result.
        if (c.kind == Kind::double_ && !c.real)
            EXPECT_TRUE(std::isnan(*v.doubleValue()));
        else
            EXPECT_EQ(v.doubleValue(), c.real);
    }
    EXPECT_EQ(MessagePack::decode(Bytes{0xC3, 0xC3}).boolValue(), true);
    EXPECT_EQ(MessagePack::decode(Bytes{0xC2}).boolValue(), false);
    EXPECT_EQ(MessagePack::decode(Bytes{0x01}).boolValue(), std::nullopt);
}

// Covers the short forms, whose tag includes the length, and the longer forms with a length of one
// or two big-endian bytes. Lengths count bytes, so the two-byte character C3 A9 has length 2.
TEST(MessagePack, StringsBinariesAndContainers) {
    EXPECT_EQ(MessagePack::decode(Bytes{0xA0}).stringValue(), "");
    EXPECT_EQ(MessagePack::decode(Bytes{0xD9, 0x03, 'a', 'b', 'c'}).stringValue(), "abc");
    EXPECT_EQ(MessagePack::decode(Bytes{0xDA, 0x00, 0x02, 0xC3, 0xA9}).stringValue(), "\xC3\xA9");
    EXPECT_EQ(*MessagePack::decode(Bytes{0xC5, 0x00, 0x02, 0x07, 0x08}).binaryValue(), (Bytes{7, 8}));
    EXPECT_TRUE(MessagePack::decode(Bytes{0xC4, 0x00}).binaryValue()->empty());
    EXPECT_TRUE(MessagePack::decode(Bytes{0x90}).arrayValue()->empty());
    EXPECT_TRUE(MessagePack::decode(Bytes{0x80}).mapValue()->empty());

    // A map keeps text keys only (the value of a dropped key is still read)
    // and the last of a repeated key.
    const MessagePackValue map =
        MessagePack::decode(Bytes{0x84, 0x01, 0x02, 0xA1, 'k', 0x03, 0xA1, 'k', 0x04, 0xC0, 0x91, 0x05});
    // The input declares four pairs: 1 to 2, "k" to 3, "k" to 4, and nil to an array holding 5.
    // The pairs with keys 1 and nil are dropped and the second "k" wins, which leaves one entry
    // with the value 4.
    ASSERT_EQ(map.mapValue()->size(), 1u);
    EXPECT_EQ(map["k"]->intValue(), 4);
    // Lookup by key returns a pointer that is null for a missing key, and also for a value that is
    // not a map, as the array in the next check shows.
    EXPECT_EQ(map["missing"], nullptr);
    EXPECT_EQ(MessagePack::decode(Bytes{0x91, 0xA1, 'k'})["k"], nullptr);

    // A three-element array with a 16-bit count: the integer 1, an array of false and an empty
    // string, and a map from "x" to -1. Reading -1 at the end shows that each nested value used up
    // exactly its own bytes.
    const MessagePackValue array =
        MessagePack::decode(Bytes{0xDC, 0x00, 0x03, 0x01, 0x92, 0xC2, 0xA0, 0x81, 0xA1, 'x', 0xFF});
    ASSERT_EQ(array.arrayValue()->size(), 3u);
    EXPECT_EQ((*array.arrayValue())[1].arrayValue()->size(), 2u);
    EXPECT_EQ((*(*array.arrayValue())[2].mapValue()).at("x").intValue(), -1);

    // Accessors of another kind are absent.
    EXPECT_EQ(array.stringValue(), std::nullopt);
    EXPECT_EQ(array.mapValue(), nullptr);
    EXPECT_EQ(map.arrayValue(), nullptr);
    EXPECT_EQ(map.binaryValue(), nullptr);
    EXPECT_EQ(MessagePack::decode(Bytes{0xA1, '7'}).intValue(), std::nullopt);

    const Bytes input{0x01, 0x02, 0x03};
    // value() reads a tagged value and moves on by its length, whereas uint(2) takes the next two
    // bytes as a plain big-endian number without a tag. After that the input is used up, so
    // another value() has to throw.
    MessagePackReader reader(input);
    EXPECT_EQ(reader.value().intValue(), 1);
    EXPECT_EQ(reader.position(), 1);
    EXPECT_EQ(reader.uint(2), 0x0203u);
    EXPECT_THROW(reader.value(), MessagePackError);
}

// A bad tag is reported at the tag itself. Missing data is reported where the unreadable item
// would start, not where the input ends: in A3 61 62 the text starts at byte 1, so the offset is 1
// although two of its bytes are present.
TEST(MessagePack, BrokenInputs) {
    struct Case {
        Bytes bytes;
        MessagePackError error;
        std::string description;
    };
    // The UTF-8 cases cover different faults: a byte that cannot start a character, an overlong
    // form (C0 80), a surrogate (ED A0 80), a code point above U+10FFFF (F4 90 80 80) and a
    // character cut short (E2 82).
    const std::vector<Case> cases = {
        {{}, MessagePackError::truncated(0), "MessagePack ended mid-value at byte 0"},
        {{0xC1}, MessagePackError::unsupportedTag(0xC1, 0), "unsupported MessagePack tag 0xc1 at byte 0"},
        {{0xD4, 0x00, 0x00}, MessagePackError::unsupportedTag(0xD4, 0), "unsupported MessagePack tag 0xd4 at byte 0"},
        {{0x92, 0x01, 0xC7, 0x01, 0x00, 0x00},
         MessagePackError::unsupportedTag(0xC7, 2),
         "unsupported MessagePack tag 0xc7 at byte 2"},
        {{0xA3, 0x61, 0x62}, MessagePackError::truncated(1), "MessagePack ended mid-value at byte 1"},
        {{0xCD, 0x01}, MessagePackError::truncated(1), "MessagePack ended mid-value at byte 1"},
        {{0xCB, 0, 0, 0}, MessagePackError::truncated(1), "MessagePack ended mid-value at byte 1"},
        {{0xC4, 0x05, 0x01}, MessagePackError::truncated(2), "MessagePack ended mid-value at byte 2"},
        {{0x93, 0x01, 0x02}, MessagePackError::truncated(3), "MessagePack ended mid-value at byte 3"},
        {{0x81, 0xA1, 'k'}, MessagePackError::truncated(3), "MessagePack ended mid-value at byte 3"},
        {{0xD9, 0x01, 0xFF}, MessagePackError::notUTF8(2), "MessagePack string at byte 2 is not UTF-8"},
        {{0xA1, 0xFF}, MessagePackError::notUTF8(1), "MessagePack string at byte 1 is not UTF-8"},
        {{0xA2, 0xC0, 0x80}, MessagePackError::notUTF8(1), "MessagePack string at byte 1 is not UTF-8"},
        {{0xA3, 0xED, 0xA0, 0x80}, MessagePackError::notUTF8(1), "MessagePack string at byte 1 is not UTF-8"},
        {{0xA4, 0xF4, 0x90, 0x80, 0x80}, MessagePackError::notUTF8(1), "MessagePack string at byte 1 is not UTF-8"},
        {{0xA2, 0xE2, 0x82}, MessagePackError::notUTF8(1), "MessagePack string at byte 1 is not UTF-8"},
        // Counts far beyond the input fail when the input runs out, without
        // reserving storage for them first.
        {{0xDD, 0xFF, 0xFF, 0xFF, 0xFF}, MessagePackError::truncated(5), "MessagePack ended mid-value at byte 5"},
        {{0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, MessagePackError::truncated(6), "MessagePack ended mid-value at byte 6"},
        {{0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, MessagePackError::truncated(5), "MessagePack ended mid-value at byte 5"},
        {{0xC6, 0xFF, 0xFF, 0xFF, 0xFF}, MessagePackError::truncated(5), "MessagePack ended mid-value at byte 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        try {
            MessagePack::decode(c.bytes);
            // Reached only if decoding succeeds. Without it a broken input that was accepted would
            // pass unnoticed, because the expectations are in the catch block.
            ADD_FAILURE() << "decoded";
        } catch (const MessagePackError& e) {
            EXPECT_EQ(e, c.error);
            EXPECT_EQ(e.description(), c.description);
        }
    }
}

TEST(MessagePack, NestingIsBounded) {
    const int limit = MessagePackReader::maximumDepth;
    // Each 0x91 opens an array of one element, so this is exactly the permitted number of nested
    // arrays around a final nil, and it must still decode.
    Bytes deep(std::size_t(limit), 0x91);
    deep.push_back(0xC0);
    EXPECT_EQ(MessagePack::decode(deep).kind(), Kind::array);

    // Maps count as levels too; each needs a key before its nested value.
    Bytes nested;
    // Runs once more than the limit. 0x81 opens a map with one pair and 0xA0 is its key, an empty
    // string, so each level takes two bytes.
    for (int k = 0; k <= limit; ++k) {
        nested.push_back(0x81);
        nested.push_back(0xA0);
    }
    try {
        MessagePack::decode(nested);
        ADD_FAILURE() << "decoded";
    } catch (const MessagePackError& e) {
        // The first 512 maps fill bytes 0 to 1023, so the map that is one too deep has its tag at
        // byte 1024. The innermost value is missing as well, but the depth is checked before that
        // is noticed.
        EXPECT_EQ(e, MessagePackError::tooDeep(2 * limit));
        EXPECT_EQ(e.description(), "MessagePack arrays and maps nest deeper than 512 levels at byte 1024");
    }
}
