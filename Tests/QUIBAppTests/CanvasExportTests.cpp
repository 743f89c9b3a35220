/*
 * Drives a canvas export from the raised request flag to the file on disk, or to the note that
 * says why there is none. The fixture supplies inputs whose callbacks record the panels opened and
 * the notes given, and its tests raise the flag, perform the export and read those records.
 * Scripts go through run and pile up in one session, so the order of runs decides which export
 * line counts. A windowed PNG is compared with the batch figure chunk by chunk.
 */
#include <gtest/gtest.h>

#include <map>

#include "QUIBApp/Canvas/CanvasExport.hpp"
#include "QUIBApp/Launch/LaunchSequence.hpp"
#include "QUIBApp/Launch/SelfChecks.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"
#include "QUIBRender/Export/VectorExport.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

using testing::WindowBatchTest;

// Reads four bytes, most significant first: 00 00 04 1B gives 4 * 256 + 27 = 1051. Going through
// uint8_t keeps a byte of 0x80 or more from being sign-extended where char is signed. The caller
// must make sure that at + 3 lies inside the string.
std::uint32_t exportBigEndian(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// The picture of a PNG: its header, resolution and image data chunks, without the text entries.
std::string pngPicture(const std::string& bytes) {
    std::string picture;
    // Starts after the 8-byte signature. A chunk holds 12 bytes besides its data (length, type and
    // checksum), so the condition keeps the reads of length and type in range. A length running
    // past the end shortens the copy and ends the loop.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length = exportBigEndian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR" || type == "pHYs" || type == "IDAT") picture += bytes.substr(at, length + 12);
        at += length + 12;
    }
    return picture;
}

class CanvasExportTest : public WindowBatchTest {
protected:
    void adopt() {
        view->shown.place(StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif"),
                          "1UBQ");
    }
    // A harness path names the output file directly; without one the export has to ask through
    // choose.
    CanvasExport::Inputs inputs(LayerHost::Size drawable, std::optional<std::filesystem::path> harness) {
        CanvasExport::Inputs made;
        made.view = view.get();
        made.engine = true;
        made.drawable = drawable;
        made.harness = std::move(harness);
        // Returning no path plays a user who cancels the panel. Both callbacks capture the
        // fixture, so the inputs must not outlive it.
        made.choose = [this](const CanvasExport::Panel& panel) -> std::optional<std::filesystem::path> {
            panels.push_back(panel);
            return std::nullopt;
        };
        made.onNote = [this](const std::string& note) { notes.push_back(note); };
        return made;
    }
    // Raises the view's flag as well as passing true, so that a test can see perform lower it
    // again.
    void request(const CanvasExport::Inputs& made) {
        view->requests.exportRequested = true;
        CanvasExport::perform(true, made);
    }
    std::vector<CanvasExport::Panel> panels;
    std::vector<std::string> notes;
};

TEST(CanvasExport, TheFileFollowsThePresetWidthAndTheDrawablesAspect) {
    struct Case {
        std::string format;
        JournalPreset preset;
        LayerHost::Size drawable;
        int width, height, dpi;
    };
    // The preset fixes width and dpi, and the height is the width times the drawable's aspect,
    // rounded: 1051 * 1000 / 1600 = 656.9 gives 657, and 1051 * 1200 / 1600 = 788.25 gives 788.
    const std::vector<Case> cases = {
        {"png", JournalPreset::natureSingle, {1600, 1000}, 1051, 657, 300},
        {"png", JournalPreset::natureSingle, {1600, 1200}, 1051, 788, 300},
        {"svg", JournalPreset::slide, {800, 600}, 1500, 1125, 150},
        {"pdf", JournalPreset::poster, {100, 100}, 4967, 4967, 150},
    };
    for (const Case& c : cases) {
        const FigureFile file = CanvasExport::file(ExportClause(c.preset, c.format), c.drawable);
        EXPECT_EQ(file.container, c.format);
        EXPECT_EQ(std::tuple(file.width, file.height, file.dpi), std::tuple(c.width, c.height, c.dpi))
            << c.format << " " << c.drawable.width << "x" << c.drawable.height;
    }
}

