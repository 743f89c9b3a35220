/*
 * Builds small one-page PDFs by hand and checks how drawing is slipped under the page's own
 * content. The result is the original bytes followed by an update: the new objects, a new copy of
 * the page and a table that refers back through /Prev. A file of any shape tried in the second
 * test gives no result at all. The builder counts real offsets, so a case can spoil one thing
 * while the rest of the file still holds together.
 */
#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "QUIBRender/Export/PDFUnderlay.hpp"

namespace quib {
namespace {

// A one-page file as cairo lays one out, with a table whose offsets are
// counted here; `page` and `trailer` are the page's dictionary and the
// trailer's entries after /Size.
std::string onePage(const std::string& page, const std::string& trailer = "/Root 1 0 R") {
    std::string out = "%PDF-1.5\n";
    std::vector<std::size_t> at;
    // The offset is noted before the object is written, and the object's number is how many have
    // been noted so far. The bodies refer to each other by number, so the order of the calls is
    // fixed: 3 is the page, 4 its stream and 5 its resources.
    const auto object = [&](const std::string& body) {
        at.push_back(out.size());
        out += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    object(page);
    // The length of 8 counts the seven characters of the drawing and the line break after them, so
    // it has to change with the stream.
    object("<< /Length 8 >>\nstream\n0 0 m S\n\nendstream");
    object("<< /XObject << /x1 4 0 R >> /ExtGState << /a0 << /CA 1 /ca 1 >> >> /Font << /f-0-0 4 0 R >> >>");
    const std::size_t table = out.size();
    // The six entries are the free one for object 0 and the five objects above; /Size in the
    // trailer repeats the number.
    out += "xref\n0 6\n0000000000 65535 f \n";
    // A table entry is exactly 20 bytes, which lets a reader jump to the one it wants. Hence the
    // padding to ten digits and the space before the line break.
    for (std::size_t offset : at) {
        const std::string digits = std::to_string(offset);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size 6 " + trailer + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return out;
}

// The % opens a PDF comment that ends at the line break, and /Group nests a second /Type. The
// page's keys must therefore be found at its own level, past the comment.
const std::string cairoPage = "<< /Type /Page % 1\n /Parent 2 0 R /MediaBox [ 0 0 10 10 ] /Contents 4 0 R\n"
                              " /Group << /Type /Group /S /Transparency >> /Resources 5 0 R >>";

TEST(PDFUnderlay, TheStreamsGoFirstAndTheNamesBesideThePagesOwn) {
    PDFUnderlay under;
    under.contents = {PDFUnderlay::deflated("q 1 0 0 rg 0 0 5 5 re f Q\n")};
    // One pixel, with three bytes of colour and one byte of mask.
    under.images = {{1, 1, PDFUnderlay::deflated("abc"), PDFUnderlay::deflated("d")}};
    under.opacities = {0.5};
    const std::string original = onePage(cairoPage);
    const auto whole = under.under(original);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->starts_with(original));
    // Objects 6 and 7 the image's mask and colour, 8 the stream, 3 the page again.
    EXPECT_NE(whole->find("/Contents [ 8 0 R 4 0 R ]"), std::string::npos) << *whole;
    EXPECT_NE(whole->find("/XObject << /QI0 7 0 R /x1 4 0 R >>"), std::string::npos) << *whole;
    EXPECT_NE(whole->find("/ExtGState << /QA0 << /CA 0.5 /ca 0.5 >> /a0 << /CA 1 /ca 1 >> >>"), std::string::npos);
    EXPECT_NE(whole->find("/Font << /f-0-0 4 0 R >>"), std::string::npos);
    EXPECT_NE(whole->find("/SMask 6 0 R"), std::string::npos);
    // The old /Size was 6, so the new objects take 6, 7 and 8 and the size becomes 9.
    EXPECT_NE(whole->find("/Size 9 /Root 1 0 R /Prev "), std::string::npos);
    // The new section lists the page and the three new objects in two runs.
    const std::size_t table = std::stoul(whole->substr(whole->rfind("startxref") + 9));
    EXPECT_EQ(whole->compare(table, 13, "xref\n3 1\n0000"), 0) << whole->substr(table);
    EXPECT_NE(whole->find("\n6 3\n", table), std::string::npos);

    // A page whose resources are in place and whose contents are an array.
    const auto inPlace = under.under(onePage("<< /Type /Page /Parent 2 0 R /Contents [ 4 0 R 4 0 R ] /Resources "
                                             "<< /Font << /f 4 0 R >> >> >>"));
    ASSERT_TRUE(inPlace);
    EXPECT_NE(inPlace->find("/Contents [ 8 0 R 4 0 R 4 0 R ]"), std::string::npos);
    // These resources have neither /XObject nor /ExtGState, so both are added after /Font instead
    // of being extended.
    EXPECT_NE(inPlace->find("/Resources << /Font << /f 4 0 R >> /XObject << /QI0 7 0 R >> /ExtGState << /QA0"),
              std::string::npos)
        << *inPlace;

    // What the stream says reads back.
    const std::string& stream = under.contents[0];
    std::string back(64, '\0');
    // This goes in as the room available and comes out as the number of bytes written, so only
    // that much is compared. The call expects the zlib wrapper, the same form that PDF's
    // FlateDecode reads.
    uLongf length = uLongf(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length, reinterpret_cast<const Bytef*>(stream.data()),
                         uLong(stream.size())),
              Z_OK);
    EXPECT_EQ(back.substr(0, length), "q 1 0 0 rg 0 0 5 5 re f Q\n");
}

TEST(PDFUnderlay, AFileOfAnotherShapeIsLeftAlone) {
    const PDFUnderlay under;
    const std::string good = onePage(cairoPage);
    std::string noTable = good;
    // The replacement is as long as what it replaces, here and in the next case, so offsets
    // elsewhere stay right and only the table is spoilt.
    noTable.replace(noTable.rfind("xref\n0 6"), 4, "XREF");
    std::string shortTable = good;
    shortTable.replace(shortTable.rfind("xref\n0 6"), 8, "xref\n0 9");
    std::string offByOne = good;
    // The searched text is 11 bytes long, so this changes the first digit of the table's offset.
    offByOne.replace(offByOne.find("\nstartxref\n") + 11, 1, "9");
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"nothing", ""},
        {"not a PDF", "hello"},
        {"a table that is not there", noTable},
        {"a table longer than the file holds", shortTable},
        {"a table where the file has none", offByOne},
        {"cut short", good.substr(0, good.size() / 2) + good.substr(good.rfind("startxref"))},
        {"an earlier update", onePage(cairoPage, "/Root 1 0 R /Prev 9")},
        {"encrypted", onePage(cairoPage, "/Root 1 0 R /Encrypt 4 0 R")},
        {"no catalogue", onePage(cairoPage, "")},
        {"not a page", onePage("<< /Type /Pages /Contents 4 0 R /Resources 5 0 R >>")},
        {"contents in place", onePage("<< /Type /Page /Contents << >> /Resources 5 0 R >>")},
        {"no resources", onePage("<< /Type /Page /Contents 4 0 R >>")},
        {"resources that are no dictionary", onePage("<< /Type /Page /Contents 4 0 R /Resources 4 0 R >>")},
        {"an open string", onePage("<< /Type /Page (never closed /Contents 4 0 R /Resources 5 0 R >>")},
        {"an unbalanced dictionary", onePage("<< /Type /Page /Contents 4 0 R /Resources 5 0 R")},
    };
    for (const Case& c : cases) EXPECT_FALSE(under.under(c.text)) << c.what;
    // The unspoilt file passes even with nothing to lay under it, so the refusals above come from
    // the files and not from the empty underlay.
    EXPECT_TRUE(under.under(good));
}

} // namespace
} // namespace quib
