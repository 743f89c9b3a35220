#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

#include <png.h>

#include "QUIBApp/Core/BatchRun.hpp"
#include "QUIBApp/Core/CanvasWorkspace.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBRender/PNGTextChunks.hpp"
#include "QUIBStyle/FigureProvenance.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

using testing::ShellTest;

class BatchRunTest : public ShellTest {
protected:
    std::filesystem::path script(const std::string& text) {
        const auto path = folder / "s.quib";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    int run(const std::filesystem::path& path, std::vector<std::string> arguments = {}) {
        out.str({});
        err.str({});
        return BatchRun::runScriptFile(*view, path, arguments, out, err);
    }
    // The sample as loading would leave it: the structure and its name.
    void adoptUbiquitin() {
        view->structure = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif");
        view->structureName = "1UBQ";
    }
    std::ostringstream out, err;
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

TEST_F(BatchRunTest, ReportsEachStatementWithItsOutcomeDetailAndLine) {
    struct Case {
        const char* script;
        const char* expected;
        int status;
    };
    const Case cases[] = {
        {"", "script    0 statement(s) changed nothing and said nothing\n", 0},
        {"# only a comment\n\n   \t\n", "script    0 statement(s) changed nothing and said nothing\n", 0},
        {"  show the protein as cartoon\t\n",
         "recorded show the protein as cartoon\n"
         "           `show the protein as cartoon` changed nothing yet: no structure is loaded, so there are no "
         "atoms for it to act on. It is in the script and takes effect as soon as one is there \u2014 `load 1ubq`, "
         "or File \u25b8 Open.\n"
         "           line: result \u00b7 `show the protein as cartoon` changed nothing yet \u00b7 no structure is "
         "loaded, so there are no atoms for it to act on. It is in the script and takes effect as soon as one is "
         "there \u2014 `load 1ubq`, or File \u25b8 Open.\n"
         "script    0 statement(s) changed nothing and said nothing\n",
         0},
        {"undo\n",
         "said     undo\n"
         "           There is nothing to undo yet.\n"
         "           line: result \u00b7 There is nothing to undo yet.\n"
         "script    0 statement(s) changed nothing and said nothing\n",
         0},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(run(script(c.script)), c.status) << c.script;
        EXPECT_EQ(out.str(), c.expected) << c.script;
        EXPECT_EQ(err.str(), "") << c.script;
    }
}

TEST_F(BatchRunTest, ARefusedStatementKeepsStatusZeroAndAFigureWithoutAStructureEndsWithTwo) {
    const auto path = script("frobnicate the widget\n");
    EXPECT_EQ(run(path), 0);
    EXPECT_EQ(out.str().rfind("refused  frobnicate the widget\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("not understood: frobnicate the widget"), std::string::npos);

    const auto figure = folder / "f.png";
    SetUp();
    EXPECT_EQ(run(path, {"quib", "--out", figure.string()}), 2);
    EXPECT_EQ(err.str(), "figure    could not render: no structure is loaded, or the renderer refused the scene\n");
    EXPECT_EQ(out.str().find("geometry"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(figure));
}

TEST_F(BatchRunTest, UnreadableOrNonUTF8ScriptsPrintOneLineAndEndWithTwo) {
    const auto missing = folder / "missing.quib";
    EXPECT_EQ(run(missing), 2);
    EXPECT_EQ(err.str(), "cannot read " + missing.string() + "\n");
    EXPECT_EQ(out.str(), "");

    const auto latin1 = script("show the prot\xe9in\n");
    EXPECT_EQ(run(latin1), 2);
    EXPECT_EQ(err.str(), "cannot read " + latin1.string() + "\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, TheFingerprintMovesWithTheFigureAndNotWithTheWindow) {
    const std::string start = BatchRun::sceneFingerprint(*view);
    view->showScript = !view->showScript;
    view->cards.emplace_back("Data", CommandLayer::Card::Body::note("x"), std::vector<CommandLayer::Chip>{});
    EXPECT_EQ(BatchRun::sceneFingerprint(*view), start);
    view->structureName = "1UBQ";
    const std::string named = BatchRun::sceneFingerprint(*view);
    EXPECT_NE(named, start);
    view->memberOrder = {"1UBQ"};
    EXPECT_NE(BatchRun::sceneFingerprint(*view), named);
}

TEST_F(BatchRunTest, AnAdoptedStructureIsAppliedCountedAndWrittenAsAPNGCarryingItsScript) {
    adoptUbiquitin();
    const auto figure = folder / "fig.png";
    const int status = run(script("# c\nshow the protein as cartoon\n"), {"quib", "--out", figure.string()});
    ASSERT_EQ(status, 0) << out.str() << err.str();
    EXPECT_EQ(out.str().rfind("applied  show the protein as cartoon  ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("           line: "), std::string::npos);
    EXPECT_NE(out.str().find("script    0 statement(s) changed nothing and said nothing\n"), std::string::npos);
    EXPECT_NE(out.str().find("figure    wrote " + figure.string() + "\n"), std::string::npos);
    const auto geometry = ScriptReport::Geometry::parse(out.str());
    ASSERT_TRUE(geometry) << out.str();
    EXPECT_EQ(geometry->atoms, view->structure->atomCount());
    EXPECT_GT(geometry->ribbonTriangles, 0);

    const std::string bytes = files::readWhole(figure);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(bigEndian(bytes, 16), 1500u);
    EXPECT_EQ(bigEndian(bytes, 20), 1125u);
    EXPECT_EQ(bytes.find("pHYs"), std::string::npos);
    const auto entries = PNGTextChunks::read(figure.string());
    const auto provenance = FigureProvenance::read(entries);
    ASSERT_TRUE(provenance);
    EXPECT_NE(provenance->script.find("show the protein as cartoon"), std::string::npos);
    EXPECT_EQ(provenance->application, "QUIB");
    EXPECT_EQ(entries.size(), 5u);
}

TEST_F(BatchRunTest, AStatementThatReachesNoAtomIsRecordedAndATrailingOutWritesNothing) {
    adoptUbiquitin();
    const int status = run(script("colour residue 500 red\n"), {"quib", "--out"});
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str().rfind("recorded colour residue 500 in red  0\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find(" / AFFECTED NO ATOMS\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("script    0 statement(s) changed nothing and said nothing\ngeometry atoms=660 "),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("figure"), std::string::npos);
}

TEST_F(BatchRunTest, TheBackgroundInEitherWordingIsAppliedAndGroundsTheFigure) {
    adoptUbiquitin();
    for (const char* line : {"colour the background white", "colour the background in black"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(script(std::string(line) + "\n")), 0);
        EXPECT_EQ(out.str().find("AFFECTED NO ATOMS"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("changed nothing:"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().rfind("applied  colour the background in ", 0), 0u) << out.str();
    }
    const Frame frame = BatchRun::renderScriptFigure(*view);
    // The corner is ground: black, as the last line said.
    EXPECT_EQ(frame.colour[0], 0);
    EXPECT_EQ(frame.colour[1], 0);
    EXPECT_EQ(frame.colour[2], 0);
}

std::string loadLine(const char* entry) {
    return "load " + (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / entry).string() + "\n";
}

// The first pixel of a written PNG figure, as R, G, B.
std::array<int, 3> cornerOf(const std::filesystem::path& path) {
    const std::string bytes = files::readWhole(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {-1, -1, -1};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {-1, -1, -1};
    return {pixels[0], pixels[1], pixels[2]};
}

TEST_F(BatchRunTest, TheWrittenFiguresGroundIsTheColourTheScriptAsks) {
    struct Case {
        const char* line;
        const char* reported;
        std::array<int, 3> ground;
    };
    const Case cases[] = {
        {"colour the background white", "applied  colour the background in white\n", {255, 255, 255}},
        {"color the background black", "applied  colour the background in black\n", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        const auto png = folder / "ground.png";
        const std::string text = loadLine("1cbs.cif") + "show the protein as cartoon without shadows\n" + c.line + "\n";
        ASSERT_EQ(run(script(text), {"--out", png.string()}), 0) << out.str();
        EXPECT_NE(out.str().find(c.reported), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("REFUSED"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("changed nothing:"), std::string::npos) << out.str();
        EXPECT_EQ(cornerOf(png), c.ground);
    }
}

// The user's later line stands against the opening look's sticks, however it
// names the ligand, and whatever smaller style is asked for elsewhere.
TEST_F(BatchRunTest, TheLigandAsSpheresIsDrawnAsSpheresOverTheOpeningSticks) {
    for (const char* ligand : {"show the ligand as spheres without shadows",
                               "show the residues named REA as spheres without shadows"}) {
        SCOPED_TRACE(ligand);
        SetUp();
        const std::string text = loadLine("1cbs.cif") + "show the protein as cartoon without shadows\n" +
                                 "show the water as dots without shadows\n" + ligand + "\n";
        ASSERT_EQ(run(script(text)), 0) << out.str();
        const Structure& s = *view->structure;
        const SceneGPUState figure = BatchRun::figureScene(*view, GLDevice::shared());
        std::int64_t drawn = 0;
        for (std::int64_t i = 0; i < s.atomCount(); ++i) {
            if (s.residues[std::size_t(s.atoms.residueIndex[i])].compID != "REA") continue;
            EXPECT_TRUE(figure.geometry->isVisible(i)) << i;
            EXPECT_FLOAT_EQ(figure.geometry->position(i)[3], Element::radius(s.atoms.elementZ[i])) << i;
            ++drawn;
        }
        EXPECT_EQ(drawn, 22);
    }
}

// What the report says about chains and the assembly is what the file says.
TEST_F(BatchRunTest, ChainCountsAndTheAssemblyAreTheFilesOwn) {
    ASSERT_EQ(run(script(loadLine("1cbs.cif") + "count chains\n")), 0) << out.str();
    EXPECT_NE(out.str().find(" \u00b7 1 chain \u00b7 "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n           1 chain (238 residues, 1213 atoms)\n"), std::string::npos) << out.str();

    SetUp();
    ASSERT_EQ(run(script(loadLine("1ake.cif") + "count chains\nselect the assembly\n")), 0) << out.str();
    EXPECT_NE(out.str().find(" \u00b7 2 chains \u00b7 "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n           2 chains ("), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("assembly 1 holds chain A, 1 of the 2 chains deposited (A and B): its generator is the "
                             "identity, so nothing is copied. `the assembly` is not a set of atoms of its own; "
                             "`select chain A` names that chain."),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("ARE the assembly"), std::string::npos) << out.str();
}

// The shipped press sheet is found by the Publication Figure recipe, and
// running the script its figure carries adds none of its lines twice.
TEST_F(BatchRunTest, ThePressSheetIsFoundAndItsLinesAreNotSaidTwiceOnARerun) {
    const auto savedResources = ShellView::resourcesFolder();
    // The repository's own folder, as a fresh clone lays it out.
    ShellView::resourcesFolder() = std::filesystem::path(QUIB_TEST_FIXTURES).parent_path().parent_path();
    const std::string text = loadLine("1ubq.cif") + "show the protein as cartoon without shadows\n" +
                             "use the press style\ncolour the protein by chain\n";
    const int first = run(script(text));
    const std::string report = out.str();
    const std::string carried = view->scene.scene().scriptText(std::nullopt, ScriptLocale::enGB);
    SetUp();
    const int again = run(script(carried + "\n"));
    const std::string rerun = view->scene.scene().scriptText(std::nullopt, ScriptLocale::enGB);
    ShellView::resourcesFolder() = savedResources;

    EXPECT_EQ(first, 0) << report;
    EXPECT_EQ(report.find("No style sheet"), std::string::npos) << report;
    EXPECT_NE(report.find("applied  use the press style"), std::string::npos) << report;
    EXPECT_NE(carried.find("\ncolour the background in white\n"), std::string::npos) << carried;
    EXPECT_EQ(again, 0) << out.str();
    EXPECT_EQ(rerun, carried);
}

// Pixels whose colour differs by more than a rounding step.
std::int64_t differing(const Frame& a, const Frame& b) {
    std::int64_t count = 0;
    for (std::size_t k = 0; k + 3 < a.colour.size() && k + 3 < b.colour.size(); k += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.colour[k + c]) - int(b.colour[k + c])) > 8) {
                ++count;
                break;
            }
    return count;
}

TEST_F(BatchRunTest, TheScriptsCameraLinesAndMaterialShapeTheFigure) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    const Frame front = BatchRun::renderScriptFigure(*view);

    // With no camera line the figure is framed as the front view of the whole structure.
    auto device = GLDevice::shared();
    const SceneGPUState figure = BatchRun::figureScene(*view, device);
    const float aspect = 4.0f / 3;
    Camera framed = CanvasWorkspace::defaultExportCamera();
    framed.frame(BatchRun::framingPoints(figure), aspect, BatchRun::framingPadding, 0, Camera::Fit::thisOrientation);
    const Camera scripted = BatchRun::figureCamera(*view, figure, aspect);
    EXPECT_NEAR(scripted.distance, framed.distance, framed.distance * 1e-3f);

    view->submit("turn the view 90 degrees about y");
    const Frame turned = BatchRun::renderScriptFigure(*view);
    EXPECT_GT(differing(front, turned), 1500 * 1125 / 50);

    view->submit("undo");
    view->submit("colour the protein in glossy red");
    const Frame glossy = BatchRun::renderScriptFigure(*view);
    view->submit("undo");
    view->submit("colour the protein in red");
    const Frame matte = BatchRun::renderScriptFigure(*view);
    // The same picture but for the highlights.
    EXPECT_GT(differing(glossy, matte), 1000);
    EXPECT_LT(differing(glossy, matte), differing(front, turned));
}

TEST_F(BatchRunTest, RunningTheScriptAFigureCarriesGivesTheSameScript) {
    const auto first = folder / "first.png", again = folder / "again.png";
    const std::string load = "load " + (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif").string();
    ASSERT_EQ(run(script(load + "\n"), {"--out", first.string()}), 0) << out.str() << err.str();
    const auto carried = FigureProvenance::read(PNGTextChunks::read(first.string()));
    ASSERT_TRUE(carried);
    // The opening look is in the carried script; running it must not add it twice.
    EXPECT_NE(carried->script.find("show the protein as cartoon"), std::string::npos) << carried->script;
    SetUp();
    ASSERT_EQ(run(script(carried->script + "\n"), {"--out", again.string()}), 0) << out.str() << err.str();
    const auto regenerated = FigureProvenance::read(PNGTextChunks::read(again.string()));
    ASSERT_TRUE(regenerated);
    EXPECT_EQ(regenerated->script, carried->script);
    // The description counts statement lines, not the stamp comment.
    std::int64_t statements = 0;
    for (std::string_view line : text::splitWords(carried->script, "\n"))
        if (!line.starts_with("#")) ++statements;
    const auto entries = PNGTextChunks::read(again.string());
    EXPECT_NE(entries.at("Description").find("from a " + std::to_string(statements) + "-line QUIB script"),
              std::string::npos)
        << entries.at("Description");
}

TEST_F(BatchRunTest, AScaleColouringTakesItsOwnRamp) {
    adoptUbiquitin();
    view->submit("colour the protein by charge");
    const Frame frame = BatchRun::renderScriptFigure(*view);
    // Most residues are neutral, the middle of the charge ramp: near white.
    // Through the B-factor ramp they would come out the viridis middle's teal.
    std::int64_t inked = 0, teal = 0;
    for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4) {
        const int b = frame.colour[k], g = frame.colour[k + 1], r = frame.colour[k + 2];
        if (r > 245 && g > 245 && b > 245) continue;
        ++inked;
        if (g > r + 40 && std::abs(g - b) < 30) ++teal;
    }
    EXPECT_GT(inked, 10000);
    EXPECT_LT(teal, inked / 100);
}

TEST_F(BatchRunTest, AFiguresDecorationsRunTheirPenPassesAndSaySo) {
    adoptUbiquitin();
    const auto plain = folder / "plain.png", outlined = folder / "outlined.png";
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", plain.string()}), 0);
    EXPECT_EQ(out.str().find("Pen passes"), std::string::npos) << out.str();
    EXPECT_EQ(run(script("show the protein as cartoon with outlines\n"), {"--out", outlined.string()}), 0);
    EXPECT_NE(out.str().find("figure    Pen passes applied to the exported figure: "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" outlined pixels."), std::string::npos) << out.str();
    EXPECT_NE(files::readWhole(plain), files::readWhole(outlined));
}

TEST(FigureFile, TheExportStatementOrElseTheExtensionSettlesTheFile) {
    struct Case {
        std::vector<std::string> script;
        const char* out;
        const char* container;
        int width, height, dpi;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {{"show the protein as cartoon"}, "fig.png", "png", 1500, 1125, 0, {}},
        {{}, "fig.TIF", "tiff", 1500, 1125, 300, {}},
        {{}, "fig.tiff", "tiff", 1500, 1125, 300, {}},
        {{}, "fig.svg", "svg", 1500, 1125, 0, {}},
        {{}, "fig.pdf", "pdf", 1500, 1125, 0, {}},
        {{}, "fig.img", "png", 1500, 1125, 0, {}},
        // The preset's width at its resolution, the batch figure's 4:3 or the slide's own aspect.
        {{"export as png"}, "fig.png", "png", 1051, 788, 300, {}},
        {{"export as a thesis"}, "fig", "png", 1772, 1329, 300, {}},
        {{"export as tiff", "export as a slide"}, "fig.tif", "tiff", 1500, 844, 150, {}},
        {{"export as a slide at 2000x1000"}, "fig.png", "png", 1500, 844, 150,
         {"The script asks for 2000x1000; slide wins, because it is what the journal requires."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const FigureFile file = FigureFile::choose(c.script, c.out);
        EXPECT_EQ(file.container, c.container);
        EXPECT_EQ(file.width, c.width);
        EXPECT_EQ(file.height, c.height);
        EXPECT_EQ(file.dpi, c.dpi);
        EXPECT_EQ(file.notes, c.notes);
    }
    try {
        FigureFile::choose({"export the figure as svg"}, "fig.png");
        ADD_FAILURE() << "a contradicting extension was taken";
    } catch (const FigureFileRefusal& refusal) {
        EXPECT_EQ(BatchRun::failureLine("fig.png", refusal),
                  "figure    NOT WRITTEN \u2014 the script exports svg but --out names a .png file");
    }
}

TEST_F(BatchRunTest, ATIFFFigureIsATIFFAndARefusedFileLeavesTheEarlierOneWhole) {
    adoptUbiquitin();
    const auto tiff = folder / "fig.tiff";
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", tiff.string()}), 0) << err.str();
    const std::string bytes = files::readWhole(tiff);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_TRUE(bytes.starts_with(std::string("II*\0", 4)) || bytes.starts_with(std::string("MM\0*", 4)));

    const auto png = folder / "fig.png";
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", png.string()}), 0) << err.str();
    const std::string earlier = files::readWhole(png);
    EXPECT_EQ(run(script("show the protein as cartoon\nexport the figure as svg\n"), {"--out", png.string()}), 2);
    EXPECT_EQ(err.str(), "figure    NOT WRITTEN \u2014 the script exports svg but --out names a .png file\n");
    EXPECT_EQ(files::readWhole(png), earlier);
}

TEST_F(BatchRunTest, TheFigureIsNotBlankAndAFailedWriteLeavesTheEarlierFileWhole) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    const auto figure = folder / "fig.png";
    BatchRun::writeScriptFigure(*view, figure.string());

    const Frame frame = BatchRun::renderScriptFigure(*view);
    ASSERT_EQ(frame.width, 1500);
    ASSERT_EQ(frame.height, 1125);
    std::int64_t inked = 0;
    for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4)
        inked += frame.colour[k] < 250 || frame.colour[k + 1] < 250 || frame.colour[k + 2] < 250;
    // A blank frame, or one framed far off the cartoon, inks next to nothing.
    EXPECT_GT(inked, 1500 * 1125 / 100);
    const std::string earlier = files::readWhole(figure);

    const auto elsewhere = folder / "no such folder" / "fig.png";
    try {
        BatchRun::writeScriptFigure(*view, elsewhere.string());
        ADD_FAILURE() << "a figure into a missing folder was written";
    } catch (const FileError& error) {
        EXPECT_EQ(BatchRun::failureLine(elsewhere.string(), error),
                  "figure    could not write " + elsewhere.string() + ": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    view->structure.reset();
    EXPECT_THROW(BatchRun::writeScriptFigure(*view, figure.string()), FigureWriteFailure);
    EXPECT_EQ(files::readWhole(figure), earlier);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
} // namespace quib
