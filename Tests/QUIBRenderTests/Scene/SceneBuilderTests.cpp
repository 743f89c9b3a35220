/*
 * Checks what a scene build reports and leaves behind, from script lines to finished state. A
 * script is parsed statement by statement into a SceneState, built over a fixture structure on a
 * plain-memory device, and judged by the lines the build logs and by the fields of the resulting
 * state. Log text is compared literally, so padding, dashes and units in the messages are part of
 * what is held fixed. The order of script lines matters, because later statements override earlier
 * ones. The structures and maps are read once and shared between tests, so a test that needs a
 * changed one works on its own copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "QUIBCore/Numbers.hpp"

#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Analysis/ModelHonesty.hpp"
#include "QUIBData/Files/MapFile.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "SceneBuilderSupport.hpp"

namespace quib::test {
namespace {

// The map is read on the first call and kept for the rest of the process. Returning a reference to
// this static matters, since tests store its address in `options.map` and the build reads through
// that pointer.
const VolumeMap& map3pqr() {
    static const VolumeMap map = MapFile::read(fixtures / "maps" / "3pqr.ccp4", MapKind::twoFoFc, 0, 0).map;
    return map;
}

// Every sample 1 and σ 0: a map with nothing to contour.
const VolumeMap& flatMap() {
    // The vector holds 8 × 8 × 8 = 512 samples, one for each point of the 8, 8, 8 grid given after
    // it, so changing one means changing the other.
    static const VolumeMap map(std::vector<float>(8 * 8 * 8, 1.0f), 8, 8, 8, {8, 8, 8}, {10, 10, 10}, {90, 90, 90},
                               {0, 0, 0}, {1, 2, 3}, 1, 1, 1, 0, 1);
    return map;
}

// Used where a line's tail holds counts or measurements that would be brittle to spell out, and
// for showing that no line of a kind was logged. An empty list gives false.
bool startsWithAny(const std::vector<std::string>& lines, std::string_view prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// Each script goes through parse, apply and build, and each expected line must then appear exactly
// once. The first script hides the water twice yet expects one report, so the count check is what
// catches a repeated line. The last script expects no lines, so it passes once its statement
// parses, applies and builds without throwing.
TEST(SceneBuilderTests, StyleScenesOf1ubqReportTheirLines) {
    struct Case {
        std::vector<std::string_view> script;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"hide the water", "hide the water"}, {"hide      the water → 58 atoms"}},
        {{"show the protein as spheres"}, {"spheres   the protein — full van der Waals radii"}},
        {{"show the protein as ball and stick"}, {"ball and stick the protein — 0.28 of van der Waals, with bonds"}},
        {{"show the protein as sticks"}, {"sticks    the protein — bonds at 0.18 Å radius"}},
        {{"show the protein as volume"}, {"style     volume on the protein NOT DRAWN in v1"}},
        {{"hide the chainsaw"}, {}},
    };
    for (const Case& c : cases) {
        SceneState scene;
        for (auto line : c.script) scene.apply(Canon::parse(line));
        const Built b = buildOn(scene, entry("1ubq"));
        for (const std::string& line : c.expected) {
            EXPECT_TRUE(b.has(line)) << line;
            EXPECT_EQ(std::count(b.lines.begin(), b.lines.end(), line), 1) << line;
        }
    }
}

// The same unresolvable subject is named twice with another statement between. `tagged` returns
// every hide line, so comparing it with a one-element list checks both the wording and that no
// second copy follows.
TEST(SceneBuilderTests, UnresolvableHideIsReportedOnce) {
    const Built b = buildOn(sceneOf({"hide chain Q", "show the protein", "hide chain Q"}), entry("1ubq"));
    EXPECT_EQ(b.tagged("hide      "),
              std::vector<std::string>{"hide      chain Q HID NOTHING: nothing in this structure is called 'Q'"});
}

// A volume style is recorded as undrawable in the state, while a cartoon must give one summary
// line, a ribbon with indices and its buffers. The cartoon of this structure also has to stay
// silent about assemblies and ladders.
TEST(SceneBuilderTests, VolumeIsUndrawableAndCartoonHasNoAssemblyOrLadder) {
    const Built volume = buildOn(sceneOf({"show the protein as volume"}), entry("1ubq"));
    EXPECT_EQ(volume.state.undrawable, std::vector<std::string>{"volume"});

    const Built cartoon = buildOn(sceneOf({"show the protein as cartoon"}), entry("1ubq"));
    const auto style = cartoon.tagged("cartoon   ");
    ASSERT_EQ(style.size(), 1u);
    const auto& geometry = *cartoon.state.ribbonGeometry;
    // The expected counts are taken from the built geometry instead of being written as numbers,
    // so a change in sampling density does not break the test, while a line that disagrees with
    // the geometry does.
    EXPECT_EQ(style[0], "cartoon   " + std::to_string(geometry.samples.size()) + " samples, " +
                            std::to_string(geometry.segments.size()) + " segments");
    EXPECT_FALSE(startsWithAny(cartoon.lines, "assembly"));
    EXPECT_FALSE(startsWithAny(cartoon.lines, "ladder"));
    ASSERT_TRUE(cartoon.state.ribbon);
    EXPECT_GT(cartoon.state.ribbon->indexCount(), 0);
    EXPECT_TRUE(cartoon.state.ribbonBuffers);
    // The protein is drawn as ribbon, so only the waters keep their spheres;
    // the framing still holds every shown atom.
    EXPECT_EQ(cartoon.state.drawnAtoms, 58);
    // 660 is the 602 protein atoms plus the 58 waters, so the framing counts atoms whose spheres
    // have been replaced by the ribbon.
    EXPECT_EQ(cartoon.state.visiblePoints.size(), 660u);
}

// A cartoon wholly inside its chain's full-size spheres is never seen, so no
// ribbon is built for it; a chain with any atom outside them keeps its ribbon.
TEST(SceneBuilderTests, ARibbonBuriedInItsChainsSpheresIsNotBuilt) {
    // `ribbon` says whether a ribbon should survive. The same flag also decides the log check, as
    // the explanatory line must appear exactly in the cases where the ribbon is dropped.
    struct Case {
        const char* name;
        SceneState scene;
        bool ribbon;
    };
    const std::vector<Case> cases = {
        {"every atom a sphere", sceneOf({"show the protein as cartoon", "show everything as spheres"}), false},
        {"part of the chain", sceneOf({"show the protein as cartoon", "show residues 1 to 40 as spheres"}), true},
        {"balls are not full size", sceneOf({"show the protein as cartoon", "show everything as ball and stick"}),
         true},
        {"see-through spheres",
         sceneOf({"show the protein as cartoon", "show everything as spheres", "show everything 50% transparent"}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = buildOn(c.scene, entry("1ubq"));
        // A ribbon object without indices draws nothing, so it counts as no ribbon here. Checking
        // the pointer first also keeps `indexCount` from being called on null.
        EXPECT_EQ(b.state.ribbon && b.state.ribbon->indexCount() > 0, c.ribbon);
        EXPECT_EQ(b.has("ribbon    1 chain lies wholly inside its full-size spheres: no ribbon is built for it"),
                  !c.ribbon);
    }
}

// With no atom drawn there would be nothing to aim the camera at, so the framing falls back on the
// whole structure, and the radius has a floor of 1 in this case too.
TEST(SceneBuilderTests, HidingEverythingStillFramesTheWholeStructure) {
    const Built b = buildOn(sceneOf({"hide everything"}), entry("1ubq"));
    EXPECT_EQ(b.state.drawnAtoms, 0);
    EXPECT_EQ(b.state.visiblePoints.size(), 660u);
    EXPECT_GE(b.state.radius, 1.0f);
}

// Calls `SceneRenderer::build` directly with its own `lines` vector. `buildOn` returns its log
// only when the build succeeds, so the lines logged before a throw would be lost with it.
TEST(SceneBuilderTests, AnEmptyStructureHasNoGeometry) {
    const Structure empty;
    std::vector<std::string> lines;
    EXPECT_THROW(SceneRenderer::build(sceneOf({"show the protein as spheres"}), empty, CPUDevice::make(), {},
                                      [&](const std::string& l) { lines.push_back(l); }),
                 SceneRenderError);
    // Only the lines of the steps before the geometry.
    EXPECT_EQ(lines, std::vector<std::string>{"spheres   the protein — full van der Waals radii"});
}

// Separates two kinds of failure. A device that refuses every buffer makes the build throw,
// whereas a buffer that is merely too large costs only the part that needed it.
TEST(SceneBuilderTests, ARefusedDeviceFailsTheBuildAndOtherRefusalsDropTheirPart) {
    auto refusing = CPUDevice::make();
    refusing->faults().refuseBuffer = true;
    EXPECT_THROW(buildOn(sceneOf({"show the protein as cartoon"}), entry("1ubq"), {}, refusing), SceneRenderError);

    // Four floats for each of 660 atoms come to 660 × 16 = 10,560 bytes, which fits under the
    // limit of 16,384. Raising the limit far enough for the ribbon vertices would make the checks
    // below fail, because the ribbon would then be built.
    auto small = CPUDevice::make();
    // Enough for the per-atom stores of 1ubq, not for the ribbon's vertices.
    small->faults().bufferLimit = 16384;
    const Built b = buildOn(sceneOf({"show the protein as cartoon"}), entry("1ubq"), {}, small);
    // The ribbon is dropped but its geometry stays, as it is computed before any buffer is
    // requested for it, and the cartoon line is still logged once.
    EXPECT_FALSE(b.state.ribbon);
    EXPECT_TRUE(b.state.ribbonGeometry);
    EXPECT_EQ(b.tagged("cartoon   ").size(), 1u);
}

// Fixes the values a reader of the state may rely on when a script asks for spheres and nothing
// else. Optional parts are null or unset, and the instance count is 1 although there is no
// instance buffer, so drawing code can use the count without a special case.
TEST(SceneBuilderTests, AStateWithoutExtrasKeepsItsInitialValues) {
    const Built b = buildOn(sceneOf({"show the protein as spheres"}), entry("1ubq"));
    const SceneGPUState& s = b.state;
    EXPECT_FALSE(s.instances);
    EXPECT_EQ(s.instanceCount(), 1);
    EXPECT_FALSE(s.bonds || s.ribbon || s.ribbonGeometry || s.surfaceField || s.surfaceMesh || s.transparentSurface ||
                 s.mapMesh || s.sliceMesh || s.surfaceOverModel);
    EXPECT_FALSE(s.mapContour || s.legend || s.scale);
    EXPECT_EQ(s.surfaceAlpha, 1.0f);
    EXPECT_EQ(s.surfacePaletteIndex, 0);
    EXPECT_EQ(s.ribbonStyle, Style::cartoon);
    EXPECT_TRUE(s.ribbonOptions.arrows);
    EXPECT_EQ(s.ribbonOptions.bases, BaseStyle::filled);
    EXPECT_EQ(s.geometry->atomCount(), 660);
    // A copy shares the GPU objects.
    SceneGPUState copy = s;
    // Equal addresses show that copying the state copies handles and not the geometry behind them.
    // Anything written through one copy's geometry is therefore seen through the other.
    EXPECT_EQ(copy.geometry.get(), s.geometry.get());
}

// Each atom is drawn in the style of the last-named subject holding it: a
// sphere is never shrunk by a smaller style asked for elsewhere, and a later
// line on part of an earlier subject stands for those atoms.
TEST(SceneBuilderTests, RadiiFollowEachAtomsOwnStyleAndTheStickOverride) {
    // The fourth component of a position is the radius the atom is drawn at, which is what the
    // comparisons below read. An atom of radius 1.7, for example, would become 0.28 × 1.7 = 0.476
    // as a ball and stay 1.7 as a sphere.
    const Structure& s = entry("1ubq");
    SceneState scene = sceneOf({"show the protein as spheres", "show residue 1 as ball and stick"});
    const Built b = buildOn(scene, s);
    const auto& geometry = *b.state.geometry;
    // Residue rows count from 0, so row 0 is the residue the second line restyles and row 10 lies
    // well outside it. `atoms.lower` is the index of a residue's first atom.
    const std::int64_t inResidue1 = s.residues[0].atoms.lower;
    const std::int64_t elsewhere = s.residues[10].atoms.lower;
    // Ball and stick keeps its balls: 0.28 of the van der Waals radius, over bonds of 0.12 Å.
    EXPECT_FLOAT_EQ(geometry.position(inResidue1)[3], 0.28f * Element::radius(s.atoms.elementZ[inResidue1]));
    EXPECT_FLOAT_EQ(geometry.position(elsewhere)[3], Element::radius(s.atoms.elementZ[elsewhere]));
    EXPECT_TRUE(b.has("spheres   the protein — full van der Waals radii"));
    ASSERT_TRUE(b.state.bonds);
    EXPECT_FLOAT_EQ(b.state.bonds->endpointPair(0).first[3], 0.12f);

    // The opening look's sticks on the small molecules, then the user's spheres on the ligand.
    const Structure& cbs = entry("1cbs");
    // The ligand is named once by its kind and once by its residue name. Both forms overlap the
    // earlier small-molecules line, and both must take those atoms over because they come later.
    for (const char* ligand : {"show the ligand as spheres", "show the residues named REA as spheres"}) {
        SCOPED_TRACE(ligand);
        const Built spheres = buildOn(sceneOf({"show the protein as cartoon", "show the small molecules as sticks",
                                               ligand, "show the water as dots"}),
                                      cbs);
        std::int64_t ligandAtoms = 0;
        for (std::int64_t i = 0; i < cbs.atomCount(); ++i) {
            if (cbs.residues[std::size_t(cbs.atoms.residueIndex[i])].compID != "REA") continue;
            ++ligandAtoms;
            EXPECT_FLOAT_EQ(spheres.state.geometry->position(i)[3], Element::radius(cbs.atoms.elementZ[i])) << i;
        }
        // Guards the loop above against passing without comparing anything: if no residue matched
        // the name, the radius checks would never run.
        EXPECT_EQ(ligandAtoms, 22);
        // No stick is left for the ligand to draw.
        EXPECT_TRUE(spheres.has("sticks    the small molecules → 0 atoms"));
        // The sticks line still gets its report, with 0 atoms, but no bond geometry is made when
        // no atoms are left to it.
        EXPECT_FALSE(spheres.state.bonds);
    }
}

// Sidechain styles are laid over a grey cartoon, once as plain sticks and once with a carbon
// colour of their own. Neither may leak into the per-residue ribbon colours.
TEST(SceneBuilderTests, SticksBesideACartoonNeverRecolourItsRibbon) {
    for (const char* sidechains :
         {"show residues 10-20 as sticks", "show residues 10-20 as lines with green carbons"}) {
        SCOPED_TRACE(sidechains);
        const Built b = buildOn(
            sceneOf({"show the protein as cartoon", "colour the protein in light grey", sidechains}), entry("1ubq"));
        const auto& ribbon = b.state.ribbonResidueColours;
        // The rows compared below go up to 29, so the vector has to be longer than that before it
        // is indexed. A failed ASSERT leaves the test at once, which keeps the later reads in
        // range.
        ASSERT_GT(ribbon.size(), 30u);
        // Residue 15 (row 14) has sticks; residue 30 (row 29) has none.
        EXPECT_EQ(ribbon[14], ribbon[29]);
        // Row 9 is residue 10, the first one in the stick range, so the edge of the range is
        // checked as well as its middle.
        EXPECT_EQ(ribbon[9], ribbon[29]);
    }
}

// A residue's ribbon is the colour of the atom it is drawn through, and no
// painting by element reaches it: a residue opened with a colouring by
// element, as a click opens it, leaves the cartoon as it was, as does a
// colouring of the sidechains alone; a colour by name repaints it.
TEST(SceneBuilderTests, TheRibbonTakesTheColourOfTheAtomItIsDrawnThrough) {
    const Structure& ubq = entry("1ubq");
    // Returns the ribbon colours by value, so they remain valid after the temporary `Built` they
    // came from is gone. There is one palette index for each residue row.
    const auto ribbonOf = [&](std::initializer_list<std::string_view> lines) {
        return buildOn(sceneOf(lines), ubq).state.ribbonResidueColours;
    };
    const auto rainbow = ribbonOf({"show the protein as cartoon", "colour the protein by rainbow"});
    const auto thenByElement =
        ribbonOf({"show the protein as cartoon", "colour the protein by rainbow", "colour the protein by element"});
    const auto thenOpened = ribbonOf({"show the protein as cartoon", "colour the protein by rainbow",
                                      "show residue 44 as sticks", "colour residue 44 by element"});
    const auto grey = ribbonOf({"show the protein as cartoon", "colour the protein in light grey"});
    const auto greyThenSidechains = ribbonOf(
        {"show the protein as cartoon", "colour the protein in light grey", "colour the sidechains red"});
    ASSERT_GT(rainbow.size(), 70u);
    // Shows that the rainbow really varies along the chain. Without it, the equality for the
    // opened residue below could hold for a ribbon of one single colour.
    EXPECT_NE(rainbow.front(), rainbow[69]);
    // The protein's colouring is now by element alone: its cartoon the default grey, never nitrogen blue.
    EXPECT_EQ(thenByElement, std::vector<std::uint8_t>(thenByElement.size(), 0));
    // Residue 44 was styled as sticks and coloured by element after the rainbow, yet the whole
    // ribbon must match the untouched rainbow, that residue's row included.
    EXPECT_EQ(thenOpened, rainbow);
    EXPECT_EQ(greyThenSidechains, grey);
    EXPECT_NE(grey, rainbow);
}

// The colour line says what the slots span in the scheme's own terms, and
// only a chain's hues leave a stick style's other atoms to their elements.
TEST(SceneBuilderTests, AColourByLineSaysWhatItsSlotsSpan) {
    // Each pair is a script line and the exact ending of its report. A bare " atoms" ending means
    // that nothing about a span follows the count, while the position, band and numeric schemes
    // must each add their own wording.
    const std::vector<std::pair<std::string_view, std::string>> cases{
        {"colour the protein by chain", " atoms"},
        {"colour the protein by element", " atoms"},
        {"colour the protein by secondary structure", " atoms"},
        {"colour the protein by hydrophobicity", " atoms"},
        {"colour the protein by chemistry", " atoms"},
        {"colour the protein by spectrum", " atoms N\u2192C per chain (a position, not a scale)"},
        {"colour the protein by pLDDT", " atoms in AlphaFold's fixed bands (<50, 50\u201370, 70\u201390, >90)"},
        {"colour the protein by B-factor", " atoms auto-scaled"},
        {"colour the protein by B-factor from 10 to 40", " atoms over 10.0\u202640.0 [frozen]"},
    };
    for (const auto& [line, ending] : cases) {
        SCOPED_TRACE(line);
        const auto colour = buildOn(sceneOf({line}), entry("1ubq")).tagged("colour    ");
        ASSERT_EQ(colour.size(), 1u);
        EXPECT_TRUE(colour[0].ends_with(ending)) << colour[0];
    }
    // The flag says whether non-carbon atoms should be given back to their element colours. This
    // holds for the chain scheme, but rainbow and B-factor colours keep every atom they were
    // applied to.
    const std::pair<std::string_view, bool> sticks[] = {{"chain", true}, {"rainbow", false}, {"B-factor", false}};
    for (const auto& [scheme, byElement] : sticks) {
        SCOPED_TRACE(scheme);
        const std::string line = "colour the protein by " + std::string(scheme);
        const auto element = buildOn(sceneOf({line, "show the protein as sticks"}), entry("1ubq")).tagged("element   ");
        ASSERT_EQ(element.size(), 1u);
        // Finding "→ 0 non-carbon" means no atom went back to its element colour. The search is
        // therefore compared with `npos`, and the result is true only when the reported count is
        // something other than 0.
        EXPECT_EQ(element[0].find("\u2192 0 non-carbon") == std::string::npos, byElement) << element[0];
    }
}

// Follows a colour key through repainting, hiding and subjects that select nothing. The key goes
// when no atom is left in its colours, and shrinks when only some of its chains are repainted.
TEST(SceneBuilderTests, LegendIsDroppedOnlyWhenEveryAtomItSpeaksForIsRepainted) {
    const Built all = buildOn(sceneOf({"colour the protein by chain", "colour atoms red"}), entry("1ubq"));
    EXPECT_EQ(all.tagged("legend    "),
              std::vector<std::string>{
                  "legend    dropped: `colour atoms in red` repaints every atom the chain legend speaks for"});
    // One colour line did all the repainting here, so the report quotes that line. When several
    // lines share the work, as in the last case of this test, the report speaks of the colour
    // lines together.
    EXPECT_FALSE(all.state.legend);

    const Built part = buildOn(sceneOf({"colour the protein by chain", "colour residues 1-10 red"}), entry("1ubq"));
    EXPECT_TRUE(part.tagged("legend    ").empty());
    ASSERT_TRUE(part.state.legend);

    // Hiding the subject also removes the key, but without a dropped message, since nothing was
    // repainted.
    const Built hidden = buildOn(sceneOf({"colour the protein by chain", "hide the protein"}), entry("1ubq"));
    EXPECT_TRUE(hidden.tagged("legend    ").empty());
    EXPECT_FALSE(hidden.state.legend);

    // A subject with no atoms here paints nothing, so it gives no key and no
    // scale, and leaves an earlier key alone.
    const Built none = buildOn(sceneOf({"colour the ligand by B-factor"}), entry("1ubq"));
    EXPECT_EQ(none.tagged("colour    "),
              std::vector<std::string>{"colour    by B-factor NOT APPLIED to the ligand: selects nothing"});
    EXPECT_FALSE(none.state.legend || none.state.scale);
    const Built kept = buildOn(sceneOf({"colour the protein by chain", "colour the ligand by pLDDT"}), entry("1ubq"));
    ASSERT_TRUE(kept.state.legend);
    // The title is compared with that of the partly repainted scene, which shows that the
    // surviving key is the chain key and not a new one for the ligand that was never coloured.
    EXPECT_EQ(kept.state.legend->title, part.state.legend->title);

    // Lines that each repaint a chain: the key keeps the chains still in
    // their hues, and goes once none is.
    const auto chainsListed = [](const Built& built) {
        // Gives an empty list when there is no legend, so a vanished key shows up as a failed
        // comparison and not as a read through an empty value.
        std::vector<std::string> labels;
        if (built.state.legend)
            for (const Legend::Entry& e : built.state.legend->entries) labels.push_back(e.label);
        return labels;
    };
    const Built byChain = buildOn(sceneOf({"colour the protein by chain"}), entry("4hhb"));
    ASSERT_EQ(chainsListed(byChain), (std::vector<std::string>{"A", "B", "C", "D"}));
    const Built two =
        buildOn(sceneOf({"colour the protein by chain", "colour chain A red", "colour chain B in deep blue"}),
                entry("4hhb"));
    ASSERT_EQ(chainsListed(two), (std::vector<std::string>{"C", "D"}));
    // Skipping the first two entries of the full key leaves C and D. Comparing whole entries, and
    // not labels alone, shows that removing A and B does not shift the colours the remaining
    // chains are listed with.
    EXPECT_EQ(two.state.legend->entries, (std::vector<Legend::Entry>(byChain.state.legend->entries.begin() + 2,
                                                                      byChain.state.legend->entries.end())));
    const Built four = buildOn(sceneOf({"colour the protein by chain", "colour chain A red",
                                        "colour chain B in deep blue", "colour chain C pink",
                                        "colour chain D in light blue"}),
                               entry("4hhb"));
    EXPECT_FALSE(four.state.legend);
    EXPECT_EQ(four.tagged("legend    "),
              std::vector<std::string>{
                  "legend    dropped: the colour lines repaint every atom the chain legend speaks for"});
}

TEST(SceneBuilderTests, ColourWordsAndSlots) {
    SceneState scene = sceneOf({"show the protein"});
    // The word is put straight into the colour map, so it reaches the build without going through
    // the parser. This exercises the build's own handling of a colour it does not know.
    scene.colours["the protein"] = "W";
    const Built unknown = buildOn(scene, entry("1ubq"));
    EXPECT_TRUE(unknown.has("colour    the protein: 'W' is not a colour I know"));

    const Built red = buildOn(sceneOf({"colour the protein red"}), entry("1ubq"));
    // The slot number is read back from atom 0 and used to form the expected line, so the test
    // does not depend on which palette index red has.
    const std::uint8_t slot = red.state.geometry->colour(0);
    EXPECT_TRUE(red.has("colour    the protein red → palette index " + std::to_string(slot) + ", 602 atoms"));
    // Atom 659 is the last of 660 and lies outside the 602 protein atoms. Its slot must stay at 0,
    // which shows that the colouring stops at its subject.
    EXPECT_EQ(red.state.geometry->colour(659), 0);
}

// Covers whole assemblies, a request for symmetry mates in a file without a cell, and both at
// once. An assembly drawn by the build takes precedence over mates.
TEST(SceneBuilderTests, AssembliesAndSymmetryMates) {
    struct Case {
        std::string file;
        std::vector<std::string_view> script;
        std::vector<std::string> expected;
        int instances;
    };
    const std::vector<Case> cases = {
        {"5i55", {"show the protein as cartoon"}, {"assembly  20 copies (20 distinct operations)"}, 20},
        {"1f2n", {"show the protein as cartoon"}, {"assembly  60 copies (60 distinct operations)"}, 60},
        {"1l2y",
         {"show symmetry mates within 6"},
         {"symmetry  no mate comes within 6.0 Å — this file states no unit cell"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SceneState scene;
        for (auto line : c.script) scene.apply(Canon::parse(line));
        const Built b = buildOn(scene, entry(c.file));
        for (const auto& line : c.expected) EXPECT_TRUE(b.has(line)) << line;
        EXPECT_EQ(b.state.instanceCount(), c.instances);
    }
    // This structure already draws 20 copies, so the request for mates has to be declined. The
    // refusal must come on the line directly after the assembly line, which is why a position is
    // looked up and not mere presence.
    const Built both = buildOn(sceneOf({"show symmetry mates within 6"}), entry("5i55"));
    const int assembly = both.indexOf("assembly  20 copies (20 distinct operations)");
    ASSERT_GE(assembly, 0);
    ASSERT_LT(std::size_t(assembly + 1), both.lines.size());
    EXPECT_TRUE(both.lines[std::size_t(assembly) + 1].starts_with(
        "symmetry  not drawn: this structure already draws its biological assembly"));
    EXPECT_EQ(both.state.instanceCount(), 20);
    // Copies widen the framing, not the centre.
    const Built one = buildOn(sceneOf({"show the protein"}), entry("5i55"));
    // The framing points are collected for every copy, so 20 copies give a total divisible by 20.
    EXPECT_EQ(one.state.visiblePoints.size() % 20, 0u);
}

TEST(SceneBuilderTests, AnAssemblyOfPartialCopiesIsNotDrawn) {
    // `entry` returns a shared constant structure, so the edit below is made on a copy. Changing
    // the cached one would alter every later test that names it.
    Structure partial = entry("1f2n");
    ASSERT_FALSE(partial.assemblies.empty());
    // Cuts each generator down to its first listed chain, so its operations would move only a part
    // of the model. The check on the chain count that follows matters because, in a model with a
    // single chain, one chain could already be the whole of it.
    for (Assembly& assembly : partial.assemblies)
        for (AssemblyGen& gen : assembly.gens)
            if (gen.asymIDs.size() > 1) gen.asymIDs.resize(1);
    const bool moreThanOneChain = partial.chains.size() > 1;
    ASSERT_TRUE(moreThanOneChain);
    const Built b = buildOn(sceneOf({"show the protein as cartoon"}), partial);
    EXPECT_TRUE(b.has("assembly  not drawn: its copies are not whole copies of the deposited model"));
    EXPECT_FALSE(b.state.instances);
}

TEST(SceneBuilderTests, NucleicAcidCartoonReportsItsLadder) {
    const Built b = buildOn(sceneOf({"show the dna as cartoon"}), entry("1bna"));
    const auto ladder = b.tagged("ladder    ");
    ASSERT_EQ(ladder.size(), 1u);
    const std::string prefix = "ladder    24 bases as filled rings + ";
    EXPECT_TRUE(ladder[0].starts_with(prefix)) << ladder[0];
    EXPECT_NE(ladder[0].find(" ribose (12 purine, 12 pyrimidine), joined to the strand, widest gap "),
              std::string::npos);
    EXPECT_TRUE(ladder[0].ends_with(" Å"));
    // Takes what follows the last "gap ", whose four characters account for the + 4. Sizes here
    // are in bytes: the unit is a space and a two-byte UTF-8 letter, so the line after this one
    // removes 3 bytes, found by measuring the string itself.
    const std::string gap = ladder[0].substr(ladder[0].rfind("gap ") + 4);
    const std::string number = gap.substr(0, gap.size() - std::string(" Å").size());
    // The difference counts the decimal point and everything after it. For "0.012" the size is 5
    // and the point is at 1, giving 4: the point and three decimals.
    EXPECT_EQ(number.size() - number.find('.'), 4u) << gap;
    // The gap as the geometry's own nearest-point search gives it.
    const RibbonGeometry& geometry = *b.state.ribbonGeometry;
    // Repeats the measurement from the rungs. Each rung's backbone point is brought onto the
    // strand, the result is passed through the same search again, and the distance between the two
    // is the gap. The largest is then formatted to three decimals, like the report.
    float widest = 0;
    for (const RibbonRung& rung : geometry.rungs) {
        const Vec3 q = geometry.onBackbone(rung.backbonePoint(true), rung.residueIndex);
        const Vec3 r = geometry.onBackbone(q, rung.residueIndex);
        widest = std::max(widest,
                          std::sqrt((q.x - r.x) * (q.x - r.x) + (q.y - r.y) * (q.y - r.y) + (q.z - r.z) * (q.z - r.z)));
    }
    EXPECT_EQ(number, numbers::fixed(widest, 3));
}

TEST(SceneBuilderTests, DensityMapSliceAndContour) {
    SceneRenderer::Options options;
    // The options hold a pointer, so the map has to outlive each build that uses them. The same
    // options serve the slice, the plain map and the difference map below.
    options.map = &map3pqr();
    const Built slice = buildOn(sceneOf({"slice the map through the ligand"}), entry("3pqr"), options);
    const auto lines = slice.tagged("slice     ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("slice     through the ligand at (")) << lines[0];
    EXPECT_NE(lines[0].find(") — 64×64 plane, 30.0 Å across, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("% inside the map (σ over the whole map)"), std::string::npos) << lines[0];
    ASSERT_TRUE(slice.state.sliceMesh);
    // A plane of 64 × 64 points has 63 × 63 cells of two triangles each, which is 7,938. These are
    // lower bounds, so the mesh may hold more than the bare plane.
    EXPECT_GE(slice.state.sliceMesh->vertexCount(), 64 * 64);
    EXPECT_GE(slice.state.sliceMesh->triangleCount(), 2 * 63 * 63);
    EXPECT_TRUE(slice.state.scale);

    const Built shown = buildOn(sceneOf({"show the map"}), entry("3pqr"), options);
    ASSERT_TRUE(shown.state.mapMesh);
    const auto mesh = shown.tagged("mesh      the map at ");
    ASSERT_EQ(mesh.size(), 1u);
    EXPECT_TRUE(mesh[0].ends_with(", " + std::to_string(shown.state.mapMesh->indices.size() / 3) + " triangles"))
        << mesh[0];
    // Ties three values together: the contour text kept in the state, the triangle count of the
    // mesh (three indices to a triangle) and the line that reports them.
    EXPECT_EQ(mesh[0], "mesh      the map at " + *shown.state.mapContour + ", " +
                           std::to_string(shown.state.mapMesh->indices.size() / 3) + " triangles");

    const Built difference = buildOn(sceneOf({"show the difference map"}), entry("3pqr"), options);
    const auto both = difference.tagged("mesh      ");
    // A difference map is contoured on both sides of zero. The negative side is reported first,
    // and the test fixes that order by indexing the lines.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(both[0].starts_with("mesh      and −1.5σ, ")) << both[0];
    EXPECT_TRUE(both[0].ends_with(" triangles in red — a residual map is contoured both ways without being asked"));
    EXPECT_TRUE(both[1].starts_with("mesh      the map at +1.5σ = "));

    // No map open: the line, and nothing drawn.
    const Built none = buildOn(sceneOf({"show the map"}), entry("3pqr"));
    EXPECT_TRUE(
        none.has("map       `show the map` asked for density and none is open. Open a CCP4, MRC or MTZ file first."));
    EXPECT_FALSE(none.state.mapMesh);
}

TEST(SceneBuilderTests, TheMapIsDrawnOnlyWithinItsRegion) {
    SceneRenderer::Options options;
    options.map = &map3pqr();
    const Structure& s = entry("3pqr");
    // Collects the atoms the region is measured from, straight from the structure and without the
    // selection engine, so the distances checked below are independent of how the build resolved
    // the subject. Atom ranges are half-open: `upper` is one past the last atom.
    std::vector<Vec3> retinal;
    for (const Residue& residue : s.residues)
        if (residue.compID == "RET")
            for (std::int64_t a = residue.atoms.lower; a < residue.atoms.upper; ++a)
                retinal.push_back(s.atoms.position(std::size_t(a)));
    ASSERT_FALSE(retinal.empty());
    const auto nearRetinal = [&](const MeshVertex& v) {
        for (const Vec3& p : retinal) {
            const float dx = v.x - p.x, dy = v.y - p.y, dz = v.z - p.z;
            // Compares squared distances, so no square root is needed, and a vertex at exactly 2 Å
            // counts as near.
            if (dx * dx + dy * dy + dz * dz <= 2.0f * 2.0f) return true;
        }
        return false;
    };
    const Built whole = buildOn(sceneOf({"show the map"}), s, options);
    ASSERT_TRUE(whole.state.mapMesh);
    // The uncarved triangle count is the yardstick for the rest of the test: a carved map must
    // stay below a tenth of it, and a region that selects nothing must give exactly this number.
    const std::int64_t wholeTriangles = whole.state.mapMesh->triangleCount();

    // Either form of the region, and a region holding through later lines that give none.
    const std::vector<std::vector<std::string_view>> scripts{
        {"show the map within 2 Å of the residues named RET"},
        {"show the map within 2 Å of the residues named RET", "show the map at 1.5 sigma"},
        {"show the map with 2 Å carve around the residues named RET"},
        {"show the map with 2 Å carve around the residues named RET", "hide the map", "show the map"},
    };
    for (const auto& script : scripts) {
        SceneState scene;
        for (std::string_view line : script) scene.apply(Canon::parse(line));
        const Built b = buildOn(scene, s, options);
        SCOPED_TRACE(script.back());
        ASSERT_TRUE(b.state.mapMesh);
        const InterleavedMesh& mesh = *b.state.mapMesh;
        EXPECT_GT(mesh.triangleCount(), 0);
        EXPECT_LT(mesh.triangleCount(), wholeTriangles / 10);
        // A triangle is kept whole when one of its corners is near.
        std::int64_t far = 0;
        // Walks the indices three at a time and counts a triangle as far only if none of its
        // corners is near. Triangles on the edge of the region may therefore reach past 2 Å, so
        // testing every vertex by itself would be too strict.
        for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
            if (!nearRetinal(mesh.vertices[mesh.indices[k]]) && !nearRetinal(mesh.vertices[mesh.indices[k + 1]]) &&
                !nearRetinal(mesh.vertices[mesh.indices[k + 2]]))
                ++far;
        EXPECT_EQ(far, 0);
    }

    // A region that selects nothing is said, and the map stays around the model.
    const Built none = buildOn(sceneOf({"show the map within 2 Å of the residues named XYZ"}), s, options);
    EXPECT_EQ(none.tagged("carve     "),
              std::vector<std::string>{"carve     the map around the residues named XYZ: nothing in this structure is "
                                       "called 'XYZ', so it is drawn around the whole model"});
    ASSERT_TRUE(none.state.mapMesh);
    EXPECT_EQ(none.state.mapMesh->triangleCount(), wholeTriangles);
}

// With σ at 0, a level of 1.5σ is no distance at all from the mean, so there is no surface to
// extract. The build must explain this, and leave both the mesh and the contour text unset.
TEST(SceneBuilderTests, AFlatMapHasNoContour) {
    const VolumeMap& flat = flatMap();
    SceneRenderer::Options options;
    options.map = &flat;
    const Built b = buildOn(sceneOf({"show the map"}), entry("1ubq"), options);
    EXPECT_TRUE(b.has("mesh      the map has no contour at 1.5σ: σ is 0.0"));
    EXPECT_FALSE(b.state.mapMesh);
    EXPECT_FALSE(b.state.mapContour);
}

TEST(SceneBuilderTests, OnlyTheWholeWordMapNamesTheMap) {
    // A subject that selects nothing names the map only when "map" is a word of it.
    SceneState scene = sceneOf({"show the protein"});
    // Both subjects are written directly into the style table. The first has "map" only as the
    // start of a longer word and must be reported as an ordinary surface, while the second must be
    // answered as a map for which no volume is loaded.
    scene.styles["the mapk residues"] = "surface";
    scene.styles["the map"] = "surface";
    const Built b = buildOn(scene, entry("1ubq"));
    EXPECT_TRUE(b.has("mesh      the map: no volume was loaded. `load refine.mtz as the map` first"));
    EXPECT_FALSE(startsWithAny(b.tagged("mesh      "), "mesh      the mapk"));
    EXPECT_TRUE(startsWithAny(b.lines, "surface   the mapk residues: "));
}

// A mesh surface travels in the ribbon's buffers, so a ribbon exists even when no cartoon was
// asked for. With a cartoon beneath it, the surface is added over the model and does not take the
// cartoon's place.
TEST(SceneBuilderTests, MeshSurfacesGoIntoTheRibbonOrOverTheCartoon) {
    const Built alone = buildOn(sceneOf({"show the protein as surface"}), entry("1l2y"));
    ASSERT_TRUE(alone.state.surfaceMesh);
    EXPECT_TRUE(alone.state.surfaceInRibbon);
    EXPECT_TRUE(alone.state.ribbon);
    const auto line = alone.tagged("surface   ");
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(line.back().ends_with(" colours")) << line.back();
    // Atoms covered by the surface are not also drawn as spheres, so the drawn atoms and the
    // surfaced ones together make up the whole structure.
    EXPECT_EQ(alone.state.drawnAtoms,
              alone.state.geometry->atomCount() - std::int64_t(alone.state.surfacedAtoms.size()));

    const Built over = buildOn(sceneOf({"show the protein as cartoon", "show residues 1-5 as surface"}), entry("1l2y"));
    ASSERT_TRUE(over.state.surfaceOverModel);
    EXPECT_TRUE(over.state.surfaceInRibbon);
    EXPECT_TRUE(startsWithAny(over.lines, "surface   "));
    EXPECT_TRUE(
        over.tagged("surface   ").back().ends_with("colours — drawn over the polymer style rather than replacing it"));
}

// A residue subject with a number after it does not exempt waters, whatever its leading spaces or
// capitals. The bare word "residues" has no number and does exempt them, so the word alone is not
// what decides.
TEST(SceneBuilderTests, StyleWaterExemption) {
    struct Case {
        std::string_view key;
        bool exempts;
    };
    for (const Case& c :
         {Case{"the water", true}, Case{"  Residues 5-9", false}, Case{"residue 3", false}, Case{"residues", true}})
        EXPECT_EQ(SceneRenderer::styleExemptsWater(c.key), c.exempts) << c.key;
}

} // namespace
} // namespace quib::test

namespace quib::test {
namespace {

TEST(SceneBuilderTests, FlaggedResiduesAreWrittenAsTexturesWithTheirLines) {
    const Structure& s = entry("5i55");
    const Built b = buildOn(sceneOf({"show the protein"}), s);
    const auto model = b.tagged("model     ");
    EXPECT_EQ(model, (std::vector<std::string>{"model     2 residue(s) crystallisation additive → dotted",
                                               "model     1 residue(s) alternate conformations → hatched"}));
    // Compares the stored codes with a fresh analysis of the same structure. A residue may carry
    // several flags but has one texture, that of its first flag, and its first atom is taken to
    // stand for the residue.
    for (const FlaggedResidue& f : ModelHonesty::analyse(s)) {
        const std::int64_t atom = s.residues[f.residueIndex].atoms.lower;
        // A first-atom index at or past the atom count has no texture entry to read, so such a
        // residue is skipped.
        if (atom >= s.atomCount()) continue;
        EXPECT_EQ(b.state.geometry->honestyTexture(atom),
                  GPUGeometry::textureCode(ModelHonesty::texture(*f.flags.begin())));
    }
    // 1l2y flags nothing: no lines and every code left at none.
    const Built clean = buildOn(sceneOf({"show the protein"}), entry("1l2y"));
    EXPECT_TRUE(clean.tagged("model     ").empty());
}

TEST(SceneBuilderTests, CPUDeviceBuffersArePlainMemoryAndRefuseOnRequest) {
    CPUDevice device;
    const std::vector<std::uint32_t> words = {1, 2, 3};
    const GLBuffer buffer = device.makeBuffer(12, words.data());
    // The handle must count as present even though its name is 0. Here the name does not tell
    // whether a buffer exists; the handle's own truth value does.
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.name(), 0u);
    std::vector<std::uint32_t> back(3);
    buffer.read(0, back.data(), 12);
    EXPECT_EQ(back, words);
    const std::uint32_t seven = 7;
    // Offsets and sizes are in bytes, so offset 4 with length 4 replaces the second 32-bit word
    // and leaves its neighbours alone.
    buffer.write(4, &seven, 4);
    buffer.read(0, back.data(), 12);
    EXPECT_EQ(back, (std::vector<std::uint32_t>{1, 7, 3}));
    device.faults().bufferLimit = 8;
    EXPECT_THROW(device.makeBuffer(12), GPUError);
    // The limit is cleared so that the last throw has one possible cause. A request for a single
    // byte can then fail only because of the refusal flag.
    device.faults().bufferLimit.reset();
    device.faults().refuseBuffer = true;
    EXPECT_THROW(device.makeBuffer(1), GPUError);
}

} // namespace
} // namespace quib::test

namespace quib::test {
namespace {

TEST(SceneBuilderTests, CarvesAndTransparencyOfAMeshSurface) {
    const Built around =
        buildOn(sceneOf({"show the protein as surface with 3.5 Å carve around residue 5"}), entry("1l2y"));
    const auto carve = around.tagged("carve     ");
    ASSERT_EQ(carve.size(), 1u);
    EXPECT_TRUE(carve[0].starts_with("carve     the protein to 3.5 Å around residue 5 · ")) << carve[0];
    ASSERT_TRUE(around.state.surfaceMesh);
    // The count in the report is that of the finished mesh, after carving, so the text and the
    // drawn surface cannot drift apart unnoticed.
    EXPECT_TRUE(carve[0].ends_with(" → " + std::to_string(around.state.surfaceMesh->triangleCount()) + " triangles"));

    const Built nowhere = buildOn(sceneOf({"show the protein as surface with 3.5 Å carve"}), entry("1l2y"));
    EXPECT_TRUE(nowhere.has("carve     the protein: `with 3.5 Å carve` names nothing to carve around — say "
                            "`around <selection>`"));

    const Built seeThrough = buildOn(sceneOf({"show the protein as surface 40% transparent"}), entry("1l2y"));
    // 40% transparent means an opacity of 1 − 0.4 = 0.6. A see-through surface is kept in a place
    // of its own and not in the ribbon, as the two checks after this one show.
    EXPECT_FLOAT_EQ(seeThrough.state.surfaceAlpha, 0.6f);
    EXPECT_TRUE(seeThrough.state.transparentSurface);
    EXPECT_FALSE(seeThrough.state.surfaceInRibbon);
}

// In this mode the surface is a field with one palette index, not a mesh with a colour at each
// vertex. Residues 1-5 in red beside the rest make two colours, so the build has to say that only
// one is drawn. The index used here matches that of atom 0, which belongs to the red range.
TEST(SceneBuilderTests, RaymarchedSurfacesCarryOneColour) {
    SceneRenderer::Options options;
    options.surfaces = SceneRenderer::SurfaceMode::raymarch;
    const Built b =
        buildOn(sceneOf({"show the protein as surface", "colour residues 1-5 red"}), entry("1l2y"), options);
    ASSERT_TRUE(b.state.surfaceField);
    EXPECT_FALSE(b.state.surfaceMesh);
    EXPECT_TRUE(startsWithAny(b.lines, "surface   DRAWN IN ONE COLOUR. The colouring has 2 over these atoms"));
    EXPECT_TRUE(b.has("surface   " + std::to_string(b.state.surfaceField->brickCount()) + " bricks, " +
                      std::to_string(b.state.surfaceField->storedBytes() / 1024) + " KB — raymarched"));
    EXPECT_EQ(b.state.surfacePaletteIndex, b.state.geometry->colour(0));
}

// Settles which polymer style wins when several lines ask for one. A subject that cannot be
// resolved still changes the style, whereas one that resolves to no atoms leaves the earlier style
// standing.
TEST(SceneBuilderTests, PolymerStyleChoiceAndOverlaps) {
    // A subject the engine refuses decides the style for every visible residue.
    const Built refused = buildOn(sceneOf({"show the protein as cartoon", "show chain Z as tube"}), entry("1ubq"));
    EXPECT_EQ(refused.state.ribbonStyle, Style::tube);
    // The tag is the style's name followed by three spaces, so "tube" gives a shorter tag than
    // "cartoon" does. Padding it to a common width would break this comparison.
    EXPECT_TRUE(refused.has("tube   " + std::to_string(refused.state.ribbonGeometry->samples.size()) + " samples, " +
                            std::to_string(refused.state.ribbonGeometry->segments.size()) + " segments"));

    const Built b = buildOn(sceneOf({"show the protein as cartoon", "show residue 5 as sticks"}), entry("1ubq"));
    EXPECT_EQ(b.state.ribbonStyle, Style::cartoon);
    const auto overlap = b.tagged("overlap   ");
    ASSERT_EQ(overlap.size(), 1u);
    EXPECT_TRUE(overlap[0].starts_with("overlap   sticks on residue 5 covers ")) << overlap[0];
    // The sticks subject is drawn again over the cartoon.
    const std::int64_t atom = entry("1ubq").residues[4].atoms.lower;
    // Row 4 is residue 5, whose atoms are shown again for its sticks. Row 20 has only the cartoon,
    // so its atoms stay undrawn.
    EXPECT_TRUE(b.state.geometry->isVisible(atom));
    EXPECT_FALSE(b.state.geometry->isVisible(entry("1ubq").residues[20].atoms.lower));

    const Built unmatched =
        buildOn(sceneOf({"show the protein as cartoon", "show the ligand as ribbon"}), entry("1ubq"));
    EXPECT_EQ(unmatched.tagged("show      "),
              std::vector<std::string>{"show      the ligand as a polymer style matched nothing here; the earlier "
                                       "polymer style stands"});
    EXPECT_EQ(unmatched.state.ribbonStyle, Style::cartoon);
}

} // namespace
} // namespace quib::test

namespace quib::test {
namespace {

TEST(SceneBuilderTests, TheUnitCellWidensTheFramingAndRidesOnTheRibbon) {
    const Structure& s = entry("3pqr");
    ASSERT_TRUE(s.cell);
    const Built plain = buildOn(sceneOf({"show the protein as cartoon"}), s);
    const Built boxed = buildOn(sceneOf({"show the protein as cartoon", "show the unit cell"}), s);
    // A cell has 8 corners, and they are appended after the visible points. The last point is
    // therefore a corner, and its radius of 0 tells it apart from an atom.
    EXPECT_EQ(boxed.state.framingPoints.size(), boxed.state.visiblePoints.size() + 8);
    EXPECT_EQ(boxed.state.framingPoints.back()[3], 0.0f);
    // The corners frame the camera but move neither the centre nor the radius.
    EXPECT_EQ(boxed.state.centre, plain.state.centre);
    EXPECT_EQ(boxed.state.radius, plain.state.radius);
    ASSERT_TRUE(boxed.state.ribbon && plain.state.ribbon);
    // The box has 12 edges with two ends each, which makes 24 line indices. The edges share their
    // corners, so only 8 vertices are added.
    EXPECT_EQ(boxed.state.ribbon->lineIndexCount(), plain.state.ribbon->lineIndexCount() + 24);
    EXPECT_EQ(boxed.state.ribbon->vertexCount(), plain.state.ribbon->vertexCount() + 8);

    // Without a polymer style there is no box, but the corners still frame.
    const Built bare = buildOn(sceneOf({"show the protein", "show the unit cell"}), s);
    EXPECT_FALSE(bare.state.ribbon);
    EXPECT_EQ(bare.state.framingPoints.size(), bare.state.visiblePoints.size() + 8);
}

} // namespace
} // namespace quib::test

namespace quib::test {
namespace {

// The two selections in the options act on the script's result and not before it, so a later
// "show" cannot bring an excluded atom back. Excluding removes atoms from what is shown, and
// restricting keeps only the given ones.
TEST(SceneBuilderTests, ExcludingAndRestrictingComeAfterTheScript) {
    const Structure& s = entry("1ubq");
    SceneRenderer::Options options;
    options.excluding = Selection(s.atomCount(), {0, 1, 2});
    const Built excluded = buildOn(sceneOf({"hide everything", "show the protein"}), s, options);
    EXPECT_FALSE(excluded.state.geometry->isVisible(0));
    EXPECT_TRUE(excluded.state.geometry->isVisible(3));
    EXPECT_EQ(excluded.state.drawnAtoms, 602 - 3);

    SceneRenderer::Options only;
    only.restrictTo = Selection(s.atomCount(), {5, 6});
    const Built restricted = buildOn(sceneOf({"show the protein"}), s, only);
    EXPECT_EQ(restricted.state.drawnAtoms, 2);
    // Restriction narrows the framing as well: 2 points are left out of 660. This differs from
    // "hide everything", which leaves no atom drawn but frames the whole structure.
    EXPECT_EQ(restricted.state.visiblePoints.size(), 2u);
}

TEST(SceneBuilderTests, WatersAreFullSizeOnlyWhenStyledAsAWhole) {
    const Structure& s = entry("1ubq");
    // The last atom of this structure is a water, and it serves as the sample for all three builds
    // below. Only a line that styles the water as a subject gives it the full radius; otherwise it
    // is drawn at 0.25.
    const std::int64_t water = s.atomCount() - 1;
    const float full = Element::radius(s.atoms.elementZ[water]);
    const Built styled = buildOn(sceneOf({"show the water as spheres"}), s);
    EXPECT_FLOAT_EQ(styled.state.geometry->position(water)[3], full);
    const Built unstyled = buildOn(sceneOf({"show the protein as spheres"}), s);
    EXPECT_FLOAT_EQ(unstyled.state.geometry->position(water)[3], 0.25f);
    const std::string range = "show residues " + std::to_string(*s.residue(water).authSeqID) + "-" +
                              std::to_string(*s.residue(water).authSeqID) + " as spheres";
    // Confirms that the residue range really selects this water. If it did not, the 0.25 found
    // below would only repeat the unstyled case and say nothing about ranges.
    ASSERT_TRUE(SelectionEngine(s).resolve(*Canon::parse(range).object).contains(water));
    const Built ranged = buildOn(sceneOf({range}), s);
    EXPECT_FLOAT_EQ(ranged.state.geometry->position(water)[3], 0.25f);
}

} // namespace
} // namespace quib::test

namespace quib::test {
namespace {

TEST(SceneBuilderTests, TheMapAsASurface) {
    const VolumeMap& flat = flatMap();
    SceneRenderer::Options options;
    options.map = &flat;
    const Built none = buildOn(sceneOf({"show the map as surface"}), entry("3pqr"), options);
    EXPECT_TRUE(none.has("mesh      the map has no contour: σ is 0.0, so no level is meaningful"));
    EXPECT_FALSE(none.state.surfaceField);

    options.map = &map3pqr();
    options.surfaces = SceneRenderer::SurfaceMode::raymarch;
    // There is one slot for a raymarched surface, and both subjects want it. The map takes it, and
    // the log must say so, since the atom surface would otherwise vanish without a word.
    const Built both =
        buildOn(sceneOf({"show the map as surface", "show the protein as surface"}), entry("3pqr"), options);
    ASSERT_TRUE(both.state.surfaceField);
    EXPECT_TRUE(startsWithAny(both.lines, "mesh      the map at +1.5σ = "));
    EXPECT_TRUE(both.has("mesh      the map and an atom surface both asked for the surface slot; the map is drawn and "
                         "the atom surface is not — say one or the other"));
}

// Riding hydrogens are drawn where the script computed them and a stick line
// asks for them, as sticks after the structure's own bonds.
TEST(SceneBuilder, RidingHydrogensAreDrawnBesideTheStructureWhereAStickLineAsksForThem) {
    const Structure& s = entry("1ubq");
    // The baseline leaves out "compute hydrogens" but has the same stick lines. It shows that the
    // stick line alone places nothing, and it supplies the bond count that the later build is
    // measured against.
    const Built unasked = buildOn(sceneOf({"show residue 5 as sticks with hydrogens", "show residue 6 as sticks"}), s);
    EXPECT_TRUE(unasked.state.ridingHydrogens.empty());
    EXPECT_TRUE(unasked.tagged("hydrogens ").empty());

    const Built b = buildOn(
        sceneOf({"compute hydrogens", "show residue 5 as sticks with hydrogens", "show residue 6 as sticks"}), s);
    // The expected list comes from the same placement routine, filtered to hydrogens whose parent
    // atom is in residue 5. Residue 6 is also drawn as sticks but did not ask for hydrogens, so
    // none of its own may appear.
    std::vector<HydrogenPlacement::Placed> expected;
    for (const HydrogenPlacement::Placed& h : HydrogenPlacement::place(s).hydrogens)
        if (s.residues[std::size_t(s.atoms.residueIndex[std::size_t(h.parent)])].authSeqID == 5) expected.push_back(h);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(b.state.ridingHydrogens, expected);
    EXPECT_TRUE(b.has("hydrogens residue 5 → " + std::to_string(expected.size()) +
                      " riding hydrogens, drawn beside the structure, not added to it"));
    ASSERT_TRUE(b.state.bonds && unasked.state.bonds);
    const std::int64_t bonds = b.state.bonds->bondCount();
    // Each hydrogen adds exactly one bond, to its parent. These bonds are appended after the
    // structure's own, so the last pair must run from the last hydrogen's parent to the hydrogen
    // itself.
    EXPECT_EQ(bonds, unasked.state.bonds->bondCount() + std::int64_t(expected.size()));
    const auto [from, to] = b.state.bonds->endpointPair(bonds - 1);
    const HydrogenPlacement::Placed& last = expected.back();
    EXPECT_EQ((std::array<float, 3>{to[0], to[1], to[2]}), (std::array<float, 3>{last.x, last.y, last.z}));
    EXPECT_EQ(from[0], s.atoms.x[std::size_t(last.parent)]);
    // Riding hydrogens exist only as bond ends and in a list of their own. The atom count must not
    // change, because atom indices are shared with the structure and its selections.
    EXPECT_EQ(b.state.geometry->atomCount(), s.atomCount());
    EXPECT_TRUE(b.state.notes.empty());
}

// A "with hydrogens" the figure cannot honour says so in the figure's notes.
TEST(SceneBuilder, HydrogensTheFigureCannotDrawAreNamedInItsNotes) {
    // Each case pairs a script with the exact notes it should leave. The first two cannot be
    // honoured, for want of computed hydrogens and because of the sphere style. The last two must
    // leave no notes, one because its style carries hydrogens and one because it never asked for
    // them.
    const struct {
        std::initializer_list<std::string_view> lines;
        std::vector<std::string> notes;
    } cases[] = {
        {{"show residue 5 as sticks with hydrogens"},
         {"No hydrogens drawn on residue 5: the file has none there; `compute hydrogens` places riding ones"}},
        {{"compute hydrogens", "show residue 5 as spheres with hydrogens"},
         {"Riding hydrogens not drawn on residue 5: as spheres it shows the file's own atoms only; sticks, lines and "
          "ball-and-stick carry them"}},
        {{"compute hydrogens", "show residue 5 as ball-and-stick with hydrogens"}, {}},
        {{"show residue 5 as spheres"}, {}},
    };
    for (const auto& c : cases) {
        // The last line of each script is the one that sets the style, so it identifies the case
        // better in a failure message than the shared first line would.
        SCOPED_TRACE(*std::prev(c.lines.end()));
        EXPECT_EQ(buildOn(sceneOf(c.lines), entry("1ubq")).state.notes, c.notes);
    }
}

} // namespace
} // namespace quib::test
