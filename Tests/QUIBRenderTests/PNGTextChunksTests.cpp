/*
 * Checks that text entries go into a PNG as iTXt chunks before IEND and come back, against bytes
 * spelled out by hand. Appending is strict: it follows the chunks to IEND, throws on an overlong
 * key or a broken structure, and replaces the file as a whole, so a refused call leaves the old
 * bytes. Reading is lenient and keeps what it gathered up to the point where the chunks end or
 * cannot be followed. Both refuse a file that is no PNG.
 */
#include "QUIBRender/Export/PNGTextChunks.hpp"

#include <gtest/gtest.h>

#include "FigureFiles.hpp"
#include "QUIBCore/Files.hpp"

namespace quib {
namespace {

using testing::ScratchFolder;
using Failure = PNGTextChunks::Failure;

// PNG stores its numbers with the highest byte first, and each cast keeps the low eight bits: 1000
// is 0x3E8 and becomes 00 00 03 E8.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A chunk spelled out by hand, with the CRC given, so the writer's own
// framing is not used to check itself.
std::string rawChunk(std::string_view type, std::string_view body, std::uint32_t crc) {
    // The length counts the body alone, not the type or the CRC.
    return be32(std::uint32_t(body.size())) + std::string(type) + std::string(body) + be32(crc);
}

const std::string signature{"\x89PNG\r\n\x1a\n", 8};
const std::string iend = rawChunk("IEND", "", 0xAE426082u);
// The 13 has to be given because the body starts with zero bytes, at which a plain literal would
// end. It describes an image of 1 by 1 pixel, 8 bits deep, colour type 6, which is RGBA.
const std::string ihdr = rawChunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13), 0x1F15C489u);
// Constants in one source file are initialised in the order they are written, so this one has to
// stay below its three parts. Without image data it is no picture, but it has the chunks that
// appending needs.
const std::string minimalPNG = signature + ihdr + iend;

// The name is fixed, so a folder holds one such file and a second call would replace the first.
std::string written(ScratchFolder& folder, std::string_view bytes) {
    const std::string path = folder.file("figure.png");
    files::writeAtomically(path, bytes);
    return path;
}

TEST(PNGTextChunks, CRCMatchesThePNGCheckValues) {
    EXPECT_EQ(PNGTextChunks::crc32(""), 0u);
    EXPECT_EQ(PNGTextChunks::crc32("123456789"), 0xCBF43926u);
    // A chunk's CRC covers its type and body. IEND has no body, so the CRC of the four letters is
    // the one that closes every PNG.
    EXPECT_EQ(PNGTextChunks::crc32("IEND"), 0xAE426082u);
}

