/*
 * Runs scripts as the command line does and checks the report, the exit status, the scene left
 * behind and the figure. Most tests take one path: script() writes the text to a file, run()
 * executes it against the view and refills out and err, and the test then reads the report or
 * draws the scene again through FigureExport. A statement that fails leaves the status at 0, while
 * an unreadable script or a figure that cannot be written ends with 2. Statements build up in the
 * view from one run to the next, so a test calls SetUp() again when a case must start from an
 * empty session. Figure checks compare pixels, atom ids or cameras between two drawings, mostly
 * with a tolerance or a least count of changed pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "QUIBApp/Batch/BatchRun.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Canvas/CameraGestures.hpp"
#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBCore/InputLimits.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Export/PNGTextChunks.hpp"
#include "QUIBRender/GL/GLDevice.hpp"
#include "QUIBRender/Scene/CPUDevice.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"
#include "QUIBStyle/Colour/ColourParser.hpp"
#include "QUIBStyle/Colour/Palette.hpp"
#include "QUIBStyle/Look/FigureProvenance.hpp"
#include "ShellFixture.hpp"

namespace quib {
namespace {

using testing::BatchTest;

// Adds a way past the `load` statement: the structure goes straight into the view, so the script
// under test has no load line. Tests that need what a load brings with it, such as the opening
// look's lines, use loadLine() or write the load out instead.
class BatchRunTest : public BatchTest {
protected:
    // The sample as loading would leave it: the structure and its name.
    void adoptUbiquitin() {
        view->shown.place(StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif"),
                          "1UBQ");
    }
};

// Reads four bytes, most significant first, as PNG stores its numbers. Each byte goes through
// uint8_t because char may be signed, and 0xDC would otherwise spread ones over the upper bits.
// The bytes 00 00 05 DC give 5 * 256 + 220 = 1500. There is no bounds check, so the caller makes
// sure that at + 3 lies inside the string.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Compares whole reports, so a change of wording, indent or order shows here first. Blank lines
// and comments are no statements. With no structure loaded a `show` line is "recorded" because it
// waits for atoms, while `undo` only answers and is "said"; neither adds to the closing count of
// statements that changed nothing and said nothing.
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
        // Each case needs an empty session: the cartoon line of the case before would otherwise
        // still be in the script when `undo` runs, and there would be something to undo.
        SetUp();
        EXPECT_EQ(run(script(c.script)), c.status) << c.script;
        EXPECT_EQ(out.str(), c.expected) << c.script;
        EXPECT_EQ(err.str(), "") << c.script;
    }
}

TEST_F(BatchRunTest, ARefusedStatementKeepsStatusZeroAndAFigureWithoutAStructureEndsWithTwo) {
    const auto path = script("frobnicate the widget\n");
    EXPECT_EQ(run(path), 0);
    // Searching backwards from position 0 can match only at position 0, so this form of rfind asks
    // whether the report starts with the text. The same idiom is used throughout the file.
    EXPECT_EQ(out.str().rfind("refused  frobnicate the widget\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("not understood: frobnicate the widget"), std::string::npos);

    // The script is the same one that has just ended with 0. Asking for a figure is what turns the
    // status into 2, because there is no structure to draw. The report then has no geometry line
    // and no file is left at the path.
    const auto figure = folder / "f.png";
    SetUp();
    EXPECT_EQ(run(path, {"quib", "--out", figure.string()}), 2);
    EXPECT_EQ(err.str(), "figure    could not render: no structure is loaded, or the renderer refused the scene\n");
    EXPECT_EQ(out.str().find("geometry"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(figure));
}

// The three unreadable scripts run one after another without SetUp(), and err is compared whole
// each time, which works because run() starts both streams afresh. Nothing reaches out, since no
// statement was run.
TEST_F(BatchRunTest, UnreadableOrNonUTF8ScriptsPrintOneLineAndEndWithTwo) {
    const auto missing = folder / "missing.quib";
    EXPECT_EQ(run(missing), 2);
    EXPECT_EQ(err.str(), "cannot read " + missing.string() + "\n");
    EXPECT_EQ(out.str(), "");

    // Text that is not UTF-8 is named by its first bad byte, where it stands and on which line.
    const auto latin1 = script("show the prot\xe9in\n");
    EXPECT_EQ(run(latin1), 2);
    EXPECT_EQ(err.str(), "cannot read " + latin1.string() +
                             ": it is not UTF-8 text (byte 0xe9 at offset 13, on line 1, is not UTF-8)\n");
    EXPECT_EQ(out.str(), "");
    const auto pml = folder / "utf16.pml";
    // The length is given because the text holds zero bytes: a string made from the pointer alone
    // would end at the first of them, after three bytes. The two bytes in front are the UTF-16
    // little-endian byte order mark, and 0xff can never occur in UTF-8, so the refusal names
    // offset 0.
    std::ofstream(pml, std::ios::binary) << std::string("\xff\xfel\0o\0a\0d\0", 10);
    EXPECT_EQ(run(pml), 2);
    EXPECT_EQ(err.str(), "cannot read " + pml.string() +
                             ": it is not UTF-8 text (byte 0xff at offset 0, on line 1, is not UTF-8)\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, AScriptOverItsSizeLimitIsRefusedUnreadWithBothSizes) {
    // Sparse: six gigabytes that take no disk, and are not read.
    for (const char* name : {"huge.quib", "huge.pml"}) {
        const auto path = folder / name;
        files::writeAtomically(path, "show the protein\n");
        // 6ull << 30 is 6,442,450,944 bytes, which the message gives as 6.4 GB because it counts
        // in powers of ten. The ull matters: the shift does not fit a 32-bit int. Enlarging a file
        // that holds one short line leaves the rest as a hole.
        std::filesystem::resize_file(path, 6ull << 30);
        EXPECT_EQ(run(path), 2);
        EXPECT_EQ(err.str(),
                  "cannot read " + path.string() + ": it is 6.4 GB, more than the 100 MB QUIB reads for a script\n");
        EXPECT_EQ(out.str(), "");
    }
}

// A line past the grammar's bound is refused in words and echoed cut short,
// and the lines after it run; a script file past its bound is refused from
// its size without being read.
TEST_F(BatchRunTest, AnOverlongLineIsRefusedAndEchoedShortAndAnOverlargeScriptIsNotRead) {
    // The words around the run of w's add 7 bytes in front and 7 behind, so the line is 14 bytes
    // past the bound. The `undo` after it shows that refusing one line does not end the script.
    const std::string line = "colour " + std::string(Canon::longestLine, 'w') + " in red";
    EXPECT_EQ(run(script(line + "\nundo\n")), 0);
    const std::string said = out.str();
    // The refused line is over 262,000 bytes long, so a report under 2000 bytes shows that it was
    // not echoed whole anywhere, neither in the heading nor in the details below it.
    EXPECT_LT(said.size(), 2000u) << said.substr(0, 400);
    const std::string length = std::to_string(line.size());
    EXPECT_EQ(said.rfind("refused  " + line.substr(0, Canon::quotedBeginning) + "\u2026 (" + length + " bytes in all)\n",
                         0),
              0u)
        << said.substr(0, 400);
    EXPECT_NE(said.find("This line is " + length + " bytes long, and a statement is at most 262144 bytes, so it was "
                        "not read."),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("said     undo\n"), std::string::npos) << said;

    const auto huge = folder / "huge.quib";
    { std::ofstream{huge} << "show the protein\n"; }
    // One byte over is the smallest size refused. Rounded, both sizes would read 100 MB, so here
    // the message gives them in full bytes. The stream above sits in its own braces so that it is
    // closed, and its text written, before the file is resized.
    std::filesystem::resize_file(huge, limits::script.bytes + 1);
    SetUp();
    EXPECT_EQ(run(huge), 2);
    EXPECT_EQ(err.str(), "cannot read " + huge.string() + ": it is 100000001 bytes, more than the 100000000 bytes "
                         "QUIB reads for a script\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, ADeviceOrFIFOIsRefusedUnreadAsTheScriptOrAsWhatItLoads) {
    // Read to its end, /dev/zero never ends and a FIFO without a writer never
    // opens: both are refused before anything is read, in words naming them.
    std::vector<std::filesystem::path> fifos;
    // The order matters below: the first two names are run as scripts themselves, and the entries
    // from index 2 on are loaded by a script. The extensions lead to different readers, for a
    // script, a structure and a map, and each of them has to look at the kind of file before
    // opening it.
    for (const char* name : {"figure.pml", "figure.quib", "model.pdb", "model.cif", "density.ccp4"}) {
        fifos.push_back(folder / name);
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0) << name;
    }
    const std::pair<std::filesystem::path, std::string> scripts[] = {
        {"/dev/zero", "a character device"}, {fifos[0], "a FIFO"}, {fifos[1], "a FIFO"}, {folder, "a directory"}};
    for (const auto& [path, kind] : scripts) {
        EXPECT_EQ(run(path), 2) << path;
        EXPECT_EQ(err.str(), "cannot read " + path.string() + ": it is " + kind + ", not a regular file\n");
        EXPECT_EQ(out.str(), "");
    }

    std::string loads = "load \"/dev/zero\"\n";
    for (std::size_t k = 2; k < fifos.size(); ++k) loads += "load \"" + fifos[k].string() + "\"\n";
    // The script itself is an ordinary file, so the status is 0 although none of its four loads
    // succeeds. A load that cannot be read is that statement's failure, not the run's.
    EXPECT_EQ(run(script(loads)), 0);
    const std::vector<std::string> refusals{
        "/dev/zero could not be read: it is a character device, not a regular file.",
        fifos[2].string() + " could not be read: it is a FIFO, not a regular file.",
        fifos[3].string() + " could not be read: it is a FIFO, not a regular file.",
        "density.ccp4 could not be read as a map: Could not read " + fifos[4].string() +
            ": it is a FIFO, not a regular file."};
    // The detail line starts after eleven spaces, and " / " joins the refusal to what the report
    // says next about the same statement. Looking for both ends shows that the refusal stands
    // whole.
    for (const std::string& said : refusals)
        EXPECT_NE(out.str().find("           " + said + " / "), std::string::npos) << said << "\n" << out.str();
    EXPECT_FALSE(view->shown.structure());
}

// Checks both directions. Opening the script panel and adding a card leave the fingerprint as it
// was, while placing a structure and then adding a member each have to change it. The structures
// are empty, so the name and the member list are enough to move it.
TEST_F(BatchRunTest, TheFingerprintMovesWithTheFigureAndNotWithTheWindow) {
    // A window's session, whose own parts must not move it.
    ShellView window(*bus, *counter);
    const std::string start = BatchRun::sceneFingerprint(window);
    window.panels.toggleScript();
    window.cards.add(
        CommandLayer::Card("Data", CommandLayer::Card::Body::note("x"), std::vector<CommandLayer::Chip>{}));
    EXPECT_EQ(BatchRun::sceneFingerprint(window), start);
    window.shown.place(Structure{}, "1UBQ");
    const std::string named = BatchRun::sceneFingerprint(window);
    EXPECT_NE(named, start);
    window.members.add(Structure{}, "1UBQ");
    EXPECT_NE(BatchRun::sceneFingerprint(window), named);
}

TEST_F(BatchRunTest, EveryValueTheFigureIsDrawnFromCountsAsAChangeAndTheScriptAloneDoesNot) {
    const SceneState start;
    SceneState said = start;
    // The revision, the script text and the recorded effects say how the scene was reached, not
    // what is drawn, so a scene that differs in these alone counts as the same figure.
    said.revision = 7;
    said.script.push_back("show the protein as cartoon");
    said.effects.emplace_back(Verb::show, "show the protein as cartoon", 0);
    EXPECT_TRUE(BatchRun::sameFigure(start, said));
    // Each lambda captures nothing and so converts to a plain function pointer. A new scene value
    // that the figure is drawn from needs a row here, since sameFigure() has to see it.
    const std::vector<std::pair<const char*, void (*)(SceneState&)>> changes = {
        {"ground", [](SceneState& s) { s.ground = "black"; }},
        {"unit cell", [](SceneState& s) { s.unitCellShown = true; }},
        {"mate radius", [](SceneState& s) { s.symmetryMateRadius = 12; }},
        {"frozen", [](SceneState& s) { s.frozen["the ligand"] = "REA 200 A"; }},
        {"style", [](SceneState& s) { s.styles["the protein"] = "cartoon"; }},
        {"map sigma", [](SceneState& s) { s.mapSigma = 2.5f; }},
    };
    for (const auto& [name, change] : changes) {
        // Each change is made to a fresh copy of the start, so one value that is compared cannot
        // hide another that is not.
        SceneState changed = start;
        change(changed);
        EXPECT_FALSE(BatchRun::sameFigure(start, changed)) << name;
    }
}

TEST_F(BatchRunTest, AnAdoptedStructureIsAppliedCountedAndWrittenAsAPNGCarryingItsScript) {
    adoptUbiquitin();
    const auto figure = folder / "fig.png";
    // The comment line and the structure placed beforehand both stay out of the report: it opens
    // with the cartoon line, which is "applied" and not "recorded" because there are atoms for it.
    const int status = run(script("# c\nshow the protein as cartoon\n"), {"quib", "--out", figure.string()});
    ASSERT_EQ(status, 0) << out.str() << err.str();
    EXPECT_EQ(out.str().rfind("applied  show the protein as cartoon  ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("           line: "), std::string::npos);
    EXPECT_NE(out.str().find("script    0 statement(s) changed nothing and said nothing\n"), std::string::npos);
    EXPECT_NE(out.str().find("figure    wrote " + figure.string() + "\n"), std::string::npos);
    // The geometry line is read back by the report's own parser. Its atom count must be the
    // structure's, and the ribbon triangles show that the cartoon was built and not merely
    // accepted as a statement.
    const auto geometry = ScriptReport::Geometry::parse(out.str());
    ASSERT_TRUE(geometry) << out.str();
    EXPECT_EQ(geometry->atoms, view->shown.structure()->atomCount());
    EXPECT_GT(geometry->ribbonTriangles, 0);

    const std::string bytes = files::readWhole(figure);
    // The 8-byte PNG signature and the whole IHDR chunk, 25 bytes, make 33. IHDR's data starts at
    // byte 16, after the signature, the chunk's length and its type, so the width is at 16 and the
    // height at 20. The length is checked first because bigEndian() does not check it.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(bigEndian(bytes, 16), 1500u);
    EXPECT_EQ(bigEndian(bytes, 20), 1125u);
    // No export line set a resolution, so the file must not claim one: pHYs is the chunk that
    // would carry it.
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
    // An `--out` with nothing after it is treated as no `--out`: the status is 0 and the report
    // has no figure line. The statement is echoed in its canonical wording, with the "in" the
    // script left out, and the 0 after it is the number of atoms it reached.
    const int status = run(script("colour residue 500 red\n"), {"quib", "--out"});
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str().rfind("recorded colour residue 500 in red  0\n", 0), 0u) << out.str();
    EXPECT_NE(out.str().find(" / AFFECTED NO ATOMS\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("script    0 statement(s) changed nothing and said nothing\ngeometry atoms=660 "),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("figure"), std::string::npos);
}

TEST_F(BatchRunTest, AStatementWhoseSubjectIsNoAtomSelectionIsRecordedNotApplied) {
    // "the surface" is a way of drawing, which the window answers with
    // "changed nothing": the report must not call the line applied.
    adoptUbiquitin();
    // Both lines run without error, so the status says nothing here. The difference is in the
    // first word and the count: 602 protein atoms for the line that was applied, and no count for
    // the line whose subject names no atoms.
    const int status = run(script("show the protein as surface\ncolour the surface by hydrophobicity\n"), {"quib"});
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_NE(out.str().find("applied  show the protein as surface  602\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("recorded colour the surface by hydrophobicity\n"
                             "           `colour the surface by hydrophobicity` changed nothing: "),
              std::string::npos)
        << out.str();
}

TEST_F(BatchRunTest, ALineOnANameGivenWithCallIsAppliedAndNotSaidToChangeNothing) {
    // The figure draws a named set through its name; the count, made with no
    // names, has none to give.
    adoptUbiquitin();
    // The name is bound by `call that` to the selection of the line before it, 43 atoms here. The
    // two lines that use the name end without a count and must still be "applied". The control is
    // the last line, whose name was never bound: it has to be "recorded", or the check would
    // accept any unknown name.
    const int status = run(script("select residues 1 to 5\ncall that the start\nshow the start as spheres\n"
                                  "colour the start in orange\nshow the finish as sticks\n"),
                           {"quib"});
    EXPECT_EQ(status, 0) << err.str();
    const std::string report = out.str();
    for (const char* line : {"applied  select residues from 1 to 5  43\n", "applied  call that the start\n",
                             "applied  show the start as spheres\n", "applied  colour the start in orange\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << report;
    // A name never given is no atoms.
    EXPECT_NE(report.find("recorded show the finish as sticks\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("the start` changed nothing"), std::string::npos) << report;
    EXPECT_EQ(report.find("start in orange` changed nothing"), std::string::npos) << report;
}

TEST_F(BatchRunTest, TheBackgroundInEitherWordingIsAppliedAndGroundsTheFigure) {
    adoptUbiquitin();
    // Both wordings run in one session, and the echo puts them into the same form with "in". The
    // second ground replaces the first, which is why the figure drawn after the loop has a black
    // corner.
    for (const char* line : {"colour the background white", "colour the background in black"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(script(std::string(line) + "\n")), 0);
        EXPECT_EQ(out.str().find("AFFECTED NO ATOMS"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("changed nothing:"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().rfind("applied  colour the background in ", 0), 0u) << out.str();
    }
    const Frame frame = FigureExport::renderScriptFigure(*view);
    // The corner is ground: black, as the last line said.
    EXPECT_EQ(frame.colour[0], 0);
    EXPECT_EQ(frame.colour[1], 0);
    EXPECT_EQ(frame.colour[2], 0);
}

// The line ends with its newline, so callers append the next statement directly; a caller that
// wants the bare statement cuts the last character off. Unlike adoptUbiquitin() this goes through
// the real load, with the lines the opening look adds.
std::string loadLine(const char* entry) {
    return "load " + (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / entry).string() + "\n";
}

// A written PNG figure's pixels as B, G, R, A, rows top first, as a frame
// holds them; empty when it does not read.
std::vector<std::uint8_t> pixelsOf(const std::filesystem::path& path) {
    const std::string bytes = files::readWhole(path);
    // libpng's simplified reader works in two steps. The version has to be set before the first,
    // and the format between the two, because it decides both the conversion and what
    // PNG_IMAGE_SIZE gives, here 4 bytes a pixel. The reader keeps pointing into `bytes` until the
    // second step is done, so the string must live that long. A row stride of 0 means tightly
    // packed rows.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

// The first pixel of a written PNG figure, as R, G, B.
std::array<int, 3> cornerOf(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> pixels = pixelsOf(path);
    // No pixel can hold -1, so a file that could not be read fails the comparison with any
    // expected colour, black included. The stored order is B, G, R, hence the reversed indices.
    if (pixels.size() < 4) return {-1, -1, -1};
    return {pixels[2], pixels[1], pixels[0]};
}

TEST_F(BatchRunTest, ComputingHydrogensReportsTheirCountAndLeavesTheStructureAsRead) {
    const Structure crambin = StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1crn.cif");
    // The expected numbers come from placing the hydrogens directly on the same file, so the test
    // holds the report to the placement and not to fixed counts. The structure in the view must
    // still have the atom count of the file: the computed hydrogens are reported, not added.
    const HydrogenPlacement::Result placed = HydrogenPlacement::place(crambin);
    ASSERT_EQ(run(script(loadLine("1crn.cif") + "compute hydrogens\n")), 0) << err.str();
    EXPECT_NE(out.str().find(std::to_string(placed.hydrogens.size()) + " hydrogens over everything \u00b7 " +
                             std::to_string(placed.determined()) + " determined by geometry, " +
                             std::to_string(placed.rotatable()) + " rotatable at a default torsion"),
              std::string::npos)
        << out.str();
    ASSERT_TRUE(view->shown.structure());
    EXPECT_EQ(view->shown.structure()->atomCount(), crambin.atomCount());
}

TEST_F(BatchRunTest, TheWrittenFiguresGroundIsTheColourTheScriptAsks) {
    struct Case {
        const char* look;
        const char* line;
        const char* reported;
        std::array<int, 3> ground;
    };
    // Raster and traced alike: a white ground is 255, never a rounding short of it.
    const Case cases[] = {
        {"without shadows", "colour the background white", "applied  colour the background in white\n", {255, 255, 255}},
        {"without shadows", "color the background black", "applied  colour the background in black\n", {0, 0, 0}},
        {"with shadows", "colour the background white", "applied  colour the background in white\n", {255, 255, 255}},
        {"with shadows", "color the background black", "applied  colour the background in black\n", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.look) + ", " + c.line);
        // Each case loads its structure anew. In one shared session the look and the ground of the
        // case before would still be in the script, and a line that did nothing could pass on its
        // predecessor's work.
        SetUp();
        const auto png = folder / "ground.png";
        const std::string text =
            loadLine("1cbs.cif") + "show the protein as cartoon " + c.look + "\n" + c.line + "\n";
        ASSERT_EQ(run(script(text), {"--out", png.string()}), 0) << out.str();
        EXPECT_NE(out.str().find(c.reported), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("REFUSED"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("changed nothing:"), std::string::npos) << out.str();
        // The top-left pixel is ground because the molecule is framed away from the edges. The
        // comparison is exact, so a ground of 254 fails; both the traced and the untraced drawing
        // have to reach the full value.
        EXPECT_EQ(cornerOf(png), c.ground);
    }
}

// The user's later line stands against the opening look's sticks, however it
// names the ligand, and whatever smaller style is asked for elsewhere.
TEST_F(BatchRunTest, TheLigandAsSpheresIsDrawnAsSpheresOverTheOpeningSticks) {
    for (const char* ligand :
         {"show the ligand as spheres without shadows", "show the residues named REA as spheres without shadows"}) {
        SCOPED_TRACE(ligand);
        SetUp();
        const std::string text = loadLine("1cbs.cif") + "show the protein as cartoon without shadows\n" +
                                 "show the water as dots without shadows\n" + ligand + "\n";
        ASSERT_EQ(run(script(text)), 0) << out.str();
        const Structure& s = *view->shown.structure();
        // The scene is built as the figure would build it, and the atoms are read from its
        // geometry, so nothing has to be judged from pixels.
        const SceneGPUState figure = FigureExport::figureScene(*view, GLDevice::shared());
        std::int64_t drawn = 0;
        for (std::int64_t i = 0; i < s.atomCount(); ++i) {
            if (s.residues[std::size_t(s.atoms.residueIndex[i])].compID != "REA") continue;
            EXPECT_TRUE(figure.geometry->isVisible(i)) << i;
            // The fourth component is the radius the atom is drawn at. The element's full radius
            // means a sphere; an atom left in the opening look's sticks would not have it.
            EXPECT_FLOAT_EQ(figure.geometry->position(i)[3], Element::radius(s.atoms.elementZ[i])) << i;
            ++drawn;
        }
        // The count keeps the loop from passing with nothing checked: if no residue matched the
        // name, none of the expectations above would have run.
        EXPECT_EQ(drawn, 22);
    }
}

// Metals shown as spheres take the colour the script gives them, though the
// opening look's sticks on the small molecules still paint their other
// heteroatoms by element.
TEST_F(BatchRunTest, MetalsShownAsSpheresTakeTheColourTheScriptGives) {
    struct Case {
        const char* entry;
        const char* colour;
        const char* word;
        std::int64_t metals;
    };
    // The two colour wordings, with and without "in", must lead to the same result, so `word`
    // holds the bare colour from which the expected palette index is made. The metal counts make
    // sure that the loop below met the atoms it is about.
    const Case cases[] = {{"4gxy.cif", "green", "green", 3}, {"5ugo.cif", "in yellow", "yellow", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SetUp();
        const std::string text = loadLine(c.entry) + "hide everything\nshow the metals as spheres\n" +
                                 "colour the metals " + c.colour + "\n";
        ASSERT_EQ(run(script(text)), 0) << out.str();
        const Structure& s = *view->shown.structure();
        const SceneGPUState figure = FigureExport::figureSceneFor(*view);
        const std::uint8_t asked = SceneRenderer::paletteIndex(ColourParser::parse(c.word), c.word);
        std::int64_t metals = 0;
        for (std::int64_t i = 0; i < s.atomCount(); ++i) {
            if (!Element::metals().contains(s.atoms.elementZ[i])) continue;
            EXPECT_TRUE(figure.geometry->isVisible(i)) << i;
            EXPECT_EQ(figure.geometry->colour(i), asked) << i;
            ++metals;
        }
        EXPECT_EQ(metals, c.metals);
    }
    // A ligand drawn in sticks keeps its heteroatoms by element under a colour.
    SetUp();
    ASSERT_EQ(run(script(loadLine("1cbs.cif") + "show the ligand as sticks\ncolour the ligand green\n")), 0)
        << out.str();
    const Structure& s = *view->shown.structure();
    const SceneGPUState figure = FigureExport::figureSceneFor(*view);
    const std::uint8_t green = SceneRenderer::paletteIndex(ColourParser::parse("green"), "green");
    std::int64_t oxygens = 0;
    for (std::int64_t i = 0; i < s.atomCount(); ++i) {
        if (s.residues[std::size_t(s.atoms.residueIndex[i])].compID != "REA") continue;
        // Compares two truth values, which checks both directions at once: a carbon, element 6,
        // must be green, and any other atom of the ligand must not be. The two oxygens counted
        // below show that there were heteroatoms to test.
        EXPECT_EQ(figure.geometry->colour(i) == green, s.atoms.elementZ[i] == 6) << i;
        oxygens += s.atoms.elementZ[i] == 8;
    }
    EXPECT_EQ(oxygens, 2);
}

// A material said for a subject is that subject's: the ligand beside a
// glossy protein is drawn as in a matte figure, the protein as in an all-glossy one.
TEST_F(BatchRunTest, AMaterialSaidForASubjectIsThatSubjectsAlone) {
    const std::string shown = loadLine("1cbs.cif") + "show the protein as cartoon without shadows\n" +
                              "show the ligand as ball and stick\nhide the water\n";
    // Starts a new session for each figure, so the three differ in their last line alone. The
    // pictures returned are copies and stay valid when the next call replaces the session.
    const auto figureOf = [&](const std::string& material) {
        SetUp();
        EXPECT_EQ(run(script(shown + material)), 0) << out.str();
        return FigureExport::drawScriptFigure(*view, 320, 240).frame;
    };
    const Frame matte = figureOf("colour the protein pale cyan\n");
    const Frame glossy = figureOf("colour everything in glossy pale cyan\n");
    const Frame mixed = figureOf("colour the protein in glossy pale cyan\n");
    // Bound after the last figureOf(), because each call sets the session up again and a reference
    // taken earlier would belong to one that has been replaced.
    const Structure& s = *view->shown.structure();
    // Equal ids mean that each pixel shows the same atom in the mixed and the matte figure. Only
    // then can the colours be compared pixel by pixel; a shifted camera would make the counts
    // below meaningless.
    ASSERT_EQ(mixed.ids, matte.ids);
    std::int64_t ligand = 0, protein = 0, ligandDiffers = 0, proteinDiffers = 0;
    for (std::size_t p = 0; p < mixed.ids.size(); ++p) {
        // A pixel of bare ground marks no atom and is skipped. Each other pixel is compared with
        // the figure that has the material its own subject should have: ligand pixels with the
        // matte one, protein pixels with the glossy one.
        const auto atom = Frame::marking(mixed.ids[p]);
        if (!atom) continue;
        const bool isLigand = s.residues[std::size_t(s.atoms.residueIndex[*atom])].compID == "REA";
        const Frame& like = isLigand ? matte : glossy;
        (isLigand ? ligand : protein) += 1;
        (isLigand ? ligandDiffers : proteinDiffers) +=
            !std::equal(mixed.colour.begin() + 4 * p, mixed.colour.begin() + 4 * p + 4, like.colour.begin() + 4 * p);
    }
    EXPECT_GT(ligand, 40);
    EXPECT_GT(protein, 2000);
    EXPECT_EQ(ligandDiffers, 0);
    // Only the protein's edges against the ligand, smoothed with its other colour there, may differ.
    EXPECT_LT(proteinDiffers, protein / 100);
    // If gloss changed nothing, the counts above would be zero for the wrong reason.
    EXPECT_NE(matte.colour, glossy.colour);
}

// What the report says about chains and the assembly is what the file says.
TEST_F(BatchRunTest, ChainCountsAndTheAssemblyAreTheFilesOwn) {
    // Chains are counted in two places, in the summary the load prints and in the answer to `count
    // chains`, and the two have to agree. The word is singular for one chain and plural for two.
    ASSERT_EQ(run(script(loadLine("1cbs.cif") + "count chains\n")), 0) << out.str();
    EXPECT_NE(out.str().find(" \u00b7 1 chain \u00b7 "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\n           1 chain (238 residues, 1213 atoms)\n"), std::string::npos) << out.str();

    SetUp();
    // This entry deposits two chains, of which the assembly takes one. The report must therefore
    // not call the chains in the file the assembly, and it names the selection that does the job.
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
    // The folder is a setting shared by the whole program. It is saved here and put back before
    // the first expectation, so that a failed check cannot leave it changed for the tests that
    // follow. The fixtures lie two levels below the repository's root, hence the two parent steps.
    const auto savedResources = ShellView::resourcesFolder();
    // The repository's own folder, as a fresh clone lays it out.
    ShellView::resourcesFolder() = std::filesystem::path(QUIB_TEST_FIXTURES).parent_path().parent_path();
    const std::string text = loadLine("1ubq.cif") + "show the protein as cartoon without shadows\n" +
                             "use the press style\ncolour the protein by chain\n";
    const int first = run(script(text));
    const std::string report = out.str();
    const std::string carried = view->scene.scene().scriptText(std::nullopt, ScriptLocale::enGB);
    SetUp();
    // Runs the script that the first run left behind. A statement that adds lines of its own, such
    // as the style sheet or the load, has to see that they are already there; the second script
    // would otherwise grow and no longer equal the first.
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

// The largest share of the frame's half-width or half-height any sphere's
// outline reaches through the camera: 1 at the frame's edge.
float reach(const Camera& camera, const std::vector<Vec4>& spheres, float aspect) {
    const Mat4 projection = camera.viewProjection(aspect);
    const float t = std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360);
    float largest = 0;
    for (const Vec4& sphere : spheres) {
        const Vec4 clip = projection * Vec4{sphere.x, sphere.y, sphere.z, 1};
        const float r = sphere.w / (clip.w * t);
        largest = std::max({largest, std::fabs(clip.x / clip.w) + r / aspect, std::fabs(clip.y / clip.w) + r});
    }
    return largest;
}

TEST_F(BatchRunTest, TheScriptsCameraLinesAndMaterialShapeTheFigure) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    const Frame opening = FigureExport::renderScriptFigure(*view);

    // With no camera line the figure is turned as a newly loaded structure is
    // first seen, then made a still as an export makes one.
    auto device = GLDevice::shared();
    const SceneGPUState figure = FigureExport::figureScene(*view, device);
    const float aspect = 4.0f / 3;
    const std::vector<Vec4> points = FigureExport::framingPoints(figure);
    // Builds the expected camera step by step: the default export camera, turned as a load turns
    // it, fitted around the pivot and then made a still. The order matters, because the fit
    // depends on the orientation and the still starts from the fitted camera. The aspect must be
    // the one figureCamera() is asked for.
    Camera loaded = CanvasWorkspace::defaultExportCamera();
    CanvasWorkspace::orientAsLoaded(loaded, *view->shown.structure());
    loaded.frame(points, aspect, FigureExport::framingPadding, 0, Camera::Fit::sphereAboutPivot);
    const Camera scripted = FigureExport::figureCamera(*view, figure, aspect);
    EXPECT_EQ(scripted, CanvasWorkspace::still(loaded, points, aspect, FigureExport::framingPadding));
    // That still reaches the padded frame and stays inside it.
    EXPECT_NEAR(reach(scripted, points, aspect), 1 / (1 + FigureExport::framingPadding), 0.01f);

    // A turn starts from that orientation, as it does in the window.
    view->submit("turn the view 90 degrees about y");
    Camera turn = loaded;
    turn.turn(90, {0, 1, 0});
    // (The deviation reads a few hundredths of a degree for equal turns: its arc cosine is that coarse.)
    EXPECT_LT(Camera::deviation(FigureExport::figureCamera(*view, figure, aspect).orientation, turn.orientation), 0.1f);
    const Frame turned = FigureExport::renderScriptFigure(*view);
    // 1500 * 1125 / 50 is 33,750 pixels, a fiftieth of the frame.
    EXPECT_GT(differing(opening, turned), 1500 * 1125 / 50);

    // Takes the turn back first, so that the two materials are seen through the same camera. The
    // second `undo` does the same for the glossy line: the matte figure must not carry both colour
    // lines.
    view->submit("undo");
    view->submit("colour the protein in glossy red");
    const Frame glossy = FigureExport::renderScriptFigure(*view);
    view->submit("undo");
    view->submit("colour the protein in red");
    const Frame matte = FigureExport::renderScriptFigure(*view);
    // The same picture but for the highlights.
    EXPECT_GT(differing(glossy, matte), 1000);
    EXPECT_LT(differing(glossy, matte), differing(opening, turned));
}

// A figure drawn without tracing is lit as its script says, and one that
// asks for ambient occlusion there says it was not drawn, rather than
// reporting the line applied and drawing three-point light under it.
TEST_F(BatchRunTest, ARasterFigureTakesTheScriptsLightingAndSaysWhatItCannotDraw) {
    // The glossy material is part of the shared lines because it keeps the figure out of the
    // tracer. The lighting is then that of the untraced drawing, which is the one under test.
    const std::string shown = loadLine("1aki.cif") + "show the protein as cartoon in glossy deep blue\n";
    const auto figureOf = [&](const std::string& lighting) {
        SetUp();
        EXPECT_EQ(run(script(shown + lighting)), 0) << out.str();
        return FigureExport::drawScriptFigure(*view, 240, 180);
    };
    const FigureExport::ScriptFigure plain = figureOf("");
    const auto says = [](const FigureExport::ScriptFigure& figure, std::string_view note) {
        return std::find(figure.notes.begin(), figure.notes.end(), note) != figure.notes.end();
    };
    for (const char* lighting : {"show the protein with rim lighting\n", "show the protein with flat lighting\n",
                                 "show the protein with dramatic lighting\n"}) {
        SCOPED_TRACE(lighting);
        const FigureExport::ScriptFigure lit = figureOf(lighting);
        // Light must not move anything. With equal atom ids at each pixel, the colour differences
        // counted next come from the lighting alone; the bound is a twentieth of the frame, 2160
        // pixels.
        ASSERT_EQ(lit.frame.ids, plain.frame.ids) << "the same atoms, lit otherwise";
        EXPECT_GT(differing(lit.frame, plain.frame), 240 * 180 / 20);
        EXPECT_FALSE(says(lit, FigureExport::occlusionNotDrawn));
    }
    const FigureExport::ScriptFigure occluded = figureOf("show the protein with ambient occlusion\n");
    EXPECT_TRUE(says(occluded, FigureExport::occlusionNotDrawn)) << "glossy, so drawn without the tracer";
    // The figure that asked for occlusion is the plain one to the last byte, and the note is what
    // tells the reader so. The plain figure itself must not carry the note.
    EXPECT_EQ(occluded.frame.colour, plain.frame.colour);
    EXPECT_FALSE(says(plain, FigureExport::occlusionNotDrawn));
}

// "the selection" is what the latest `select` line chose when the line naming
// it was said: the camera and the colours come out as if it had been written.
TEST_F(BatchRunTest, TheSelectionALineNamesIsWhatTheLatestSelectLineChose) {
    const std::string shown = loadLine("1cbs.cif") + "show the protein as cartoon without shadows\n";
    // The colours the atoms take without the colour lines.
    ASSERT_EQ(run(script(shown)), 0) << out.str();
    // Serves twice below: for the camera that no line has moved, and for the colour each atom has
    // when no colour line names it.
    const SceneGPUState plain = FigureExport::figureSceneFor(*view);
    const float aspect = 4.0f / 3;
    const Camera unmoved = FigureExport::figureCamera(*view, plain, aspect);
    SetUp();
    ASSERT_EQ(run(script(shown + "look at residue 87\n")), 0) << out.str();
    const Camera written = FigureExport::figureCamera(*view, FigureExport::figureSceneFor(*view), aspect);
    // Guards the comparison further down. If looking at the residue left the camera where it was,
    // equality with it would prove nothing about the selection.
    ASSERT_NE(written, unmoved);

    SetUp();
    // The red line is said while residue 87 is selected and the blue one after residue 90 has
    // been. Each has to keep the atoms selected at its own moment; if the name were looked up when
    // the figure is drawn, both lines would paint residue 90.
    ASSERT_EQ(run(script(shown + "select residue 87\nlook at the selection\ncolour the selection in red\n"
                                 "select residue 90\ncolour my selection in blue\n")),
              0)
        << out.str();
    const std::string report = out.str();
    EXPECT_NE(report.find("applied  look at the selection  14\n"), std::string::npos) << report;
    EXPECT_NE(report.find("applied  colour the selection in red  14\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("changed nothing:"), std::string::npos) << report;
    const Structure& s = *view->shown.structure();
    const SceneGPUState figure = FigureExport::figureSceneFor(*view);
    EXPECT_EQ(FigureExport::figureCamera(*view, figure, aspect), written);
    const std::uint8_t red = SceneRenderer::paletteIndex(ColourParser::parse("red"), "red");
    const std::uint8_t blue = SceneRenderer::paletteIndex(ColourParser::parse("blue"), "blue");
    std::int64_t reds = 0, blues = 0;
    for (std::int64_t i = 0; i < s.atomCount(); ++i) {
        // The number is optional. An empty one compares unequal to both 87 and 90, so a residue
        // without a number falls through to the colour it has in the plain scene.
        const std::optional<std::int64_t> number = s.residues[std::size_t(s.atoms.residueIndex[i])].authSeqID;
        const std::uint8_t expected = number == 87 ? red : number == 90 ? blue : plain.geometry->colour(i);
        EXPECT_EQ(figure.geometry->colour(i), expected) << i;
        reds += number == 87;
        blues += number == 90;
    }
    EXPECT_EQ(reds, 14);
    EXPECT_GT(blues, 0);
}

// With nothing selected, a line naming the selection says so in words and
// moves nothing; selecting nothing is nothing selected too.
TEST_F(BatchRunTest, NamingTheSelectionWithNothingSelectedIsRefusedInWords) {
    const std::string opening = loadLine("1ubq.cif");
    ASSERT_EQ(run(script(opening)), 0) << out.str();
    const float aspect = 4.0f / 3;
    const Camera unmoved = FigureExport::figureCamera(*view, FigureExport::figureSceneFor(*view), aspect);
    // The first case has never selected anything, and the second has selected a residue and then
    // let it go. Both must give the same words and the same camera, so a selection that has been
    // emptied may not linger.
    for (const char* before : {"", "select residue 30\nselect nothing\n"}) {
        SCOPED_TRACE(before);
        SetUp();
        ASSERT_EQ(run(script(opening + before + "look at the selection\n")), 0) << out.str();
        EXPECT_NE(out.str().find("recorded look at the selection\n"
                                 "           `look at the selection` changed nothing: 'the selection' is what the "
                                 "latest `select` line or the find box chose, and nothing is selected. Select "
                                 "something first — `select the ligand` — and `the selection` names it from then "
                                 "on. / AFFECTED NO ATOMS\n"),
                  std::string::npos)
            << out.str();
        // The camera is compared with that of the same script without the line, which shows that a
        // refused look leaves no trace in the framing.
        EXPECT_EQ(FigureExport::figureCamera(*view, FigureExport::figureSceneFor(*view), aspect), unmoved);
    }
}

TEST_F(BatchRunTest, TheFigureIsSeenFromTheSideTheWindowFirstShowsAndTurnsTheSameWay) {
    adoptUbiquitin();
    const std::unique_ptr<CanvasEngine> engine = CanvasEngine::make();
    // The canvas needs a GL device and make() gives nothing without one, so the test is skipped
    // there and not failed.
    if (!engine) GTEST_SKIP() << "no GL device";
    // 256 by 192 has the 4:3 aspect that the figure's camera is asked for below.
    engine->host().resize(256, 192, 1);
    CameraGestures gestures({});
    const Structure& structure = *view->shown.structure();
    // The canvas opening the structure, then replaying the script's camera lines.
    engine->show(structure);
    for (const char* line :
         {"show the protein as cartoon", "turn the view 90 degrees about y", "turn the view 30 degrees about x"}) {
        SCOPED_TRACE(line);
        view->submit(line);
        engine->apply(view->scene.scene(), structure);
        gestures.applyCamera(engine.get(), &structure, view->scene.scene(), false);
        const SceneGPUState figure = FigureExport::figureScene(*view, GLDevice::shared());
        EXPECT_LT(Camera::deviation(FigureExport::figureCamera(*view, figure, 4.0f / 3).orientation,
                                    engine->camera().orientation),
                  0.1f);
    }
}

TEST_F(BatchRunTest, AnAssertionSaysWhatItRecordedAndTheScriptCarriesItsRecord) {
    // One annotation finds its residue and one names a residue the file does not have. The first
    // count is in atoms, 22, while the card counts residues, 1. The second line stays "recorded"
    // and makes no assertion, which is why one is expected below.
    ASSERT_EQ(run(script(loadLine("1cbs.cif") + "annotate the ligand as the site\nannotate residue 900 as nowhere\n")),
              0)
        << err.str();
    const std::string report = out.str();
    EXPECT_NE(report.find("applied  annotate the ligand as the site  22\n"
                          "           the site: 1 residue(s)\n"
                          "           line: result \u00b7 the site \u00b7 1 residue(s)\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("recorded annotate residue 900 as nowhere  0\n"
                          "           `nowhere` resolved to no residues \u2014 nothing was recorded / "),
              std::string::npos)
        << report;
    EXPECT_EQ(view->annotations.assertions().size(), 1u);
    // The stored script carries a record under the statement, with the residues it resolved to and
    // the day it was made. The day is taken from the code's own stamp, so the test does not depend
    // on when it runs.
    EXPECT_NE(view->script.text().find("annotate the ligand as the site\n     -> v1 \u00b7 1 residue(s): REA200/A [" +
                                       AssertedAnnotation::stampToday() + "]\n"),
              std::string::npos)
        << view->script.text();
}

TEST_F(BatchRunTest, ABindingLineReplaysWithTheStatementAboveItAndIsNoLineOfItsOwn) {
    // The record comes from a script that was saved earlier. It must be taken together with the
    // statement above it: it has no entry in the report, is not refused, and keeps its old stamp
    // instead of being made anew.
    const std::string record = "   -> v1 \u00b7 1 residue(s): REA200/A [2026-01-01]";
    ASSERT_EQ(run(script(loadLine("1cbs.cif") + "annotate the ligand as the site\n" + record + "\n")), 0) << err.str();
    EXPECT_EQ(out.str().find("\n" + record), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("refused"), std::string::npos) << out.str();
    // The record the file carries stays, date and all, under its statement.
    EXPECT_NE(view->script.text().find("annotate the ligand as the site\n  " + record), std::string::npos)
        << view->script.text();
    EXPECT_EQ(view->annotations.assertions().size(), 1u);
}

TEST_F(BatchRunTest, EachLineIsReadOnceFromTheFileToTheWrittenFigure) {
    const std::string load = loadLine("1cbs.cif");
    const std::string record = "   -> v1 \u00b7 1 residue(s): REA200/A [2026-01-01]";
    // Canonical lines, a line under a frozen record, one its echo rewords and
    // one whose subject no name in the scene holds.
    const std::vector<std::string> lines = {load.substr(0, load.size() - 1), "show the protein as cartoon without shadows",
                                            "annotate the ligand as the site", "colour the ligand red",
                                            "show zorp"};
    const std::string text = lines[0] + "\n# a comment\n" + lines[1] + "\n" + lines[2] + "\n" + record + "\n" +
                             lines[3] + "\n" + lines[4] + "\n";
    const auto figure = folder / "once.png";
    // Made before the run, so that it is there to count the reads the run makes.
    const Canon::ReadCount reads;
    ASSERT_EQ(run(script(text), {"--out", figure.string()}), 0) << out.str() << err.str();
    // Reading a line twice costs time, and it could also give another result once the scene has
    // changed. One read each has to serve the report, the scene and the written figure alike.
    for (const std::string& line : lines) EXPECT_EQ(reads.of(line), 1) << line;
    // The opening look's lines too, and what is no statement is never read as one.
    EXPECT_EQ(reads.of("colour the protein by rainbow"), 1);
    EXPECT_NE(view->script.text().find("colour the protein by rainbow"), std::string::npos) << view->script.text();
    EXPECT_EQ(reads.of("# a comment"), 0);
    EXPECT_EQ(reads.of(text::trimmedSpacesAndTabs(record)), 0);
    // Reworded by its echo, the line is read as it reads back, once.
    EXPECT_EQ(reads.of("colour the ligand in red"), 1);
    EXPECT_NE(out.str().find("applied  colour the ligand in red"), std::string::npos) << out.str();
}

TEST_F(BatchRunTest, RunningTheScriptAFigureCarriesGivesTheSameScript) {
    const auto first = folder / "first.png", again = folder / "again.png";
    const std::string load = "load " + (std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1ubq.cif").string();
    // Untraced, to keep the test quick; the opening look's colouring still comes in.
    ASSERT_EQ(run(script(load + "\nshow the protein as cartoon without shadows\n"), {"--out", first.string()}), 0)
        << out.str() << err.str();
    const auto carried = FigureProvenance::read(PNGTextChunks::read(first.string()));
    ASSERT_TRUE(carried);
    // The opening look is in the carried script; running it must not add it twice.
    EXPECT_NE(carried->script.find("colour the protein by rainbow"), std::string::npos) << carried->script;
    SetUp();
    // The figure is used as the only record: its script is read from the PNG's text entries and
    // run in a fresh session. The script read from the second figure must equal the first
    // character for character, so a line that is dropped, doubled or reworded on the way shows up.
    ASSERT_EQ(run(script(carried->script + "\n"), {"--out", again.string()}), 0) << out.str() << err.str();
    const auto regenerated = FigureProvenance::read(PNGTextChunks::read(again.string()));
    ASSERT_TRUE(regenerated);
    EXPECT_EQ(regenerated->script, carried->script);
    // The description counts statement lines, not the stamp comment.
    std::int64_t statements = 0;
    // Lines that start with # are comments and do not count. The rest must agree with the number
    // in the Description entry of the file.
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
    const Frame frame = FigureExport::renderScriptFigure(*view);
    // Most residues are neutral, the middle of the charge ramp: near white.
    // Through the B-factor ramp they would come out the viridis middle's teal.
    std::int64_t inked = 0, teal = 0;
    for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4) {
        // The bytes are in the order B, G, R. Pixels near white are passed over as ground, and the
        // rest count as ink.
        const int b = frame.colour[k], g = frame.colour[k + 1], r = frame.colour[k + 2];
        if (r > 245 && g > 245 && b > 245) continue;
        ++inked;
        // Teal here means green well above red and close to blue. The middle of viridis, about 33,
        // 145, 140 in red, green and blue, meets it: 145 is more than 73, and green and blue are 5
        // apart. Fewer than one inked pixel in a hundred may look like that.
        if (g > r + 40 && std::abs(g - b) < 30) ++teal;
    }
    EXPECT_GT(inked, 10000);
    EXPECT_LT(teal, inked / 100);
}

TEST_F(BatchRunTest, AFiguresDecorationsRunTheirPenPassesAndSaySo) {
    adoptUbiquitin();
    const auto plain = folder / "plain.png", outlined = folder / "outlined.png";
    // The plain figure is the control: the outline pass must be neither run nor reported for it.
    // The second run asks for outlines, and its report has to say how many pixels they touched.
    // Comparing the files shows that the pass reached the written picture and not just the report.
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", plain.string()}), 0);
    EXPECT_EQ(out.str().find("Pen passes"), std::string::npos) << out.str();
    EXPECT_EQ(run(script("show the protein as cartoon with outlines\n"), {"--out", outlined.string()}), 0);
    EXPECT_NE(out.str().find("figure    Pen passes applied to the exported figure: "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" outlined pixels."), std::string::npos) << out.str();
    EXPECT_NE(files::readWhole(plain), files::readWhole(outlined));
}

std::filesystem::path fixture(const std::string& path) { return std::filesystem::path(QUIB_TEST_FIXTURES) / path; }

// The size the map figures are compared at: their wires need no more.
constexpr int width = 600, height = 450;

// Pixels within a few steps of the map's contour colour, the base blue.
std::int64_t inMapBlue(const Frame& frame) {
    const Colour blue = *Palette::colour("blue", Palette::Step::base);
    const auto byte = [](float channel) { return int(std::lround(channel * 255)); };
    const int r = byte(blue.r), g = byte(blue.g), b = byte(blue.b);
    std::int64_t count = 0;
    for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4)
        count += std::abs(int(frame.colour[k]) - b) < 40 && std::abs(int(frame.colour[k + 1]) - g) < 40 &&
                 std::abs(int(frame.colour[k + 2]) - r) < 40;
    return count;
}

TEST_F(BatchRunTest, AMapScriptContoursTheMapOfThreePQRInTheFigure) {
    const std::string model = fixture("mmcif/3pqr.cif").string(), map = fixture("maps/3pqr.ccp4").string();
    const auto figure = folder / "map.png";
    const int status = run(script("load " + model + "\nload " + map +
                                  "\nshow the protein as cartoon without shadows\ncontour the map at 1.5 sigma\n"),
                           {"--out", figure.string()});
    ASSERT_EQ(status, 0) << out.str() << err.str();
    // The map's own line says what was read; the contour is the script's, at its level.
    EXPECT_NE(out.str().find("applied  load " + map + "\n           Map: 3pqr.ccp4 \u00b7 69\u00d7100\u00d759 grid\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("applied  show the map at 1.5 sigma\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("not an atom selection"), std::string::npos) << out.str();
    // The volume must be there before its columns are read. The scene then holds the path of the
    // map and the level from the script; 1.5 has an exact binary value, so it can be compared
    // without a tolerance.
    ASSERT_TRUE(view->map.volume());
    EXPECT_EQ(view->map.volume()->columns(), 69);
    EXPECT_EQ(view->map.url(), fixture("maps/3pqr.ccp4"));
    EXPECT_EQ(view->scene.scene().mapSigma, 1.5f);
    // The script shows the map itself, so opening it adds no `show the map` of its own.
    const auto carried = FigureProvenance::read(PNGTextChunks::read(figure.string()));
    ASSERT_TRUE(carried);
    // The newline in the searched text matters: `show the map at 1.5 sigma` does not contain it at
    // that place, so only a bare `show the map` would be found.
    EXPECT_EQ(carried->script.find("show the map\n"), std::string::npos) << carried->script;
    EXPECT_NE(carried->script.find("load " + map +
                                   "\nshow the protein as cartoon without shadows\nshow the map at "
                                   "1.5 sigma"),
              std::string::npos)
        << carried->script;

    // The contour is drawn in the map's blue over the cartoon.
    const Frame contoured = FigureExport::renderScriptFigure(*view, width, height);
    const SceneGPUState built = FigureExport::figureScene(*view, GLDevice::shared());
    ASSERT_TRUE(built.mapMesh);
    EXPECT_NE(built.mapContour.value_or("").find("+1.5\u03c3"), std::string::npos) << built.mapContour.value_or("");
    ASSERT_TRUE(built.ribbonBuffers);
    // The contour's wires travel as line indices in the same buffers as the ribbon's triangles.
    EXPECT_GT(built.ribbonBuffers->lineIndexCount(), 10000);

    // The same script without the map has none of that blue.
    SetUp();
    ASSERT_EQ(run(script("load " + model + "\nshow the protein as cartoon without shadows\n")), 0) << out.str();
    const Frame plain = FigureExport::renderScriptFigure(*view, width, height);
    // A twentieth of the frame is 13,500 pixels. The map has to put that much blue into the
    // picture, and the cartoon alone may show at most a twentieth of what the map does, so blue in
    // the cartoon cannot pass for the contour.
    EXPECT_GT(inMapBlue(contoured), width * height / 20) << inMapBlue(plain);
    EXPECT_LT(inMapBlue(plain), inMapBlue(contoured) / 20);
    EXPECT_GT(differing(contoured, plain), width * height / 20);
}

TEST_F(BatchRunTest, AMapWithoutAPolymerStyleAndASliceThroughItAreDrawnToo) {
    const std::string map = fixture("maps/3pqr.ccp4").string();
    ASSERT_EQ(run(script("load " + fixture("mmcif/3pqr.cif").string() + "\nload " + map +
                         "\nhide the cartoon\nshow the protein as sticks without shadows\n")),
              0)
        << out.str();
    // Opening the map showed it, in a line after the load's.
    const auto lines = scriptLines();
    const auto loaded = std::find(lines.begin(), lines.end(), "load " + map);
    ASSERT_NE(loaded, lines.end());
    ASSERT_NE(loaded + 1, lines.end());
    EXPECT_EQ(*(loaded + 1), "show the map");
    const SceneGPUState wires = FigureExport::figureScene(*view, GLDevice::shared());
    ASSERT_TRUE(wires.mapMesh);
    ASSERT_TRUE(wires.ribbonBuffers);
    // With the cartoon hidden there is no triangle to draw, but the buffers must exist all the
    // same: they carry the wires. A scene that made them for a ribbon only would lose the map.
    EXPECT_EQ(wires.ribbonBuffers->indexCount(), 0);
    EXPECT_GT(wires.ribbonBuffers->lineIndexCount(), 10000);
    const Frame sticks = FigureExport::renderScriptFigure(*view, width, height);
    EXPECT_GT(inMapBlue(sticks), width * height / 20);

    view->submit("slice the map through the ligand");
    const SceneGPUState sliced = FigureExport::figureScene(*view, GLDevice::shared());
    ASSERT_TRUE(sliced.sliceMesh);
    // The slice is the only surface in the buffers, so their triangle indices are exactly the
    // slice's. A larger number would mean that the hidden cartoon had come back.
    EXPECT_EQ(sliced.ribbonBuffers->indexCount(), std::int64_t(sliced.sliceMesh->indices.size()));
    EXPECT_GT(differing(FigureExport::renderScriptFigure(*view, width, height), sticks), width * height / 50);
}

TEST_F(BatchRunTest, AMapShownWithinADistanceOfTheLigandIsDrawnOnlyThere) {
    const std::string opening = "load " + fixture("mmcif/1cbs.cif").string() + "\nload " +
                                fixture("maps/1cbs_map.mtz").string() + " as the map\n";
    ASSERT_EQ(run(script(opening)), 0) << out.str();
    // The map as opening it shows it, without a distance, is the measure for the carved one, which
    // may keep less than a fifth of its triangles.
    const SceneGPUState whole = FigureExport::figureScene(*view, GLDevice::shared());
    ASSERT_TRUE(whole.mapMesh);

    SetUp();
    ASSERT_EQ(run(script(opening + "show the map within 2 \u00c5 of the ligand\nshow the map at 1.5 sigma\n")), 0)
        << out.str();
    const SceneGPUState carved = FigureExport::figureScene(*view, GLDevice::shared());
    ASSERT_TRUE(carved.mapMesh);
    const InterleavedMesh& mesh = *carved.mapMesh;
    EXPECT_GT(mesh.triangleCount(), 0);
    EXPECT_LT(mesh.triangleCount(), whole.mapMesh->triangleCount() / 5);
    std::vector<Vec3> ligand;
    for (const Residue& residue : view->shown.structure()->residues)
        if (residue.compID == "REA")
            for (std::int64_t a = residue.atoms.lower; a < residue.atoms.upper; ++a)
                ligand.push_back(view->shown.structure()->atoms.position(std::size_t(a)));
    // Without this check a renamed ligand would leave the list empty, and each triangle would then
    // fail as too far from it, which would hide the real cause.
    ASSERT_FALSE(ligand.empty());
    const auto near = [&](std::uint32_t index) {
        const MeshVertex& v = mesh.vertices[index];
        return std::any_of(ligand.begin(), ligand.end(), [&](const Vec3& p) {
            return (v.x - p.x) * (v.x - p.x) + (v.y - p.y) * (v.y - p.y) + (v.z - p.z) * (v.z - p.z) <= 4.0f;
        });
    };
    // A triangle stays whole when one corner is within the radius.
    for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
        ASSERT_TRUE(near(mesh.indices[k]) || near(mesh.indices[k + 1]) || near(mesh.indices[k + 2])) << k / 3;
}

TEST_F(BatchRunTest, AnMTZOpenedAsTheMapIsSummedShownAndSharpened) {
    const std::string reflections = fixture("maps/1cbs_map.mtz").string();
    // The file holds reflections and no grid, so the map has to be computed by a Fourier transform
    // first. The report says which columns were used, the resolution, the size of the grid and the
    // number of reflections, and the whole line is compared.
    ASSERT_EQ(run(script("load " + fixture("mmcif/1cbs.cif").string() + "\nload " + reflections +
                         " as the map\nshow the protein as cartoon without shadows\n")),
              0)
        << out.str();
    EXPECT_NE(
        out.str().find("\n           Map: FWT/PHWT \u2192 2mFo-DFc, 1.8 \u00c5 \u00b7 FFT 24\u00d725\u00d740 from "
                       "14540 reflections   [frozen]\n"),
        std::string::npos)
        << out.str();
    EXPECT_TRUE(view->scene.scene().mapShown);
    const Frame unsharpened = FigureExport::renderScriptFigure(*view, width, height);
    EXPECT_GT(inMapBlue(unsharpened), width * height / 100);

    // Sharpening goes back to the reflections and transforms them again, as the card says. The map
    // must then have changed in the picture as well as in its stored value; a two-hundredth of the
    // frame is 1350 pixels.
    view->submit("sharpen the map by -30");
    EXPECT_NE(cardTexts().back().find("Re-transformed at -30 \u00c5\u00b2: FWT/PHWT"), std::string::npos)
        << cardTexts().back();
    EXPECT_EQ(view->map.sharpenB(), -30.0f);
    EXPECT_GT(differing(FigureExport::renderScriptFigure(*view, width, height), unsharpened), width * height / 200);
}

TEST_F(BatchRunTest, TheShowTheMapThatOpeningAMapImpliesIsCarriedOnceThroughAReplay) {
    const auto first = folder / "first.png", again = folder / "again.png";
    const std::string map = fixture("maps/3pqr.ccp4").string();
    ASSERT_EQ(run(script("load " + fixture("mmcif/1ubq.cif").string() +
                         "\nshow the protein as cartoon without shadows\nload " + map + "\n"),
                  {"--out", first.string()}),
              0)
        << out.str() << err.str();
    const auto carried = FigureProvenance::read(PNGTextChunks::read(first.string()));
    ASSERT_TRUE(carried);
    // The script that was run ends with the load, while the carried one ends with a `show the map`
    // that opening the map added. On the replay that line is already there, so the load must not
    // add a second one.
    EXPECT_TRUE(carried->script.ends_with("\nload " + map + "\nshow the map")) << carried->script;
    SetUp();
    ASSERT_EQ(run(script(carried->script + "\n"), {"--out", again.string()}), 0) << out.str() << err.str();
    const auto regenerated = FigureProvenance::read(PNGTextChunks::read(again.string()));
    ASSERT_TRUE(regenerated);
    EXPECT_EQ(regenerated->script, carried->script);
}

TEST_F(BatchRunTest, AMapLineWithNoMapOpenSaysWhatTheSceneBuilderSays) {
    adoptUbiquitin();
    // The status is 0 and the first two lines count as applied, since they are valid requests that
    // a map opened later could meet. Sharpening works on the map itself and is reported as not
    // applied. The expected notes come from the scene builder's own functions, so the report and
    // the builder cannot drift apart.
    EXPECT_EQ(run(script("show the map\nslice the map through residue 10\nsharpen the map by 20\n")), 0);
    EXPECT_NE(out.str().find("applied  show the map\n           " + SceneRenderer::noMapToContour() + "\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(
        out.str().find("applied  slice the map through residue 10\n           " + SceneRenderer::noMapToSlice() + "\n"),
        std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("`sharpen the map by 20` NOT APPLIED \u2014 no map is loaded."), std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("not an atom selection"), std::string::npos) << out.str();
    // Pins the sentence once in full; the comparisons above would pass with any wording the two
    // sides share.
    EXPECT_EQ(SceneRenderer::noMapToContour(),
              "map       `show the map` asked for density and none is open. Open a CCP4, MRC or MTZ file first.");
    // The figure is drawn without density.
    EXPECT_FALSE(FigureExport::figureScene(*view, GLDevice::shared()).mapMesh);
}

TEST_F(BatchRunTest, AFileThatIsNoMapIsRefusedInWordsAndLosesNothing) {
    adoptUbiquitin();
    const std::string map = fixture("maps/3pqr.ccp4").string();
    const auto bad = folder / "bad.ccp4", text = folder / "notes.txt";
    // Two files that fail at different checks. The first has 16 bytes and is shorter than a
    // header. The second is long enough, but its word 53, the four bytes from offset 208, holds
    // "xxxx" where the stamp belongs. Its extension says nothing of a map, so its load has to add
    // `as the map`.
    std::ofstream(bad, std::ios::binary) << "not a map at all";
    std::ofstream(text, std::ios::binary) << std::string(2000, 'x') + "\nline two\n";
    const std::string missing = (folder / "missing.mrc").string();
    EXPECT_EQ(run(script("load " + map + "\nload " + bad.string() + "\nload " + text.string() + " as the map\nload " +
                         missing + "\n")),
              0)
        << out.str();
    for (const std::string& said : std::vector<std::string>{
             "bad.ccp4 could not be read as a map: File is 16 bytes; an MRC header alone is 1024.",
             "`load " + bad.string() + "` did not load, so its line is not in the script.",
             "notes.txt could not be read as a map: No \"MAP \" stamp at word 53 (found \"xxxx\").",
             "missing.mrc could not be read as a map: Could not read " + missing + ": No such file or directory.",
         })
        EXPECT_NE(out.str().find(said), std::string::npos) << said << "\n" << out.str();
    // The map read first, its line and the structure stay.
    ASSERT_TRUE(view->map.volume());
    EXPECT_EQ(view->map.volume()->columns(), 69);
    EXPECT_EQ(view->map.url(), fixture("maps/3pqr.ccp4"));
    EXPECT_EQ(view->shown.name(), "1UBQ");
    const auto lines = scriptLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "load " + map), lines.end());
    // The three failed files lie in the test's folder and the good map among the fixtures, so a
    // script line that mentions the folder would be a failed load that was kept.
    for (const std::string& line : lines) EXPECT_EQ(line.find(folder.string()), std::string::npos) << line;
    EXPECT_TRUE(FigureExport::figureScene(*view, GLDevice::shared()).mapMesh);
}

// A table of how the export lines and the name given with `--out` settle format, size and
// resolution together. An unknown extension, or none, falls back to PNG. Heights follow from
// widths: 1051 * 3 / 4 is 788.25, giving 788, and the slide's 1500 * 9 / 16 is 843.75, giving 844.
// A size that loses against a preset leaves a note.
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
        {{"export as a slide at 2000x1000"},
         "fig.png",
         "png",
         1500,
         844,
         150,
         {"The script asks for 2000x1000; slide wins, because it is what the journal requires."}},
        // A size, a resolution or a preset names no format: --out's extension, or an earlier line, decides.
        {{"export at 1200x900"}, "fig.pdf", "pdf", 1051, 788, 300,
         {"The script asks for 1200x900; Nature single column wins, because it is what the journal requires."}},
        {{"export at 300 dpi"}, "fig.pdf", "pdf", 1051, 788, 300, {}},
        {{"export as a Nature single column"}, "fig.tif", "tiff", 1051, 788, 300, {}},
        {{"export the figure as pdf", "export as a Nature single column"}, "fig.pdf", "pdf", 1051, 788, 300, {}},
        {{"export as a Nature single column"}, "fig", "png", 1051, 788, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.out) + (c.script.empty() ? "" : " after " + c.script.back()));
        std::vector<Statement> statements;
        // Lines the grammar does not know are passed over, so choose() sees parsed statements
        // alone, as it takes them.
        for (const std::string& line : c.script)
            if (auto statement = Canon::tryParse(line)) statements.push_back(std::move(*statement));
        const FigureFile file = FigureFile::choose(statements, c.out);
        EXPECT_EQ(file.container, c.container);
        EXPECT_EQ(file.width, c.width);
        EXPECT_EQ(file.height, c.height);
        EXPECT_EQ(file.dpi, c.dpi);
        EXPECT_EQ(file.notes, c.notes);
    }
    // A format in the script and a different known extension contradict each other, and neither
    // may win in silence. If nothing is thrown the failure is added by hand; an exception of
    // another type is not caught here and fails the test too.
    try {
        FigureFile::choose({Canon::parse("export the figure as svg")}, "fig.png");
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
    // A TIFF starts with II*\0 when it is little-endian and with MM\0* when it is big-endian, and
    // both are allowed. The length is given because a string built from the pointer alone would
    // stop at the zero byte and accept less.
    EXPECT_TRUE(bytes.starts_with(std::string("II*\0", 4)) || bytes.starts_with(std::string("MM\0*", 4)));

    const auto png = folder / "fig.png";
    EXPECT_EQ(run(script("show the protein as cartoon\n"), {"--out", png.string()}), 0) << err.str();
    const std::string earlier = files::readWhole(png);
    // The name is the same as in the run before, where a good figure already stands. The refusal
    // must come before that file is touched, and the comparison of all its bytes shows that it
    // did.
    EXPECT_EQ(run(script("show the protein as cartoon\nexport the figure as svg\n"), {"--out", png.string()}), 2);
    EXPECT_EQ(err.str(), "figure    NOT WRITTEN \u2014 the script exports svg but --out names a .png file\n");
    EXPECT_EQ(files::readWhole(png), earlier);
}

TEST_F(BatchRunTest, TheFigureIsNotBlankAndAFailedWriteLeavesTheEarlierFileWhole) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    const auto figure = folder / "fig.png";
    FigureExport::writeScriptFigure(*view, figure.string());

    const Frame frame = FigureExport::renderScriptFigure(*view);
    ASSERT_EQ(frame.width, 1500);
    ASSERT_EQ(frame.height, 1125);
    std::int64_t inked = 0;
    for (std::size_t k = 0; k + 3 < frame.colour.size(); k += 4)
        inked += frame.colour[k] < 250 || frame.colour[k + 1] < 250 || frame.colour[k + 2] < 250;
    // A blank frame, or one framed far off the cartoon, inks next to nothing.
    EXPECT_GT(inked, 1500 * 1125 / 100);
    const std::string earlier = files::readWhole(figure);

    const auto elsewhere = folder / "no such folder" / "fig.png";
    // The missing folder makes the write fail after a figure could be drawn. The reason must reach
    // the user in the words of the system, and no file may appear at the path.
    try {
        FigureExport::writeScriptFigure(*view, elsewhere.string());
        ADD_FAILURE() << "a figure into a missing folder was written";
    } catch (const FileError& error) {
        EXPECT_EQ(BatchRun::failureLine(elsewhere.string(), error),
                  "figure    could not write " + elsewhere.string() + ": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    // Takes the structure away but keeps its name, so that the next write has nothing to draw. The
    // target is the figure written at the start, which must come through unchanged.
    view->shown.place(std::nullopt, view->shown.name());
    EXPECT_THROW(FigureExport::writeScriptFigure(*view, figure.string()), FigureWriteFailure);
    EXPECT_EQ(files::readWhole(figure), earlier);
    // Files are written under another name first and then moved into place; neither of the
    // failures above may leave such a leftover in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A byte or character that would act on a terminal, or make a shown line
// read otherwise, standing anywhere but at a line's end.
bool rawOnTheTerminal(const std::string& echoed) {
    for (const char c : echoed)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) return true;
    // These are several bytes long in UTF-8 and slip past the loop over single bytes: a
    // right-to-left override, a left-to-right isolate, a line separator and the one-character form
    // of the escape that starts a terminal command.
    for (const char* character : {"\u202e", "\u2066", "\u2028", "\xc2\x9b"})
        if (echoed.find(character) != std::string::npos) return true;
    return false;
}

TEST_F(BatchRunTest, NamesAndPathsAreEchoedEscapedSoNoneForgesALine) {
    adoptUbiquitin();
    const auto cartoon = script("show the protein as cartoon\n");
    struct Case {
        std::string out;        // the --out name, in the test's folder
        std::string scriptName; // empty: the cartoon script
        int status;
        std::string stream; // "out" or "err": where the name is echoed
        std::string echoed; // the line that echoes it
    };
    const std::string dir = folder.string() + "/";
    // The first name holds a newline followed by the words of a real report line, so printed raw
    // it would look like a second figure written. The second holds terminal commands that move up
    // and erase a line. In the echo each such character is spelled out, as \\n or \\x1b, while the
    // file on disk keeps its true name.
    const std::vector<Case> cases{
        {"a\nfigure    wrote forged.png", "", 0, "out", "figure    wrote " + dir + "a\\nfigure    wrote forged.png"},
        {"b\x1b[1A\x1b[2K.png", "", 0, "out", "figure    wrote " + dir + "b\\x1b[1A\\x1b[2K.png"},
        {"c\u202egnp.fdp.png", "", 0, "out", "figure    wrote " + dir + "c\\u202egnp.fdp.png"},
        // An extension no figure has is written as a PNG under its own name.
        {"d.p\x1b[8m", "", 0, "out", "figure    wrote " + dir + "d.p\\x1b[8m"},
        // The failures quote the folder and the script.
        {"no\rsuch/e.png", "", 2, "err",
         "figure    could not write " + dir + "no\\rsuch/e.png: No such file or directory"},
        {"f.png", "missing\n\u2067.quib", 2, "err", "cannot read " + dir + "missing\\n\\u2067.quib"},
    };
    for (const Case& c : cases) {
        // The trace is escaped as well, since a failing case would otherwise print the very
        // characters it is about.
        SCOPED_TRACE(text::escapedControls(c.out + " " + c.scriptName));
        const auto target = folder / c.out;
        const int status = run(c.scriptName.empty() ? cartoon : folder / c.scriptName, {"--out", target.string()});
        EXPECT_EQ(status, c.status) << err.str();
        const std::string& echo = c.stream == "out" ? out.str() : err.str();
        EXPECT_NE(echo.find(c.echoed + "\n"), std::string::npos) << echo;
        EXPECT_FALSE(rawOnTheTerminal(out.str())) << out.str();
        EXPECT_FALSE(rawOnTheTerminal(err.str())) << err.str();
        // No line of the report is one the name made.
        EXPECT_EQ(out.str().find("\nfigure    wrote forged"), std::string::npos);
        // The file is looked for under its raw name: escaping belongs to the echo and must not
        // change what is written.
        EXPECT_EQ(std::filesystem::exists(target), c.status == 0);
    }
}

} // namespace
} // namespace quib

namespace quib {
namespace {

// Pixels whose colour changed between two pictures of one size.
std::int64_t changedPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::int64_t count = 0;
    for (std::size_t k = 0; k + 3 < a.size() && k + 3 < b.size(); k += 4)
        if (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2]) ++count;
    return count;
}

TEST_F(BatchRunTest, LabelsMeasurementLinesScaleBarAndLegendAreDrawnOverTheFigure) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    const FigureExport::ScriptFigure bare = FigureExport::drawScriptFigure(*view, 400, 300);
    const Colour white = FigureExport::figureGroundColour(view->scene.scene());
    // Draws the given ink on a copy of the bare picture and counts the pixels it changed. The copy
    // keeps the kinds of ink apart: each call starts from the same picture, so nothing drawn by
    // one call is counted in the next.
    const auto inked = [&](const CanvasWorkspace::Ink& ink) {
        std::vector<std::uint8_t> pixels = bare.frame.colour;
        CanvasWorkspace::drawInk(ink, pixels, 400, 300, 72, bare.camera, white);
        return changedPixels(bare.frame.colour, pixels);
    };
    // The scale bar alone is always there when the camera gives a scale.
    const std::int64_t scaleBar = inked({&*view->shown.structure(), {}, {}, {}});
    EXPECT_GT(scaleBar, 30);

    view->submit("label residue 48");
    const std::vector<std::int64_t> labelled =
        CanvasWorkspace::labelledResidues(view->scene.scene(), &*view->shown.structure());
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_GT(inked({&*view->shown.structure(), {}, labelled, {}}), scaleBar + 50);

    view->submit("measure the distance between residue 10 and residue 40");
    ASSERT_FALSE(view->measurements.all().empty());
    EXPECT_GT(inked({&*view->shown.structure(), view->measurements.all(), {}, {}}), scaleBar + 50);

    view->submit("colour the protein by b-factor");
    // Drawn again because the colour line brings the legend: the scene had no scale to explain
    // before it. The ink goes on a copy here too, so the coloured frame stays as the picture to
    // compare with.
    const FigureExport::ScriptFigure coloured = FigureExport::drawScriptFigure(*view, 400, 300);
    ASSERT_TRUE(coloured.legend);
    std::vector<std::uint8_t> pixels = coloured.frame.colour;
    CanvasWorkspace::drawInk({&*view->shown.structure(), {}, {}, coloured.legend}, pixels, 400, 300, 72,
                             coloured.camera, white);
    // The legend's chip sits in the bottom-left corner: rows at the bottom of the picture, columns at its left.
    std::int64_t corner = 0;
    // Rows run from the top, so rows 200 to 299 of 300 are the bottom third, and columns 0 to 119
    // the left. Changes elsewhere, such as a scale bar in another corner, are not counted.
    for (int y = 200; y < 300; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::size_t k = (std::size_t(y) * 400 + std::size_t(x)) * 4;
            if (pixels[k] != coloured.frame.colour[k] || pixels[k + 2] != coloured.frame.colour[k + 2]) ++corner;
        }
    EXPECT_GT(corner, 300);
}

TEST_F(BatchRunTest, LabelsStandOnlyOnResiduesBetweenThePlanesOfTheCameraTheFigureWasTakenThrough) {
    ASSERT_EQ(run(script("load " + fixture("mmcif/1cbs.cif").string() +
                         "\nlabel residues within 4 \u00c5 of the ligand with their names\nlook at the ligand\n"
                         "zoom the view to 6 angstroms\n")),
              0)
        << out.str();
    const Structure& structure = *view->shown.structure();
    const std::vector<std::int64_t> labelled = CanvasWorkspace::labelledResidues(view->scene.scene(), &structure);
    ASSERT_GT(labelled.size(), 10u);
    const float aspect = 400.0f / 300.0f;
    // Zoomed this far in, the script's camera has its near plane inside the pocket: the residues before it are cut.
    const Camera zoomed = FigureExport::figureCamera(*view, FigureExport::figureScene(*view, GLDevice::shared()), aspect);
    // Fewer places than labelled residues means that some were cut by the near plane. This is what
    // makes the last comparison worth something: through the wrong camera the labels would be
    // fewer.
    EXPECT_LT(ViewportLabels::place(labelled, structure, zoomed, aspect).size(), labelled.size());
    // The traced still backs its eye out of the structure; its labels go on that camera, where every residue stands.
    const FigureExport::ScriptFigure drawn = FigureExport::drawScriptFigure(*view, 400, 300);
    // The rest holds for a traced figure, so the test stops here if the tracer was not used.
    ASSERT_NE(std::find_if(drawn.notes.begin(), drawn.notes.end(),
                           [](const std::string& note) { return note.starts_with("Path traced"); }),
              drawn.notes.end());
    EXPECT_GT(drawn.camera.distance, zoomed.distance);
    EXPECT_EQ(ViewportLabels::place(labelled, structure, drawn.camera, aspect).size(), labelled.size());
}

TEST_F(BatchRunTest, TheLegendAndScaleBarStandClearOfTheMoleculeAndItsWaters) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon without shadows");
    view->submit("colour the protein by rainbow");
    // Small and at 72 dpi, the legend takes a large corner of the picture.
    FigureFile file;
    // The size is set by hand instead of being chosen from a script, so that the test can use a
    // picture small enough for the legend to cover much of it.
    file.width = 256;
    file.height = 192;
    file.dpi = 72;
    const auto path = folder / "clear.png";
    FigureExport::writeScriptFigure(*view, path.string(), nullptr, file, std::nullopt);
    const std::vector<std::uint8_t> written = pixelsOf(path);
    ASSERT_EQ(written.size(), std::size_t(256 * 192 * 4));

    const SceneGPUState figure = FigureExport::figureScene(*view, GLDevice::shared());
    const Colour ground = FigureExport::figureGroundColour(view->scene.scene());
    // Listed blue first, in the order of the frame's bytes, so that the channels can be compared
    // by index.
    const std::array<int, 3> level{int(ground.b * 255), int(ground.g * 255), int(ground.r * 255)};
    // Whether something other than ground shows at a pixel; up to 6 steps in a channel still pass
    // as ground.
    const auto drawnAt = [&](const std::vector<std::uint8_t>& bgra, std::size_t pixel) {
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(bgra[pixel * 4 + c]) - level[c]) > 6) return true;
        return false;
    };
    // Framed as the export frames it, the molecule reaches under the legend's first corner.
    const FigureExport::ScriptFigure framed =
        FigureExport::drawScriptFigure(*view, figure, 256, 192, FigureExport::figureCamera(*view, figure, 256.0f / 192));
    ASSERT_TRUE(framed.legend);
    const auto corner = LegendRenderer::layout(*framed.legend, 256, 192, LegendRenderer::Placement::bottomLeft, 7, 72);
    ASSERT_TRUE(corner);
    std::int64_t under = 0;
    // The layout counts from the bottom and the picture's rows from the top, so height y is row
    // 191 - y: the box's y = 0 is the last row, which starts at pixel 191 * 256 = 48,896.
    for (int y = int(corner->y); y < int(corner->y + corner->chipHeight); ++y)
        for (int x = int(corner->x); x < int(corner->x + corner->chipWidth); ++x)
            under += drawnAt(framed.frame.colour, std::size_t(191 - y) * 256 + std::size_t(x));
    ASSERT_GT(under, 0) << "the fixture no longer shows the fault";

    // The written figure's ink (where it differs from its picture without
    // ink) falls only where the picture shows the ground.
    const FigureExport::ScriptFigure bare =
        FigureExport::drawScriptFigure(*view, figure, 256, 192, FigureExport::figureCamera(*view, figure, 256, 192, 72));
    std::int64_t ink = 0, over = 0;
    for (std::size_t pixel = 0; pixel < 256 * 192; ++pixel) {
        bool differs = false;
        for (std::size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(written[pixel * 4 + c]) - int(bare.frame.colour[pixel * 4 + c])) > 8;
        if (!differs) continue;
        ++ink;
        over += drawnAt(bare.frame.colour, pixel);
    }
    EXPECT_GT(ink, 800) << "the legend and the scale bar are drawn";
    EXPECT_EQ(over, 0);
}

TEST_F(BatchRunTest, ALookedAtSubjectStandsClearOfTheLegendInTheBottomLeft) {
    view->shown.place(StructureFile::read(std::filesystem::path(QUIB_TEST_FIXTURES) / "mmcif" / "1cbs.cif"), "1CBS");
    view->submit("show the protein as cartoon without shadows");
    view->submit("colour the protein by rainbow");
    view->submit("show the ligand as sticks");
    view->submit("look at the ligand");
    // Resolves the same words that the view was given, so the spheres are exactly the atoms the
    // camera line is about.
    const auto ligand =
        SelectionEngine(*view->shown.structure()).resolve(Canon::parse("look at the ligand").object.value());
    const std::vector<Vec4> spheres = Camera::spheres(ligand.atomIndices(), *view->shown.structure());
    ASSERT_FALSE(spheres.empty());
    const SceneGPUState figure = FigureExport::figureScene(*view, GLDevice::shared());
    ASSERT_TRUE(figure.legend);
    // Whether a sphere's outline enters the box (figure pixels, origin bottom-left).
    const auto enters = [&](const Camera& camera, int width, int height, const LegendRenderer::Layout& box) {
        const float aspect = float(width) / float(height);
        const Mat4 projection = camera.viewProjection(aspect);
        const float t = std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360);
        for (const Vec4& sphere : spheres) {
            const Vec4 clip = projection * Vec4{sphere.x, sphere.y, sphere.z, 1};
            const float r = sphere.w / (clip.w * t) * float(height) / 2;
            const float x = (clip.x / clip.w * 0.5f + 0.5f) * float(width);
            const float y = (clip.y / clip.w * 0.5f + 0.5f) * float(height);
            if (x + r > box.x && x - r < box.x + box.chipWidth && y + r > box.y && y - r < box.y + box.chipHeight)
                return true;
        }
        return false;
    };
    struct Size {
        int width, height, dpi;
    };
    // Small sizes, where the legend takes a large corner; a wide and a tall one.
    for (const Size size : {Size{256, 192, 72}, Size{300, 150, 72}, Size{160, 220, 72}, Size{400, 300, 144}}) {
        const auto box = LegendRenderer::layout(*figure.legend, size.width, size.height,
                                                LegendRenderer::Placement::bottomLeft, 7, size.dpi);
        ASSERT_TRUE(box);
        // The first camera comes from the aspect alone and the second from the full size, with the
        // legend taken into account. Keeping both allows the last check: room for the legend may
        // be made by moving away or aside, and the factor 0.999 allows for rounding.
        const Camera looked = FigureExport::figureCamera(*view, figure, float(size.width) / float(size.height));
        const Camera framed = FigureExport::figureCamera(*view, figure, size.width, size.height, size.dpi);
        EXPECT_FALSE(enters(framed, size.width, size.height, *box)) << size.width << " x " << size.height;
        // Moved only back or aside: never nearer than the look at placed it.
        EXPECT_GE(framed.distance, looked.distance * 0.999f);
    }
}

TEST_F(BatchRunTest, AFigureOfTheGroundAloneIsNotWritten) {
    adoptUbiquitin();
    view->submit("hide everything");
    const auto path = folder / "empty.png";
    // With the whole structure hidden there is a scene but nothing in it to see. That is refused
    // as a figure, and no empty picture is left at the path.
    EXPECT_THROW(FigureExport::writeScriptFigure(*view, path.string()), FigureFileRefusal);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(BatchRunTest, AnExportLineSaysWhatTheRunWritesNotWhatTheWindowWould) {
    adoptUbiquitin();
    const auto path = folder / "f.png";
    // The card of an export line is written while the script is still running, before the figure
    // exists. It therefore speaks of what will happen, names the path, and leaves out the key a
    // user at the window would press.
    EXPECT_EQ(run(script("show the protein as cartoon without shadows\nexport the figure as png\n"),
                  {"--out", path.string()}),
              0);
    EXPECT_NE(out.str().find("the figure is written to " + path.string() + " when the script has run"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("Ctrl+E"), std::string::npos) << out.str();
    EXPECT_EQ(run(script("export the figure as png\n")), 0);
    EXPECT_NE(out.str().find("nothing is written without --out PATH"), std::string::npos) << out.str();
    // The window's own wording comes back once the run is over.
    EXPECT_FALSE(view->launch.unattended());

    // An export line that --out contradicts says so itself, before the run refuses the file.
    struct Case {
        std::string format, file, said;
    };
    // The extension is compared without regard to case: f.PDF is named as a .pdf file. Both ways
    // out are offered, another file name or another format.
    const std::vector<Case> clashes = {
        {"svg", "f.png",
         "`export` sets the format to svg, but --out names a .png file, so the run writes no figure: name a .svg "
         "file with --out, or export as png."},
        {"png", "f.PDF",
         "`export` sets the format to png, but --out names a .pdf file, so the run writes no figure: name a .png "
         "file with --out, or export as pdf."},
    };
    for (const Case& c : clashes) {
        SCOPED_TRACE(c.file);
        const auto named = folder / c.file;
        EXPECT_EQ(run(script("show the protein as cartoon\nexport the figure as " + c.format + "\n"),
                      {"--out", named.string()}),
                  2);
        EXPECT_NE(out.str().find("\n           " + c.said + "\n"), std::string::npos) << out.str();
        EXPECT_NE(err.str().find("the script exports " + c.format + " but --out names a"), std::string::npos);
    }
    // A line that names no format sets none: --out's .pdf is written, and the card says what the line set.
    SetUp();
    adoptUbiquitin();
    const auto pdf = folder / "sized.pdf";
    EXPECT_EQ(run(script("show the protein as cartoon\nexport at 1200x900\n"), {"--out", pdf.string()}), 0)
        << err.str();
    EXPECT_NE(out.str().find("`export` sets the size; the figure is written to " + pdf.string()), std::string::npos)
        << out.str();
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // .tif names the tiff container: no clash.
    const auto tif = folder / "f.tif";
    EXPECT_EQ(run(script("show the protein as cartoon\nexport the figure as tiff\n"), {"--out", tif.string()}), 0)
        << err.str();
    EXPECT_NE(out.str().find("the figure is written to " + tif.string() + " when the script has run"),
              std::string::npos)
        << out.str();
}

// The lines of a run's report that tell what each statement's card said, in order.
std::vector<std::string> cardDetails(const std::string& report) {
    std::vector<std::string> details;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(" ") && !line.starts_with("script") && !line.starts_with("geometry"))
            details.emplace_back();
        else if (line.starts_with(std::string(11, ' ')) && !line.starts_with(std::string(11, ' ') + "line: "))
            details.back() = line.substr(11);
    }
    return details;
}

TEST_F(BatchRunTest, EachStatementsCardCarriesItsOwnNotesOnce) {
    const std::filesystem::path fixtures = QUIB_TEST_FIXTURES;
    const std::string wildType = (fixtures / "mmcif" / "1aki.cif").string();
    const std::string mutant = (fixtures / "pdb" / "1aki.pdb").string();
    const std::string lines = "load \"" + wildType + "\" as wild type\nload \"" + mutant + "\" as the mutant\n" +
                              "mutate residue 45 of chain A to alanine\n"
                              "align the mutant to wild type by their CA atoms\n"
                              "compare the mutant to wild type by RMSD\n"
                              "show the protein as cartoon\n"
                              "spin about y for 10 seconds\n"
                              "unalign the mutant\n";
    ASSERT_EQ(run(script(lines)), 0) << out.str() << err.str();
    // One entry for each of the eight statements, empty where the card had nothing to say.
    // Comparing the whole list shows that no note is repeated under a later statement, although
    // each statement is applied on top of those before it.
    const std::vector<std::string> expected = {
        "",
        "",
        "ARG45 of chain A \u2192 ALA \u00b7 one atom, no rotamer to choose \u00b7 7 atom(s) out, 1 in",
        "Aligned the mutant to wild type \u2014 RMSD 0.00 \u00c5 over 129 atoms, chains A\u2192A",
        "the mutant vs wild type \u2014 RMSD 0.00 \u00c5 over 129 residue pairs",
        "",
        "Spinning about y. `spin nothing` stops it.",
        "Unaligned the mutant \u2014 its coordinates were never moved, so this is exact.",
    };
    EXPECT_EQ(cardDetails(out.str()), expected) << out.str();
    // The overlay answers with the statement's own note, not one the replay made.
    EXPECT_NE(out.str().find("line: result \u00b7 Unaligned the mutant"), std::string::npos) << out.str();

    // Undo replays the rest of the script, and says only what it undid.
    const std::size_t cards = view->cards.size();
    view->undoLastStatement();
    ASSERT_EQ(view->cards.size(), cards + 1);
    EXPECT_EQ(view->cards.back().body.text(), "Undid `unalign the mutant`. Ctrl+Shift+Z puts it back.");
    // The undone line had removed the alignment, so undoing it has to bring the alignment back.
    // The redo below removes it again, which shows that the members follow the script and not only
    // the cards.
    EXPECT_EQ(view->members.alignments().count("the mutant"), 1u);

    // Redo says what the redone line says, and that it was redone: nothing of the other lines.
    view->redoLastStatement();
    std::vector<std::string> redone;
    for (std::size_t k = cards + 1; k < view->cards.size(); ++k) redone.push_back(view->cards[k].body.text());
    EXPECT_EQ(redone, (std::vector<std::string>{
                          "Unaligned the mutant \u2014 its coordinates were never moved, so this is exact.",
                          "Redid `unalign the mutant`."}));
    EXPECT_EQ(view->members.alignments().count("the mutant"), 0u);
}

TEST_F(BatchRunTest, ASessionSaveSaysWhyABatchRunWritesNoSessionFile) {
    adoptUbiquitin();
    const auto path = script("show the protein as cartoon\nsave the session as yesterday\n");
    // The statement is answered and not refused, so the status stays 0 and the closing count does
    // not include it.
    EXPECT_EQ(run(path), 0) << out.str();
    EXPECT_NE(out.str().find("said     save the session as yesterday\n           A batch run writes no session "
                             "file: the script it runs, " +
                             path.string() + ", is the session, and opening it brings it back.\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("script    0 statement(s) changed nothing"), std::string::npos);
    // Looks in the script's folder and in the working directory, since a bare name could have
    // ended up in either.
    EXPECT_FALSE(std::filesystem::exists(folder / "yesterday.quib"));
    EXPECT_FALSE(std::filesystem::exists("yesterday.quib"));
}

TEST_F(BatchRunTest, ShadowsTraceTheFigureOrSayWhyNotAndKeepTheRaster) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    // No shadows were asked for, so the figure is not traced and has nothing to explain. It is the
    // picture that the traced one is compared with.
    const FigureExport::ScriptFigure raster = FigureExport::drawScriptFigure(*view, 96, 72);
    EXPECT_TRUE(raster.notes.empty());

    view->submit("show the protein as cartoon with shadows");
    const FigureExport::ScriptFigure traced = FigureExport::drawScriptFigure(*view, 96, 72);
    ASSERT_EQ(traced.notes.size(), 1u);
    EXPECT_EQ(traced.notes[0].rfind("Path traced: ", 0), 0u) << traced.notes[0];
    EXPECT_NE(traced.notes[0].find("ribbon triangles with shadows."), std::string::npos) << traced.notes[0];
    EXPECT_GT(changedPixels(raster.frame.colour, traced.frame.colour), 100);

    // The opening look's shadows over a cartoon the script hid: the spheres it shows are traced.
    SetUp();
    ASSERT_EQ(run(script(loadLine("4gxy.cif") + "hide everything\nshow the metals as spheres\n")), 0) << out.str();
    const FigureExport::ScriptFigure metals = FigureExport::drawScriptFigure(*view, 96, 72);
    // The three metals are what is left to trace, and the note must speak of atoms alone: the
    // hidden cartoon's triangles may be neither traced nor mentioned.
    EXPECT_EQ(metals.notes, std::vector<std::string>{"Path traced: 3 atoms with shadows."});

    adoptUbiquitin();
    view->submit("show the protein as surface, 50% transparent");
    const FigureExport::ScriptFigure refused = FigureExport::drawScriptFigure(*view, 96, 72);
    // The request for shadows still holds from the load, but this surface is see-through. The
    // figure then has one note that says why it was not traced, and still comes out at full size,
    // 96 * 72 * 4 bytes.
    ASSERT_EQ(refused.notes.size(), 1u);
    EXPECT_EQ(refused.notes[0].rfind("Shadows not applied: ", 0), 0u) << refused.notes[0];
    EXPECT_EQ(refused.frame.colour.size(), std::size_t(96 * 72 * 4));
}

// A figure that the still and the tracer draw whole is built in plain memory
// and drawn without GL, as the GL device's own software still draws it;
// layered transparency keeps the GL device.
TEST_F(BatchRunTest, APlainOrTracedRasterFigureIsDrawnWithoutGLAsTheDeviceDrawsIt) {
    adoptUbiquitin();
    // Asks the geometry for the device it was built on; a cast that gives nothing means that it
    // was some other device.
    const auto builtOnCPU = [](const SceneGPUState& figure) {
        return std::dynamic_pointer_cast<CPUDevice>(figure.geometry->device()) != nullptr;
    };
    struct Case {
        const char* statement;
        bool onCPU;
        // The passes of a PNG of it, with pens, and of an SVG.
        const char *raster, *vector;
    };
    const Case cases[] = {
        {"show the protein as cartoon", true, "still, pens, ink", "still, facets, ink"},
        {"show the protein as cartoon with shadows", true, "traced, still, pens, ink", "still, facets, ink"},
        {"show the protein as cartoon without shadows", true, "still, pens, ink", "still, facets, ink"},
        {"show the protein as surface, 50% transparent", false, "raster, see-through layers, pens, ink",
         "raster, facets, ink"},
    };
    // The statements build up in one session, so each row describes the figure after the rows
    // before it. The recipe lists the passes in the order they run, which is what the two text
    // columns pin down for a raster and a vector file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        view->submit(c.statement);
        const SceneGPUState figure = FigureExport::figureSceneFor(*view);
        EXPECT_EQ(builtOnCPU(figure), c.onCPU);
        EXPECT_EQ(FigureRecipe::raster(view->scene.scene(), figure, true).text(), c.raster);
        EXPECT_EQ(FigureRecipe::vector(view->scene.scene(), figure).text(), c.vector);
        // The transparent surface is built on the GL device anyway, so there is no second way of
        // drawing it to compare with.
        if (!c.onCPU) continue;
        const SceneGPUState onGL = FigureExport::figureScene(*view, GLDevice::shared());
        const FigureExport::ScriptFigure cpu = FigureExport::drawScriptFigure(*view, figure, 160, 120);
        const FigureExport::ScriptFigure gl = FigureExport::drawScriptFigure(*view, onGL, 160, 120);
        EXPECT_EQ(cpu.notes, gl.notes);
        // The same picture; only the traced pick's edges may be the raster's rather than the still's.
        EXPECT_EQ(cpu.frame.colour, gl.frame.colour);
        // The colours must be equal to the byte, but the atom ids at the edges may come from
        // another rasteriser. Fewer than a fiftieth of the pixels, 384, may differ.
        std::int64_t pickDiffers = 0;
        for (std::size_t k = 0; k < cpu.frame.ids.size(); ++k) pickDiffers += cpu.frame.ids[k] != gl.frame.ids[k];
        EXPECT_LT(pickDiffers, 160 * 120 / 50);
    }
}

TEST_F(BatchRunTest, TransparentSubjectsAreBlendedIntoTheFigureAndOneThatSelectsNothingSaysSo) {
    adoptUbiquitin();
    view->submit("show the protein as cartoon");
    const FigureExport::ScriptFigure opaque = FigureExport::drawScriptFigure(*view, 160, 120);
    view->submit("show the protein as surface, 50% transparent");
    const FigureExport::ScriptFigure veiled = FigureExport::drawScriptFigure(*view, 160, 120);
    EXPECT_GT(changedPixels(opaque.frame.colour, veiled.frame.colour), 500);
    // The surface selects atoms and is blended, so there is nothing to explain. The layer note
    // belongs to the next statement, which names a residue that the structure does not have.
    EXPECT_TRUE(veiled.layerNotes.empty());

    view->submit("show residue 500, 40% transparent");
    const auto path = folder / "veiled.png";
    // The notes come back from the write itself. A layer that selects nothing is worth a sentence
    // but no refusal, so the file has to be there as well.
    const std::vector<std::string> notes = FigureExport::writeScriptFigure(*view, path.string());
    const auto said = std::find_if(notes.begin(), notes.end(), [](const std::string& note) {
        return note.find("at 40% transparent selects nothing, so nothing was blended.") != std::string::npos;
    });
    EXPECT_NE(said, notes.end()) << ::testing::PrintToString(notes);
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A count of 0 is left out of the sentence, and "and" appears only when there are both atoms and
// triangles. The ending follows the lighting: ambient light alone is called ambient occlusion, and
// three-point light is called shadows. No figure is drawn; the counts are filled in by hand.
TEST(TracedFigureNote, SaysWhatWasTracedAndWithWhat) {
    struct Case {
        std::int64_t atoms, triangles;
        Lighting lighting;
        const char* note;
    };
    const Case cases[] = {
        {1200, 0, Lighting::threePoint, "Path traced: 1200 atoms with shadows."},
        {0, 51000, Lighting::threePoint, "Path traced: 51000 ribbon triangles with shadows."},
        {22, 51000, Lighting::ambientOnly, "Path traced: 22 atoms and 51000 ribbon triangles with ambient occlusion."},
    };
    for (const Case& c : cases) {
        TracedFigure::Rendered traced;
        traced.atoms = c.atoms;
        traced.triangles = c.triangles;
        EXPECT_EQ(FigureExport::tracedNote(traced, c.lighting), c.note);
    }
}

} // namespace
} // namespace quib
