/*
 * Runs batch scripts that write figures as SVG or PDF and checks the results from several sides:
 * exit status, printed notes, the bytes of the file, and the pixels it gives when rendered. A
 * typical test places a fixture structure, runs a script with an output path, then reads the file
 * back. SVG is searched as text and parsed as XML, while PDF goes through the poppler command-line
 * tools, and tests that need a missing tool are skipped. The pixel comparisons need a strict
 * order: write and rasterise the PDF, reset, run the look again without exporting, and then draw
 * the raster figure from the view that run left behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Export/VectorExport.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/GL/ImpostorRenderer.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

using testing::BatchTest;

class BatchVectorFigureTest : public BatchTest {
protected:
    // Goes through SetUp again before placing the structure, so one test can call it several times
    // to start over, for example between a PDF run and the raster run it is compared with.
    void adopt(const std::string& name) {
        SetUp();
        view->shown.place(StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / (name + ".cif")),
                          name);
    }
};

// Returns what the shell line prints on standard output, or an empty string when the pipe cannot
// be opened. The exit status is dropped, so callers judge by the text or by the file the tool
// leaves. Standard error is not captured unless the line itself redirects it, as the pdfinfo call
// does.
std::string command(const std::string& line) {
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        // fread gives 0 at the end of the stream or on an error, which ends the loop. Appending
        // exactly n bytes keeps a short last block right and lets null bytes through.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// Relies on the shell's `command -v`, which exits with 0 when the name resolves; the redirections
// keep the probe out of the test log.
bool hasTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Steps on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa". The tags and attributes searched for here cannot overlap themselves, so for them this
// is the plain number of occurrences.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The line of standard output that begins with `start`, without it; empty when none.
std::string lineAfter(const std::string& text, const std::string& start) {
    // Takes the first match wherever it stands, and the case matters: "figure    Wrote " finds the
    // note with the facet counts, not the "figure    wrote " line that names the path.
    const auto at = text.find(start);
    if (at == std::string::npos) return "";
    const auto end = text.find('\n', at);
    // The length leaves out both the prefix and the newline. With "ab cd\n" and the start "ab ",
    // at is 0 and end is 5, so 5 - 0 - 3 = 2 characters, "cd", are returned. The start must not
    // contain a newline itself, since end is searched from the beginning of the match.
    return text.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

TEST_F(BatchVectorFigureTest, AnSVGFigureIsWellFormedCarriesItsProvenanceAndHoldsTheCartoonAsPolygons) {
    adopt("1ubq");
    const auto figure = folder / "f.svg";
    // The script asks for SVG and the path ends in .svg as well; the next test leaves the export
    // statement out and relies on the extension.
    const int status =
        run(script("show the protein as cartoon\nexport the figure as svg\n"), {"--out", figure.string()});
    ASSERT_EQ(status, 0) << out.str() << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("figure    wrote " + figure.string() + "\n"), std::string::npos) << out.str();
    const std::string wrote = lineAfter(out.str(), "figure    Wrote ");
    EXPECT_NE(wrote.find(" cartoon facets"), std::string::npos) << out.str();
    EXPECT_TRUE(wrote.find(" \u00b7 raster layer: ") != std::string::npos ||
                wrote.ends_with(" \u00b7 no raster layer: this figure is entirely vector"))
        << wrote;
    EXPECT_EQ(out.str().find("not applied"), std::string::npos);

    const std::string text = files::readWhole(figure);
    pugi::xml_document document;
    const auto parsed = document.load_string(text.c_str());
    // Stops the test here on malformed XML, because the checks below read from the parsed tree.
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
    const pugi::xml_node svg = document.child("svg");
    ASSERT_TRUE(svg);
    // Nature single column: 89 mm at the batch figure's 4:3.
    EXPECT_STREQ(svg.attribute("width").value(), "89mm");
    // The trailing space keeps the search to opening tags that carry attributes, so closing tags
    // are not counted.
    const std::size_t polygons = count(text, "<polygon ");
    EXPECT_GT(polygons, 1000u);
    // Ties the printed note to the file: the number reported must equal the number of polygons
    // found in the text, so a facet lost or written twice after counting would show.
    EXPECT_NE(wrote.find(std::to_string(polygons) + " cartoon facets"), std::string::npos) << wrote;

    const auto entries = VectorExport::readSVGProvenance(figure.string());
    // Five entries in total, with five different keys present once each below, leave no room for
    // an unexpected sixth.
    EXPECT_EQ(entries.size(), 5u);
    for (const char* key : {"quib:script", "quib:stamp", "quib:application", "quib:created", "Description"})
        EXPECT_EQ(entries.count(key), 1u) << key;
    const auto provenance = FigureProvenance::read(entries);
    ASSERT_TRUE(provenance);
    EXPECT_NE(provenance->script.find("show the protein as cartoon\nexport the figure as svg"), std::string::npos)
        << provenance->script;
    EXPECT_EQ(provenance->application, "QUIB");
    // A leftover file with ".tmp" in its name would mean that a write was not finished or not
    // tidied up after the figure appeared.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(BatchVectorFigureTest, TheOutExtensionAloneAsksForSVGAndPenPassesAreNamedAsNotApplied) {
    adopt("1ubq");
    const auto figure = folder / "f.svg";
    // No export statement here: the format has to come from the .svg extension of the output path.
    ASSERT_EQ(run(script("show the protein as cartoon with outlines\n"), {"--out", figure.string()}), 0) << err.str();
    EXPECT_NE(out.str().find("figure    outlines not applied: SVG carries vector paths and a screen-space pass has "
                             "none. Export to .png for it.\n"),
              std::string::npos)
        << out.str();
    // The "Wrote" note comes first.
    EXPECT_LT(out.str().find("figure    Wrote "), out.str().find("figure    outlines not applied"));
    // The provenance has to be complete on this route too, not just when the script names the
    // format. The size checked next follows from the 4:3 shape: 89 × 1125 / 1500 = 66.75 mm.
    EXPECT_EQ(VectorExport::readSVGProvenance(figure.string()).size(), 5u);
    // 1500 × 1125 without an export statement, on the default preset's width.
    EXPECT_NE(files::readWhole(figure).find(R"(width="89mm" height="66.75mm")"), std::string::npos);
}

TEST_F(BatchVectorFigureTest, AVectorFigureThatCannotBeWrittenLeavesNothingAndSaysWhy) {
    adopt("1ubq");
    // The parent folder is never created, so opening the file fails with the system's "No such
    // file or directory", whose text the message below must carry.
    const auto missing = folder / "no such folder" / "f.pdf";
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", missing.string()}), 2);
    // Compared as a whole rather than searched, so a second message on standard error would fail
    // the test as well.
    EXPECT_EQ(err.str(), "figure    could not write " + missing.string() + ": No such file or directory\n");
    EXPECT_EQ(out.str().find("figure    wrote"), std::string::npos);

    // Coordinates are refused as before.
    const auto coordinates = folder / "f.pdb";
    EXPECT_EQ(run(script("show the protein as cartoon\nexport the figure as pdb\n"), {"--out", coordinates.string()}),
              2);
    EXPECT_NE(err.str().find("figure    NOT WRITTEN \u2014 PDB is not written by a batch run yet"), std::string::npos)
        << err.str();
    EXPECT_FALSE(std::filesystem::exists(coordinates));

    // No structure: no scene to export.
    SetUp();
    const auto empty = folder / "f.svg";
    // SetUp alone leaves the view without a structure, so the script runs but the export has
    // nothing to draw. The refusal must come before the output file is created.
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", empty.string()}), 2);
    EXPECT_EQ(err.str(), "figure    NOT WRITTEN \u2014 There is no scene to export yet.\n");
    EXPECT_FALSE(std::filesystem::exists(empty));
}

TEST_F(BatchVectorFigureTest, APDFFigureCarriesTheScriptAsKeywordsAndQUIBAsCreator) {
    if (!hasTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    adopt("1ubq");
    const auto figure = folder / "f.pdf";
    ASSERT_EQ(run(script("show the protein as cartoon\nexport the figure as pdf\n"), {"--out", figure.string()}), 0)
        << err.str();
    EXPECT_TRUE(files::readWhole(figure).starts_with("%PDF-"));
    EXPECT_NE(out.str().find("figure    Wrote "), std::string::npos) << out.str();
    // The newline put in front lets the first label match the same "\nLabel:" pattern as the later
    // ones. Anchoring on the newline also keeps a label from matching in the middle of a value.
    const std::string info = "\n" + command("pdfinfo '" + figure.string() + "' 2>&1");
    // Returns everything from the value to the end of the output, not just its line, because the
    // script stored as keywords spans several lines. Callers therefore use starts_with and add
    // "\n" where the end of the value matters.
    const auto field = [&info](const std::string& label) {
        const auto at = info.find("\n" + label + ":");
        if (at == std::string::npos) return std::string();
        // Skips the newline, the label and the colon: for "Creator" found at 0 this is 0 + 7 + 2 =
        // 9, the first character after the colon. The loop below then passes over the padding that
        // pdfinfo uses to align its columns.
        auto from = at + label.size() + 2;
        while (from < info.size() && info[from] == ' ') ++from;
        return info.substr(from);
    };
    // The expected text is what the scene writes for itself after the run, not the script handed
    // in, so the two may differ in wording without failing the test.
    const std::string script = view->scene.scene().scriptText(std::nullopt, ScriptLocale::enGB);
    EXPECT_TRUE(field("Keywords").starts_with(script + "\n")) << info << "\nscript:\n" << script;
    EXPECT_TRUE(field("Creator").starts_with("QUIB\n")) << info;
    EXPECT_FALSE(field("Subject").empty()) << info;
    // 89 mm wide.
    EXPECT_TRUE(field("Page size").starts_with("252.283 x ")) << info;
}

// Pixels of an image that are not white ground.
struct Coverage {
    // Both sizes stay 0 when a PPM is refused, which makes the size asserts in the test fail
    // before pixels are compared.
    int width = 0, height = 0;
    // One flag per pixel in row order, top row first, so index k is row k / width and column k %
    // width.
    std::vector<bool> inked;
};

// Reads four bytes per pixel and ignores the fourth. Since the smallest of the three colour bytes
// decides, their order within the pixel makes no difference.
Coverage coverage(const Frame& frame) {
    Coverage c{frame.width, frame.height, {}};
    c.inked.resize(std::size_t(frame.width) * std::size_t(frame.height));
    for (std::size_t k = 0; k < c.inked.size(); ++k) {
        const std::uint8_t* p = &frame.colour[4 * k];
        // One channel below 235 is enough to count as ink: pure yellow (255, 255, 0) has a minimum
        // of 0 and counts, while a pale grey of 240 passes as ground. Anti-aliased edges that are
        // almost white fall on the ground side.
        c.inked[k] = std::min({p[0], p[1], p[2]}) < 235;
    }
    return c;
}

// A binary PPM (P6, maxval 255).
Coverage coverage(const std::string& ppm) {
    Coverage c;
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    in >> magic >> c.width >> c.height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Using `>> std::ws` instead
    // would also swallow pixel bytes that happen to look like whitespace.
    in.get();
    // Has to come before tellg is used: on a stream that failed to parse, tellg gives -1, which
    // would turn into a huge offset.
    if (magic != "P6" || maxval != 255) return {};
    const std::size_t pixels = std::size_t(c.width) * std::size_t(c.height);
    // For the header "P6\n2 1\n255\n" the offset is 3 + 4 + 4 = 11. Two pixels need 6 more bytes,
    // so a text shorter than 17 is refused as cut off.
    const std::size_t at = std::size_t(in.tellg());
    if (ppm.size() < at + 3 * pixels) return {};
    c.inked.resize(pixels);
    for (std::size_t k = 0; k < pixels; ++k) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(ppm.data() + at + 3 * k);
        c.inked[k] = std::min({p[0], p[1], p[2]}) < 235;
    }
    return c;
}

// The picture a PNG of the file's size and resolution is drawn with: its
// camera keeps the legend's corner and the scale bar's free, as the page's does.
Frame pngFigure(const ScriptSession& view, const FigureFile& file) {
    // Draws from whatever the view holds now, so the script with the wanted look must have run on
    // it beforehand. The scene is passed to the camera and to the drawing alike, so the framing
    // fits what is drawn.
    const SceneGPUState figure = FigureExport::figureSceneFor(view);
    return FigureExport::drawScriptFigure(view, figure, file.width, file.height,
                                      FigureExport::figureCamera(view, figure, file.width, file.height, file.dpi))
        .frame;
}

TEST_F(BatchVectorFigureTest, APDFFigureCoversWhereThePNGFigureOfTheSameScriptDoes) {
    if (!hasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    // The colouring is kept apart from the show statement because the raster run below inserts "
    // without shadows" directly after show.
    struct Case {
        const char* entry;
        const char* show;
        const char* more;
    };
    // Coloured, so the cartoon's pixels are told from the white ground.
    for (const Case& c : {Case{"1ubq", "show the protein as cartoon", "colour the protein by rainbow\n"},
                          Case{"4hhb", "show the protein as cartoon", "colour the protein by chain\n"}}) {
        SCOPED_TRACE(c.entry);
        adopt(c.entry);
        const auto figure = folder / "f.pdf";
        ASSERT_EQ(
            run(script(std::string(c.show) + "\n" + c.more + "export the figure as pdf\n"), {"--out", figure.string()}),
            0)
            << err.str();
        // The raster of the same look at the page's pixel size: Nature single column, 4:3.
        const FigureFile file = FigureFile::choose({Canon::parse("export the figure as pdf")}, figure);
        // Starts again from the bare structure, so the raster look is not stacked on the state
        // that the PDF run left.
        adopt(c.entry);
        ASSERT_EQ(run(script(std::string(c.show) + " without shadows\n" + c.more)), 0) << err.str();
        const Coverage png = coverage(pngFigure(*view, file));

        // The page's own 2-D ink is left out of the count: the legend chip at
        // the bottom-left and the scale bar along the bottom edge.
        const double W = 89 * VectorExport::pointsPerMillimetre, H = W * file.height / file.width;
        const double pixelsPerPoint = file.width / W;
        // Rectangles in page points with the origin at the bottom left. The first one blanks a
        // strip 22 points high across the full width for the scale bar; the legend chip is added
        // when there is a legend and its layout succeeds.
        std::vector<FigureRect> ink = {{0, 0, W, 22}};
        if (const auto legend = FigureExport::figureScene(*view, GLDevice::shared()).legend)
            if (const auto chip =
                    LegendRenderer::layout(*legend, int(W), int(H), LegendRenderer::Placement::bottomLeft, 7, 72))
                ink.push_back({chip->x, chip->y, chip->chipWidth, chip->chipHeight});
        // Turns a pixel index into page points. Rows run down from the top while y runs up from
        // the bottom, hence H minus the row: pixel 0 lands at x = 0, y = H. Two points of slack
        // around each rectangle absorb soft edges, so the strip of 22 reaches up to 24.
        const auto isInk = [&](std::size_t k) {
            const double x = double(k % std::size_t(file.width)) / pixelsPerPoint;
            const double y = H - double(k / std::size_t(file.width)) / pixelsPerPoint;
            for (const FigureRect& r : ink)
                if (x >= r.x - 2 && x <= r.x + r.width + 2 && y >= r.y - 2 && y <= r.y + r.height + 2) return true;
            return false;
        };

        const std::string stem = (folder / "page").string();
        // -singlefile makes the tool write the stem plus ".ppm" without a page number, which is
        // the name read next. Scaling both axes to the figure's pixel size makes the two images
        // line up.
        command("pdftoppm -singlefile -scale-to-x " + std::to_string(file.width) + " -scale-to-y " +
                std::to_string(file.height) + " '" + figure.string() + "' '" + stem + "'");
        const Coverage page = coverage(files::readWhole(stem + ".ppm"));
        ASSERT_EQ(page.width, png.width);
        ASSERT_EQ(page.height, png.height);
        // Pixels that neither image inks are not counted, otherwise the large white ground would
        // push the agreement up whatever the cartoon looks like.
        std::int64_t both = 0, onlyPNG = 0, onlyPDF = 0;
        for (std::size_t k = 0; k < png.inked.size(); ++k) {
            if (isInk(k)) continue;
            if (png.inked[k] && page.inked[k])
                ++both;
            else if (png.inked[k])
                ++onlyPNG;
            else if (page.inked[k])
                ++onlyPDF;
        }
        const double unionCount = double(both + onlyPNG + onlyPDF);
        // Needs more than a fiftieth of the image inked in both, 33,750 pixels at 1500 × 1125. Two
        // blank images therefore cannot pass, and the division below cannot be by zero.
        ASSERT_GT(both, std::int64_t(png.inked.size()) / 50) << "the figures hardly ink";
        // Shared ink over all ink. With 900 shared, 50 in the PNG alone and 40 in the PDF alone,
        // it is 900 / 990 = 0.909 and passes; with 60 and 40 it is exactly 0.9 and fails, because
        // the bound is strict.
        const double overlap = double(both) / unionCount;
        EXPECT_GT(overlap, 0.9) << "both " << both << ", PNG only " << onlyPNG << ", PDF only " << onlyPDF;
    }
}

// An image as red, green, blue per pixel, rows top first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> rgb;
    // Has no bounds check, so the tests assert the width and height before they look pixels up.
    const std::array<int, 3>& at(std::size_t k) const { return rgb[k]; }
};

Picture picture(const Frame& frame) {
    Picture p{frame.width, frame.height, {}};
    // The frame stores blue first, so bytes 2, 1 and 0 are taken to give red, green, blue, the
    // order a PPM uses. The bound k + 3 keeps an incomplete last pixel from being read.
    for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4)
        p.rgb.push_back({frame.colour[k + 2], frame.colour[k + 1], frame.colour[k]});
    return p;
}

// A binary PPM (P6, maxval 255); empty when it is not one.
Picture picture(const std::string& ppm) {
    Picture p;
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    // Negative sizes are clamped to 0 before the conversion to unsigned, where they would become
    // enormous.
    const std::size_t pixels = std::size_t(std::max(p.width, 0)) * std::size_t(std::max(p.height, 0));
    const std::size_t at = std::size_t(in.tellg());
    // The magic is tested first, so for a text that is no PPM the offset computed above is never
    // relied on. The result is then a picture of size 0 × 0, which the callers' size asserts
    // reject.
    if (magic != "P6" || maxval != 255 || ppm.size() < at + 3 * pixels) return {};
    for (std::size_t k = 0; k < pixels; ++k) {
        const auto* c = reinterpret_cast<const std::uint8_t*>(ppm.data() + at + 3 * k);
        p.rgb.push_back({c[0], c[1], c[2]});
    }
    return p;
}

// The largest difference in a single channel, not a sum: (200, 100, 50) against (190, 160, 50)
// differs by 10, 60 and 0 and gives 60, which the tests below still accept as alike.
int farthestChannel(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Pixels k whose whole 3 × 3 neighbourhood passes, so edges that the two
// renderings anti-alias differently are left out.
std::vector<std::size_t> interior(int width, int height, const std::function<bool(std::size_t)>& passes) {
    // The loops leave out the outermost rows and columns, so `passes` is not asked about an index
    // outside the image. A 3 × 3 image can yield index 4 alone, and anything narrower or lower
    // yields nothing.
    std::vector<std::size_t> out;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            // Doubles as the loop condition, so the first neighbour that fails ends both inner
            // loops.
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1 && all; ++dx)
                    all = passes(std::size_t(y + dy) * std::size_t(width) + std::size_t(x + dx));
            if (all) out.push_back(std::size_t(y) * std::size_t(width) + std::size_t(x));
        }
    return out;
}

// Shares the figure's size and dpi between the steps of a comparison. Tests call pdfPage first,
// since it fills `file` and leaves the view in the state that pngFigure and componentAt read.
class VectorAgainstRasterTest : public BatchVectorFigureTest {
protected:
    // Writes the PDF of `look` and renders it at the figure's pixel size;
    // then runs `look` alone so the view holds the raster figure's state.
    Picture pdfPage(const std::string& entry, const std::string& look) {
        adopt(entry);
        const auto figure = folder / "f.pdf";
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns a Picture.
        EXPECT_EQ(run(script(look + "export the figure as pdf\n"), {"--out", figure.string()}), 0) << err.str();
        file = FigureFile::choose({Canon::parse("export the figure as pdf")}, figure);
        const std::string stem = (folder / "page").string();
        command("pdftoppm -singlefile -scale-to-x " + std::to_string(file.width) + " -scale-to-y " +
                std::to_string(file.height) + " '" + figure.string() + "' '" + stem + "'");
        // The page is already rendered to disk at this point, so the view can be reset and run
        // again without the export statement.
        adopt(entry);
        EXPECT_EQ(run(script(look)), 0) << err.str();
        return picture(files::readWhole(stem + ".ppm"));
    }
    // The component of the atom a raster pixel shows; empty for the ground.
    std::string componentAt(const Frame& frame, std::size_t k) const {
        // Goes from pixel to atom to residue to component name. A pixel without an atom, an atom
        // index past the table and a negative residue index all end in the empty string, so
        // callers need a single test for "nothing here".
        const auto atom = Frame::marking(frame.ids[k]);
        if (!atom || std::size_t(*atom) >= view->shown.structure()->atoms.residueIndex.size()) return "";
        const std::int32_t residue = view->shown.structure()->atoms.residueIndex[std::size_t(*atom)];
        return residue >= 0 ? view->shown.structure()->residues[std::size_t(residue)].compID : "";
    }
    // Set by pdfPage; its width, height and dpi mean nothing before that call.
    FigureFile file;
};

TEST_F(VectorAgainstRasterTest, AtomsInFrontOfTheCartoonShowOverItAndAtomsBehindItStayCovered) {
    if (!hasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const Picture page = pdfPage("4hhb", "show the protein as cartoon without shadows\ncolour the protein by chain\n");
    const int w = file.width, h = file.height;
    ASSERT_EQ(page.width, w);
    ASSERT_EQ(page.height, h);
    const Frame png = pngFigure(*view, file);
    const Picture raster = picture(png);

    // Where the raster figure shows a haem, the page shows it too, not the
    // helices it lies in front of.
    const std::vector<std::size_t> haem = interior(w, h, [&](std::size_t k) { return componentAt(png, k) == "HEM"; });
    // Guards the ratio below against a handful of pixels, or none, deciding the result or dividing
    // by zero.
    ASSERT_GT(haem.size(), 200u);
    std::size_t alike = 0;
    // Adds 1 for a pixel whose channels all lie within 60 of the raster's. The slack allows for
    // shading that differs between flat facets and the raster figure; of 201 pixels at least 171
    // must agree (171 / 201 = 0.851).
    for (std::size_t k : haem) alike += farthestChannel(page.at(k), raster.at(k)) <= 60;
    EXPECT_GT(double(alike) / double(haem.size()), 0.85) << alike << " of " << haem.size() << " haem pixels";

    // Atoms the cartoon hides in the raster figure (drawn alone through the
    // same camera, they cover the pixel) stay hidden on the page.
    const SceneGPUState figure = FigureExport::figureScene(*view, GLDevice::shared());
    // The same size and dpi as pngFigure used, so index k means the same spot in the atom image
    // and in the raster figure.
    const Camera camera = FigureExport::figureCamera(*view, figure, w, h, file.dpi);
    ImpostorRenderer renderer(GLDevice::shared());
    renderer.useScale(figure.scale);
    // Draws the atoms without the cartoon. Of this frame just the depth is used, so the lighting
    // and material chosen here do not affect the test.
    const Frame atoms =
        renderer.render(*figure.geometry, figure.bonds.get(), nullptr, figure.instances.get(), camera, w, h,
                        {1, 1, 1, 1}, Vec2{0, 0}, Material::matte, Lighting::threePoint, std::nullopt);
    // Keeps pixels where an atom would be seen if the cartoon were absent (depth below 1) but
    // where the raster figure shows an amino acid, and so the cartoon in front.
    const std::vector<std::size_t> hidden = interior(w, h, [&](std::size_t k) {
        const std::string shown = componentAt(png, k);
        return atoms.depth[k] < 1 && !shown.empty() && ComponentRef::isAminoAcid(shown);
    });
    ASSERT_GT(hidden.size(), 200u);
    alike = 0;
    for (std::size_t k : hidden) alike += farthestChannel(page.at(k), raster.at(k)) <= 60;
    EXPECT_GT(double(alike) / double(hidden.size()), 0.85) << alike << " of " << hidden.size() << " hidden pixels";
}

TEST_F(VectorAgainstRasterTest, AWhiteCartoonIsAsBrightOnThePageAsInTheRasterFigure) {
    if (!hasTool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    // White on a white ground cannot be told apart by colour, so this test picks the cartoon's
    // pixels through the atom ids of the raster frame instead.
    const Picture page = pdfPage("1ubq", "show the protein as cartoon without shadows\ncolour the protein in white\n");
    const int w = file.width, h = file.height;
    ASSERT_EQ(page.width, w);
    ASSERT_EQ(page.height, h);
    const Frame png = pngFigure(*view, file);
    const Picture raster = picture(png);
    const std::vector<std::size_t> cartoon = interior(w, h, [&](std::size_t k) {
        const std::string shown = componentAt(png, k);
        return !shown.empty() && ComponentRef::isAminoAcid(shown);
    });
    ASSERT_GT(cartoon.size(), 1000u);
    // Compares the mean of each channel, so local shading differences may cancel while an overall
    // shift in brightness does not. Means of 210 and 217 pass with a difference of 7; 210 and 219
    // do not.
    std::array<double, 3> onPage{}, inRaster{};
    for (std::size_t k : cartoon)
        for (std::size_t c = 0; c < 3; ++c) {
            onPage[c] += page.at(k)[c];
            inRaster[c] += raster.at(k)[c];
        }
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(onPage[c] / double(cartoon.size()), inRaster[c] / double(cartoon.size()), 8) << "channel " << c;
}

TEST_F(BatchVectorFigureTest, ResidueLabelsAreWrittenAsTextInVectorFigures) {
    adopt("1ubq");
    const auto figure = folder / "f.svg";
    ASSERT_EQ(run(script("show the protein as cartoon\nlabel residue 48\n"), {"--out", figure.string()}), 0)
        << err.str();
    const std::string svg = files::readWhole(figure);
    const auto at = svg.find(">LYS48/A</text>");
    ASSERT_NE(at, std::string::npos) << svg.substr(0, 400);
    // Searches backwards from the label for its opening tag, so the attributes checked below
    // belong to this label and not to other text in the figure, such as a legend.
    const std::string element = svg.substr(svg.rfind("<text", at), at - svg.rfind("<text", at));
    // 7-point bold on the page, dark with a white halo on the white ground.
    EXPECT_NE(element.find(R"(font-size="7")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(font-weight="bold")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(stroke="#ffffff")"), std::string::npos) << element;

    // Placed after the SVG checks, so those have run even where pdftotext is absent.
    if (!hasTool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto pdf = folder / "f.pdf";
    ASSERT_EQ(run(script("show the protein as cartoon\nlabel residue 48\n"), {"--out", pdf.string()}), 0) << err.str();
    // The final "-" sends the extracted text to standard output, where command can collect it.
    EXPECT_NE(command("pdftotext '" + pdf.string() + "' -").find("LYS48/A"), std::string::npos);
}

// The stroke colours of an SVG's <line> elements, with how many use each.
std::map<std::string, std::size_t> lineColours(const std::string& svg) {
    std::map<std::string, std::size_t> colours;
    for (auto at = svg.find("<line "); at != std::string::npos; at = svg.find("<line ", at + 1)) {
        const auto stroke = svg.find(R"(stroke=")", at);
        if (stroke == std::string::npos) break;
        // The search text stroke=" is 8 characters long, and the next 7 are the colour:
        // stroke="#3366cc" is counted under "#3366cc".
        ++colours[svg.substr(stroke + 8, 7)];
    }
    return colours;
}

TEST_F(BatchVectorFigureTest, TheMapsWireFrameAndTheUnitCellAreDrawnAsLinesInTheirColours) {
    // Both files are loaded by the script itself, so this test starts without adopt.
    const std::string model = (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif/3pqr.cif").string(),
                      map = (std::filesystem::path(QUIB_TEST_FIXTURES) / "maps/3pqr.ccp4").string();
    const auto figure = folder / "f.svg";
    ASSERT_EQ(
        run(script("load " + model + "\nload " + map + "\nshow the protein as cartoon\nexport the figure as svg\n"),
            {"--out", figure.string()}),
        0)
        << out.str() << err.str();
    const std::string svg = files::readWhole(figure);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(svg.c_str()));
    const auto colours = lineColours(svg);
    // A single key shows that the whole wire frame shares one stroke, and makes the use of begin()
    // below valid.
    ASSERT_EQ(colours.size(), 1u) << svg.substr(0, 400);
    // The map's blue, one colour for the whole wire frame.
    const auto& [colour, lines] = *colours.begin();
    EXPECT_GT(lines, 5000u);
    EXPECT_EQ(colour.substr(0, 1), "#");
    EXPECT_NE(colour, "#000000");
    const std::string wrote = lineAfter(out.str(), "figure    Wrote ");
    EXPECT_NE(wrote.find(", " + std::to_string(lines) + " line segments"), std::string::npos) << wrote;
    // Lines and facets are one depth-sorted list: some lines lie under the cartoon.
    EXPECT_LT(svg.find("<line "), svg.rfind("<polygon "));
    EXPECT_GT(svg.rfind("<line "), svg.find("<polygon "));

    // A slice through the map, without the wire frame or a polymer style, is facets.
    const auto slice = folder / "slice.svg";
    // Runs on the view left by the script above, which is why it can hide a cartoon and a map that
    // it never loaded.
    ASSERT_EQ(run(script("hide the cartoon\nshow the protein as sticks\nhide the map\nslice the map through the "
                         "ligand\n"),
                  {"--out", slice.string()}),
              0)
        << err.str();
    const std::string sliced = files::readWhole(slice);
    // Over a thousand polygons while the note says 0 cartoon facets: the slice's facets must not
    // be reported as cartoon.
    EXPECT_GT(count(sliced, "<polygon "), 1000u);
    EXPECT_EQ(count(sliced, "<line "), 0u);
    EXPECT_TRUE(lineAfter(out.str(), "figure    Wrote ").starts_with("0 cartoon facets, legend text")) << out.str();

    // Without the map, the unit cell's twelve edges alone, in one grey.
    adopt("1ubq");
    const auto cellSVG = folder / "cell.svg";
    ASSERT_EQ(run(script("show the protein as cartoon\nshow the unit cell\n"), {"--out", cellSVG.string()}), 0)
        << out.str() << err.str();
    const auto edges = lineColours(files::readWhole(cellSVG));
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges.begin()->second, 12u);
    const std::string grey = edges.begin()->first;
    // Grey means equal red, green and blue, so the three pairs of digits after the # must match,
    // as they do in "#808080".
    EXPECT_EQ(grey.substr(1, 2), grey.substr(3, 2));
    EXPECT_EQ(grey.substr(1, 2), grey.substr(5, 2));
}

TEST_F(BatchVectorFigureTest, ATransparentSurfaceIsWrittenAsSeeThroughFacets) {
    adopt("1ubq");
    const auto figure = folder / "f.svg";
    ASSERT_EQ(run(script("show the protein as surface, 50% transparent\n"), {"--out", figure.string()}), 0)
        << out.str() << err.str();
    const std::string svg = files::readWhole(figure);
    // Opacity is written per facet, so this count can be held against the number of polygons and
    // against the number of surface facets in the note.
    const std::size_t seeThrough = count(svg, R"(fill-opacity="0.5")");
    EXPECT_GT(seeThrough, 1000u);
    // Every surface facet is see-through: none is drawn opaque as well.
    EXPECT_EQ(seeThrough, count(svg, "<polygon "));
    const std::string wrote = lineAfter(out.str(), "figure    Wrote ");
    EXPECT_NE(wrote.find(", " + std::to_string(seeThrough) + " surface facets"), std::string::npos) << wrote;

    // Opaque, the same surface has no opacity at all.
    adopt("1ubq");
    // Writes to the same path as the transparent run, so the check also depends on the earlier
    // file being replaced.
    ASSERT_EQ(run(script("show the protein as surface\n"), {"--out", figure.string()}), 0) << err.str();
    EXPECT_EQ(count(files::readWhole(figure), R"(fill-opacity="0.5")"), 0u);
}

} // namespace
} // namespace quib