TEST(PNGTextChunks, TwoEntriesGoDirectlyBeforeIENDWithExactBytesAndReadBack) {
    ScratchFolder folder;
    const std::string path = written(folder, minimalPNG);
    PNGTextChunks::append({{"a", "1"}, {"b", "2"}}, path);
    // The body is the keyword, a zero, two compression bytes, an empty language tag and an empty
    // translated keyword, each with its zero, and then the text: 1 + 5 + 1 = 7 bytes. The literals
    // are split because a zero escape followed directly by a digit would be read as one octal
    // escape.
    const std::string expected = signature + ihdr +
                                 rawChunk("iTXt",
                                          std::string("a\0\0\0\0\0"
                                                      "1",
                                                      7),
                                          0x6D6E040Cu) +
                                 rawChunk("iTXt",
                                          std::string("b\0\0\0\0\0"
                                                      "2",
                                                      7),
                                          0xC58F4F2Bu) +
                                 iend;
    EXPECT_EQ(files::readWhole(path), expected);
    EXPECT_EQ(PNGTextChunks::read(path), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

TEST(PNGTextChunks, BytesAfterIENDAndExistingTextChunksStayWhereTheyAre) {
    ScratchFolder folder;
    const std::string old = PNGTextChunks::chunk("iTXt", std::string("a\0\0\0\0\0"
                                                                     "old",
                                                                     9));
    const std::string path = written(folder, signature + ihdr + old + iend + "trailer");
    // The key is now in the file three times. Nothing is merged or removed, and the reader lets
    // the last one win.
    PNGTextChunks::append({{"a", "new"}, {"a", "newer"}}, path);
    const std::string bytes = files::readWhole(path);
    EXPECT_EQ(bytes.substr(0, 8 + ihdr.size() + old.size()), signature + ihdr + old);
    // The 7 is the length of the trailing word. New chunks go before IEND, so IEND and what
    // follows keep their place relative to the end.
    EXPECT_EQ(bytes.substr(bytes.size() - iend.size() - 7), iend + "trailer");
    EXPECT_EQ(PNGTextChunks::read(path).at("a"), "newer");
}

TEST(PNGTextChunks, AnEmptyListLeavesTheFileByteIdentical) {
    ScratchFolder folder;
    const std::string path = written(folder, minimalPNG + "tail");
    PNGTextChunks::append({}, path);
    EXPECT_EQ(files::readWhole(path), minimalPNG + "tail");
}

TEST(PNGTextChunks, ScriptTextSurvivesUnchanged) {
    ScratchFolder folder;
    const std::string path = written(folder, minimalPNG);
    // Quotes, letters beyond ASCII, a CR LF pair and closing blank lines are all things a text
    // conversion could alter.
    const std::string script = "# figure \"one\"\nshow chain A as cartoon\ncolour it 'teal' — 3.4 Å\r\n\n";
    // 79 bytes is the longest keyword allowed, and an empty text is still an entry of its own.
    const std::string key79(79, 'k');
    PNGTextChunks::append({{"quib:script", script}, {key79, ""}}, path);
    const auto stored = PNGTextChunks::read(path);
    EXPECT_EQ(stored.at("quib:script"), script);
    EXPECT_EQ(stored.at(key79), "");
}

TEST(PNGTextChunks, RefusalsLeaveTheFileUnchanged) {
    // The limit counts bytes, not letters: these 40 letters take 80 bytes in UTF-8.
    const std::string twoByte80 = [] {
        std::string s;
        for (int k = 0; k < 40; ++k) s += "é";
        return s;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<PNGTextChunks::Entry> entries;
        Failure::Kind kind;
        std::string message; // after the path or key
    };
    // In the first case a good entry comes before the bad one, and still nothing may be written.
    // The cases with an empty list show that the structure is checked even when there is nothing
    // to add. 0x80000000 is one more than the largest length allowed, while a length of 1000 is
    // allowed but runs past the end, so the two fail in different ways.
    const Case cases[] = {
        {"80-byte key",
         minimalPNG,
         {{"ok", "1"}, {std::string(80, 'k'), "x"}},
         Failure::Kind::keywordTooLong,
         "PNG keyword exceeds 79 bytes and would be truncated: " + std::string(80, 'k')},
        {"40 two-byte letters",
         minimalPNG,
         {{twoByte80, "x"}},
         Failure::Kind::keywordTooLong,
         "PNG keyword exceeds 79 bytes and would be truncated: " + twoByte80},
        {"no IEND", signature + ihdr, {{"a", "1"}}, Failure::Kind::noEND, "PNG has no IEND chunk: @"},
        {"no IEND, empty list", signature + ihdr, {}, Failure::Kind::noEND, "PNG has no IEND chunk: @"},
        {"length past the end",
         signature + be32(1000) + "IDAT" + "xx" + iend,
         {},
         Failure::Kind::noEND,
         "PNG has no IEND chunk: @"},
        {"length over 2^31-1",
         signature + be32(0x80000000u) + "IDAT" + iend,
         {},
         Failure::Kind::chunkTooLong,
         "PNG chunk exceeds 2147483647 bytes: @"},
        {"signature only", signature, {}, Failure::Kind::notAPNG, "not a PNG: @"},
        {"empty file", "", {}, Failure::Kind::notAPNG, "not a PNG: @"},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), {}, Failure::Kind::notAPNG, "not a PNG: @"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = written(folder, c.bytes);
        std::string message = c.message;
        // The path is known only once the folder exists, so an @ in the expected message stands
        // for it until here.
        if (auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, path);
        try {
            PNGTextChunks::append(c.entries, path);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind(), c.kind);
            EXPECT_EQ(failure.description(), message);
        }
        EXPECT_EQ(files::readWhole(path), c.bytes);
        // Reading shares only this refusal; a missing IEND or an impossible length merely ends the
        // reading early, as the next test shows.
        if (c.kind == Failure::Kind::notAPNG) {
            EXPECT_THROW(PNGTextChunks::read(path), Failure);
        }
    }
}

