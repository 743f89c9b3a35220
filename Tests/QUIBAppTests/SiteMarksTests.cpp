/*
 * Checks the markers drawn over a structure's annotated sites: where they are placed, which one a
 * click or hover reaches, and which statement a click sends. The fixture builds a small structure
 * around the export camera's axis and wires the overlay to it by pointer and callbacks, so a test
 * fills in the sites, asks for marks at a viewport size, and passes those marks back to the click
 * and hover calls. A mark refers to its site by index in the overlay's list, and a site refers to
 * residues by index in the structure, not by printed residue number.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../QUIBDataTests/BuiltStructures.hpp"
#include "QUIBApp/Export/CanvasWorkspace.hpp"
#include "QUIBApp/Canvas/SiteMarks.hpp"
#include "QUIBApp/Harness/InteractionTest.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {
namespace {

using testing::StructureBuilder;
using Kind = DerivedAnnotation::Kind;

// The camera looks at the origin from 50 Å; residues 1 and 2 lie on its axis
// at different depths, residue 3 behind the eye, residue 7 in a chain whose
// id reads as a grammar word.
struct SiteMarksTest : ::testing::Test {
    Camera camera = CanvasWorkspace::defaultExportCamera();
    Structure structure;
    ViewportSiteOverlay overlay;
    std::vector<std::string> sent;

    // Residue indices follow build order: 0, 1 and 2 are CYS 1, CYS 2 and HIS 3, 3 is the zinc, 4
    // the haem, and 5 is GLY 7 of chain AND. The site lists in the tests use these indices, so
    // adding a residue in the middle would shift what they point at.
    void SetUp() override {
        const Vec3 eye = camera.eye();
        structure = StructureBuilder("1ABC")
                        .entity("1", EntityType::polymer, PolymerKind::polypeptide)
                        .entity("2", EntityType::nonPolymer)
                        .chain("A")
                        .residue("CYS", 1)
                        .atom("CA", "C", 0, 0, -10)
                        .residue("CYS", 2)
                        .atom("CA", "C", 0, 0, 10)
                        .residue("HIS", 3)
                        .atom("CA", "C", eye.x * 1.5f, eye.y * 1.5f, eye.z * 1.5f)
                        .residue("ZN", 101, "2")
                        .hetatm("ZN", "Zn", 2, 2, 0)
                        .residue("HEM", 102, "2")
                        .hetatm("FE", "Fe", -2, 2, 0)
                        .chain("AND")
                        .residue("GLY", 7)
                        .atom("CA", "C", 3, -3, 0)
                        .build();
        // The overlay borrows the structure and reads the camera through a callback, so both must
        // outlive it; declaring it after them in the fixture ensures that.
        overlay.structure = &structure;
        overlay.camera = [this] { return camera; };
        overlay.onStatement = [this](const std::string& statement) { sent.push_back(statement); };
    }
    // Takes a residue index and measures from the residue's first atom, which is its sole atom
    // here. The tests compute the depth order this way instead of fixing it, so they hold
    // whichever side the default camera looks from.
    double distanceToEye(std::int64_t residue) const {
        const Vec3 eye = camera.eye();
        const std::size_t atom = std::size_t(structure.residues[std::size_t(residue)].atoms.lower);
        const double dx = structure.atoms.x[atom] - eye.x, dy = structure.atoms.y[atom] - eye.y,
                     dz = structure.atoms.z[atom] - eye.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

TEST_F(SiteMarksTest, MarksFloatAboveTheirSitesFarthestFirstAndSkipThoseBehindTheEye) {
    const InteractionTest::Recording recording;
    // Sites 0 and 1 use residues 0 and 1, so a site index can be passed straight to distanceToEye.
    // Residue 99 is past the six that exist and must be skipped without a mark, like the one
    // behind the eye.
    overlay.sites = {{Kind::disulphide, "far", {0}, "", {}},
                     {Kind::motif, "near", {1}, "", {}},
                     {Kind::chainBreak, "behind", {2}, "", {}},
                     {Kind::modifiedResidue, "outside", {99}, "", {}}};
    const auto marks = overlay.marks(400, 300);
    ASSERT_EQ(marks.size(), 2u);
    const std::int64_t farther = distanceToEye(0) > distanceToEye(1) ? 0 : 1;
    EXPECT_EQ(marks[0].site, farther);
    EXPECT_EQ(marks[1].site, 1 - farther);
    for (const auto& mark : marks) {
        // Both sites lie on the camera's axis, so they project to the middle of the 400 by 300
        // view, (200, 150), and differ in depth alone; the mark is then raised by the lift.
        EXPECT_NEAR(mark.x, 200, 1e-6);
        EXPECT_NEAR(mark.y, 150 - ViewportSiteOverlay::lift, 1e-6);
    }
    ASSERT_EQ(InteractionTest::siteMarkerPoints.size(), 2u);
    EXPECT_EQ(InteractionTest::siteMarkerPoints[1], (InteractionTest::Point{marks[1].x, marks[1].y}));
    // Without a camera nothing is placed, and the harness sees no points.
    overlay.camera = nullptr;
    EXPECT_TRUE(overlay.marks(400, 300).empty());
    EXPECT_TRUE(InteractionTest::siteMarkerPoints.empty());
}

TEST_F(SiteMarksTest, OfTwoMarksInOnePlaceAClickReachesTheNearer) {
    overlay.sites = {{Kind::disulphide, "one", {0}, "", {}}, {Kind::disulphide, "two", {1}, "", {}}};
    const auto marks = overlay.marks(400, 300);
    ASSERT_EQ(marks.size(), 2u);
    const std::int64_t nearer = distanceToEye(0) < distanceToEye(1) ? 0 : 1;
    // The click is aimed beside marks[0], the farther one, yet must select the nearer site,
    // because both share a centre and the mark drawn last wins. Residue index 0 carries number 1,
    // hence the + 1.
    EXPECT_EQ(overlay.tap(marks, marks[0].x + 1, marks[0].y),
              "select residue " + std::to_string(nearer + 1) + " of chain A");
    EXPECT_EQ(sent.size(), 1u);
}

TEST(SiteMarks, AClickReachesTheNearestCentreWithinTheDisc) {
    using Mark = ViewportSiteOverlay::Mark;
    const std::vector<Mark> apart = {{3, 0, 0}, {5, 10, 0}};
    // The disc has radius 7. With centres 10 apart, the point midway between them lies on both
    // rims at height sqrt(49 - 25), about 4.9. The case using 7.5 instead of 7 sits just outside
    // both discs and so reaches nothing.
    const double rim = std::sqrt(49 - 25.0);
    struct Case {
        std::vector<Mark> marks;
        double x, y;
        std::optional<std::int64_t> site;
    };
    const std::vector<Case> cases = {
        {apart, 4, 0, 3},
        {apart, 6.5, 0, 5},
        {apart, 5, std::sqrt(7.5 * 7.5 - 25), std::nullopt},
        {apart, 5, rim, 5}, // on both rims, equally near: the one drawn last
        {{{3, 0, 0}}, 0, 7, 3},
        {{{3, 0, 0}}, 0, 7.001, std::nullopt},
        {{{3, 20, 20}, {5, 20, 20}}, 21, 19, 5},
        {{}, 0, 0, std::nullopt},
    };
    for (std::size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(ViewportSiteOverlay::siteAt(cases[k].marks, cases[k].x, cases[k].y), cases[k].site) << "case " << k;
}

TEST_F(SiteMarksTest, AClickSelectsTheSitesResiduesWhenAStatementCanNameThem) {
    using Mark = ViewportSiteOverlay::Mark;
    // A ligand name on the site yields a distance selection around that name, while a site without
    // one is named by its residues. The last two give no statement: one residue is in the chain
    // called AND, and the other pair spans two chains.
    overlay.sites = {{Kind::disulphide, "SS", {0, 1}, "", {}},
                     {Kind::metalSite, "Zn", {0}, "", std::string("ZN")},
                     {Kind::ligandContact, "heme", {1}, "", std::string("HEM")},
                     {Kind::motif, "grammar word chain", {5}, "", {}},
                     {Kind::chainBreak, "across chains", {0, 5}, "", {}}};
    const std::vector<std::optional<std::string>> expected = {
        "select residues 1 and 2 of chain A", "select residues within 3 angstroms of ZN",
        "select residues within 4 angstroms of HEM", std::nullopt, std::nullopt};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::vector<Mark> marks = {{std::int64_t(k), 50, 50}};
        EXPECT_EQ(overlay.tap(marks, 52, 51), expected[k]) << overlay.sites[k].label;
        // The offset (8, 1) is about 8.06 from the centre, outside the radius of 7, whereas (2, 1)
        // above is about 2.2 and hits.
        EXPECT_EQ(overlay.tap(marks, 58, 51), std::nullopt);
    }
    // Three statements for five sites: a click on a site that cannot be named returns nothing and
    // sends nothing either.
    EXPECT_EQ(sent, (std::vector<std::string>{"select residues 1 and 2 of chain A",
                                              "select residues within 3 angstroms of ZN",
                                              "select residues within 4 angstroms of HEM"}));
}

TEST_F(SiteMarksTest, HoverShowsTheTooltipUntilThePointerLeaves) {
    overlay.sites = {{Kind::metalSite, "Zinc site", {0}, "3 ligands within 2.3 \u00C5", std::string("ZN")}};
    const std::vector<ViewportSiteOverlay::Mark> marks = {{0, 30, 30}};
    EXPECT_EQ(overlay.tooltip(), "");
    overlay.hover(marks, std::pair{33.0, 30.0});
    EXPECT_EQ(overlay.hovered, 0);
    EXPECT_EQ(overlay.tooltip(), "Zinc site \u2014 3 ligands within 2.3 \u00C5. Click to select it.");
    // Ten units from the centre is off the disc, so moving there clears the hover just as leaving
    // the view does.
    overlay.hover(marks, std::pair{40.0, 30.0});
    EXPECT_EQ(overlay.tooltip(), "");
    overlay.hover(marks, std::pair{30.0, 30.0});
    overlay.hover(marks, std::nullopt);
    EXPECT_EQ(overlay.hovered, std::nullopt);
    // A hovered index the list no longer holds shows nothing.
    overlay.hovered = 4;
    EXPECT_EQ(overlay.tooltip(), "");
}

TEST(SiteMarks, GlyphsAndAccent) {
    const std::vector<std::pair<Kind, char>> glyphs = {{Kind::disulphide, 'S'},      {Kind::metalSite, 'M'},
                                                       {Kind::ligandContact, 'L'},   {Kind::motif, '*'},
                                                       {Kind::modifiedResidue, '+'}, {Kind::chainBreak, '/'}};
    for (const auto& [kind, glyph] : glyphs) EXPECT_EQ(ViewportSiteOverlay::glyph(kind), glyph);
    // Asserted, not merely expected, because the next line dereferences the optional angle.
    ASSERT_TRUE(Palette::angle("cyan"));
    EXPECT_EQ(ViewportSiteOverlay::accent(Theme::dark()), OKLab::resolve(0.82f, 0.095f, *Palette::angle("cyan")));
}

} // namespace
} // namespace quib