TEST_F(CanvasExportTest, ARequestThatCannotBeMetIsSaidAndTheFlagLowered) {
    CanvasExport::Inputs none = inputs({800, 600}, std::nullopt);
    none.engine = false;
    request(none);
    EXPECT_FALSE(view->requests.exportRequested.get());
    EXPECT_EQ(notes, std::vector<std::string>{CanvasExport::noEngineNote});

    adopt();
    notes.clear();
    // The engine and the structure are in place now, so the zero width alone causes the refusal.
    // It comes before any panel opens, which the empty panels list shows.
    request(inputs({0, 600}, std::nullopt));
    EXPECT_FALSE(view->requests.exportRequested.get());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("0x600 pixels"), std::string::npos) << notes[0];
    EXPECT_TRUE(panels.empty());

    // A lowered flag does nothing.
    notes.clear();
    CanvasExport::perform(false, inputs({800, 600}, std::nullopt));
    EXPECT_TRUE(notes.empty());
}

TEST_F(CanvasExportTest, ThePanelProposesAPlainBaseNameAndCancellingSaysNothing) {
    adopt();
    Structure renamed = *view->shown.structure();
    // The proposed name below shows the cleaning: letters are lowered, each slash becomes a
    // hyphen, the two dots shrink to one and the control character disappears.
    renamed.id = "Ubq/../2\x01";
    view->shown.place(std::move(renamed), view->shown.name());
    request(inputs({800, 600}, std::nullopt));
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].proposedName, "ubq-.-2.png");
    EXPECT_EQ(panels[0].message, "Export at 1051 px, 300 dpi \u2014 Nature single column");
    EXPECT_TRUE(notes.empty());
    // With no structure there is no id to build on, so the base name falls back to "figure"; the
    // extension still follows the format.
    EXPECT_EQ(CanvasExport::proposedName(nullptr, "svg"), "figure.svg");
}