TEST(PNGTextChunks, ReadingSkipsMalformedChunksAndStopsQuietly) {
    const auto text = [](std::string_view body) { return PNGTextChunks::chunk("iTXt", body); };
    struct Case {
        const char* name;
        std::string bytes;
        std::map<std::string, std::string> expected;
    };
    // After the keyword's zero a chunk needs at least the two compression bytes; with those and
    // nothing more it counts as an empty text, with only one it is skipped. The compression flag
    // and the CRC do not keep a chunk from being read. Bytes that are not valid UTF-8 turn into EF
    // BF BD, the replacement character, in keys as well as in texts.
    const Case cases[] = {
        {"keyword and compression bytes only", signature + text(std::string("k\0\0\0", 4)) + iend, {{"k", ""}}},
        {"one byte after the terminator", signature + text(std::string("k\0\0", 3)) + iend, {}},
        {"starts with a zero byte", signature + text(std::string("\0k\0\0\0\0", 6)) + iend, {}},
        {"compression flag set, read as text", signature + text(std::string("k\0\1\0\0\0z", 7)) + iend, {{"k", "z"}}},
        {"language tag and translated keyword",
         signature + text(std::string("k\0\0\0en\0kk\0v", 11)) + iend,
         {{"k", "v"}}},
        {"invalid UTF-8 replaced",
         signature + text(std::string("k\xFF\0\0\0\0\0v\xC3", 9)) + iend,
         {{"k\xEF\xBF\xBD", "v\xEF\xBF\xBD"}}},
        {"wrong CRC", signature + rawChunk("iTXt", std::string("k\0\0\0\0\0v", 7), 0) + iend, {{"k", "v"}}},
        {"chunks after IEND ignored", signature + iend + text(std::string("k\0\0\0\0\0v", 7)), {}},
        {"no IEND, chunks so far", signature + text(std::string("k\0\0\0\0\0v", 7)), {{"k", "v"}}},
        // A length the file cannot hold is never used to size the read.
        {"truncated last chunk",
         signature + text(std::string("k\0\0\0\0\0v", 7)) + be32(50) + "iTXt" + std::string("j\0\0\0\0\0w", 7),
         {{"k", "v"}}},
        {"length over 2^31-1", signature + be32(0xFFFFFFF0u) + "iTXt" + std::string("j\0\0\0\0\0w", 7) + iend, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PNGTextChunks::parsed(c.bytes, "p"), c.expected);
    }
}

TEST(PNGTextChunks, TheFileIsReplacedNotRewrittenInPlace) {
    // A second name for the old file keeps the old bytes: the new file went
    // in under a temporary name and was renamed over the target.
    ScratchFolder folder;
    const std::string path = written(folder, minimalPNG);
    const std::string other = folder.file("other-name.png");
    // Both names lead to the same stored file. Writing in place would change what either shows,
    // while a rename only moves the target's name to the new file.
    std::filesystem::create_hard_link(path, other);
    PNGTextChunks::append({{"a", "1"}}, path);
    EXPECT_EQ(files::readWhole(other), minimalPNG);
    EXPECT_EQ(PNGTextChunks::read(path).at("a"), "1");
    // Exactly the two names remain, so the temporary file is gone as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
}

TEST(PNGTextChunks, AMissingFilePassesTheFileErrorOn) {
    ScratchFolder folder;
    // The error about the file itself comes through as it is, not as a Failure about the PNG.
    EXPECT_THROW(PNGTextChunks::append({{"a", "1"}}, folder.file("absent.png")), FileError);
    EXPECT_THROW(PNGTextChunks::read(folder.file("absent.png")), FileError);
}

} // namespace
} // namespace quib