TEST_F(CanvasExportTest, AFileNamedForAnotherContainerIsRefusedBeforeAnythingIsWritten) {
    adopt();
    // The export check, which cannot see the window's card, says why nothing arrived.
    const auto harnessed = folder / "win.pdf";
    ASSERT_EQ(run(script("show the protein as cartoon\n")), 0) << err.str();
    std::ostringstream checkOut, checkErr;
    std::optional<int> status;
    LaunchContext context;
    context.out = &checkOut;
    context.err = &checkErr;
    context.end = [&status](int ended) { status = ended; };
    context.scheduler = std::make_shared<LaunchScheduler>();
    // Raises the export flag itself and leaves its verdict to the scheduler. The refusal must
    // reach the view before drain runs, or the check would have no reason to print.
    SelfChecks::exportWhenReady(*view, context, harnessed.string(), 0);
    ASSERT_TRUE(view->requests.exportRequested.get());
    CanvasExport::Inputs window = inputs({1600, 1200}, harnessed);
    // Replaces the recording callback, so this note goes to the view, where the check finds it.
    window.onNote = [this](const std::string& note) { view->exportRefused(note); };
    CanvasExport::perform(true, window);
    context.scheduler->drain();
    EXPECT_EQ(status, std::optional(1));
    EXPECT_EQ(checkErr.str(), "export    NOT WRITTEN " + std::filesystem::absolute(harnessed).string() +
                                  "\nexport    The figure was not exported: the script exports png but --exportto "
                                  "names a .pdf file.\n");

    EXPECT_FALSE(std::filesystem::exists(harnessed));

    // Each run adds its lines to the same session: its last export line counts.
    struct Case {
        std::string script;
        std::string file;
        bool harness;
        std::string note;
    };
    // The order matters. The empty script must come first, while the session has no export line
    // and png is the default; after the svg case that line would still count. "win.PNG" shows that
    // the note gives the extension in lower case.
    const std::vector<Case> cases = {
        {"", "win.pdf", true, "The figure was not exported: the script exports png but --exportto names a .pdf file."},
        {"export the figure as svg\n", "win.PNG", true,
         "The figure was not exported: the script exports svg but --exportto names a .png file."},
        {"export the figure as tiff\n", "chosen.svg", false,
         "The figure was not exported: the script exports tiff but the file chosen is a .svg file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(run(script("show the protein as cartoon\n" + c.script)), 0) << err.str();
        const auto path = folder / c.file;
        CanvasExport::Inputs made = inputs({1600, 1200}, c.harness ? std::optional(path) : std::nullopt);
        // Offers the same path through the panel. The wording of the note tells which way was
        // taken: "--exportto names" for the harness, "the file chosen is" for the panel.
        made.choose = [&path](const CanvasExport::Panel&) { return std::optional(path); };
        notes.clear();
        request(made);
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(CanvasExportTest, ACoordinateFormatWritesTheCoordinates) {
    adopt();
    ASSERT_EQ(run(script("export the protein as pdb\n")), 0) << err.str();
    const auto path = folder / "out.pdb";
    request(inputs({800, 600}, path));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("Wrote ", 0), 0u) << notes[0];
    EXPECT_NE(files::readWhole(path).find("ATOM"), std::string::npos);
}

TEST_F(CanvasExportTest, AFourByThreeCanvasWritesTheBatchFigurePixelForPixel) {
    adopt();
    const std::string lines = "show the protein as cartoon\nexport the figure as png\n";
    const auto batch = folder / "batch.png";
    const int status = run(script(lines), {"--out", batch.string()});
    // A machine that cannot render skips the test; any other failure of the batch run still fails
    // it.
    if (status != 0 && err.str().find("could not render") != std::string::npos) GTEST_SKIP() << "no GL device";
    ASSERT_EQ(status, 0) << out.str() << err.str();

    const auto window = folder / "window.png";
    // The 4:3 drawable matters: it gives 1051 x 788, and a different aspect would change the
    // height.
    request(inputs({1600, 1200}, window));
    // The message is evaluated only when the expectation fails, and then there is a first note to
    // read.
    EXPECT_TRUE(notes.empty()) << notes.front();
    const std::string written = files::readWhole(window);
    // The signature takes 8 bytes and the IHDR chunk 25, so passing this makes the reads of width
    // at 16 and height at 20 safe from running off the end.
    ASSERT_GT(written.size(), 33u);
    EXPECT_EQ(exportBigEndian(written, 16), 1051u);
    EXPECT_EQ(exportBigEndian(written, 20), 788u);
    // Whole chunks are compared, with lengths and checksums, while the text entries are left out.
    EXPECT_EQ(pngPicture(written), pngPicture(files::readWhole(batch)));
    const auto entries = PNGTextChunks::read(window.string());
    EXPECT_EQ(entries.size(), 5u);
    const auto provenance = FigureProvenance::read(entries);
    ASSERT_TRUE(provenance);
    EXPECT_NE(provenance->script.find("show the protein as cartoon"), std::string::npos);

    // Each pass adds a newer export line to the session, which overrides the png line and then the
    // svg one. Unlike the PNG above, a vector export ends with a "Wrote" note.
    for (const std::string format : {"svg", "pdf"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(run(script("show the protein as cartoon\nexport the figure as " + format + "\n")), 0) << err.str();
        notes.clear();
        const auto vector = folder / ("window." + format);
        request(inputs({1600, 1200}, vector));
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().rfind("Wrote ", 0), 0u) << notes.back();
        const std::string text = files::readWhole(vector);
        if (format == "pdf")
            EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
        else
            EXPECT_EQ(VectorExport::readSVGProvenance(vector.string()).size(), 5u);
    }
}

} // namespace
} // namespace quib
