/*
 * Runs the ribbon code on whole structure files and compares it with independent expectations.
 * recount derives segment and sample totals straight from the atoms, without calling
 * RibbonBuilder, and meshOf turns a geometry into a mesh so that two builds can be compared byte
 * by byte through sameBytes. Further tests cover an entry that mixes protein and nucleic chains,
 * the two spellings of sugar atom names, and the vertices that ladder sticks add to a ribbon mesh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Model/OneLetterCodes.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"

namespace quib {
namespace {

const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);

// Totals that must equal the sizes of RibbonGeometry's segments and samples.
struct Recount {
    std::size_t segments = 0;
    std::size_t samples = 0;
};

// Counts the drawn pieces of a structure from scratch: residues with a
// one-letter code and a control atom, cut where the chain, the numbering or
// the leap limit breaks, kept when at least 3 long.
Recount recount(const Structure& s) {
    // One control atom with what decides a cut: chain, number, position, and whether the nucleic
    // leap limit applies.
    struct Point {
        std::int64_t chain, number;
        Vec3 at;
        bool nucleic;
    };
    std::vector<Point> points;
    for (const Residue& res : s.residues) {
        if (!res.isObserved || !Aligner::oneLetter(res.compID)) continue;
        std::optional<Vec3> ca, p, c4;
        for (std::int64_t a = res.atoms.lower; a < res.atoms.upper; ++a) {
            const char alt = char(s.atoms.altLoc[std::size_t(a)]);
            // Only atoms without an alternate location or in conformer A count; otherwise a
            // control could be taken from a second conformer.
            if (alt != 0 && alt != 'A') continue;
            const std::string& name = s.atomName(a);
            if (name == "CA") ca = s.atoms.position(std::size_t(a));
            if (name == "P") p = s.atoms.position(std::size_t(a));
            if (name == "C4'" || name == "C4*") c4 = s.atoms.position(std::size_t(a));
        }
        if (!ca && !p && !c4) {
            // A residue without a control breaks the numbering of the next.
            continue;
        }
        // The order of choice is CA, then P, then the sugar's C4, so a nucleotide without a
        // phosphorus still gets a point. The label number comes before the author number, as it is
        // the one that has to run on without gaps.
        points.push_back({res.chainIndex, res.labelSeqID.value_or(res.authSeqID.value_or(0)),
                          ca  ? *ca
                          : p ? *p
                              : *c4,
                          !ca});
    }
    Recount out;
    std::size_t length = 0;
    const auto close = [&] {
        // Runs of one or two are dropped without a trace. A run of 3 adds 8 * 2 + 1 = 17 samples.
        // The length is reset either way, so that a dropped run does not lengthen the next.
        if (length >= 3) ++out.segments, out.samples += 8 * (length - 1) + 1;
        length = 0;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            const Point &a = points[i - 1], &b = points[i];
            // The later point of the pair picks the limit. A leap exactly at the limit does not
            // cut.
            const float limit = b.nucleic ? 9.0f : 5.0f;
            if (a.chain != b.chain || b.number != a.number + 1 || norm(b.at - a.at) > limit) close();
        }
        // The point is counted after any cut, so it becomes the first of the new run.
        ++length;
    }
    // No break follows the last run, so it has to be closed by hand. With no points the length is
    // 0 and nothing is added.
    close();
    return out;
}

bool sameBytes(const auto& a, const auto& b) {
    // Compares representations, not values: 0 and -0 would differ, and so would padding bytes.
    // Empty containers are settled by size alone, because their data pointer may be null and
    // memcmp must not be given one.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// The callbacks are pure functions of the residue row, so two builds get identical input. Their
// values change from row to row, and r % 200 stays within a std::uint8_t.
RibbonMesh meshOf(const RibbonGeometry& g) {
    RibbonMesh mesh;
    mesh.build(
        g, Style::cartoon, RibbonOptions(), [](std::int32_t r) { return std::uint8_t(r % 200); },
        [](std::int32_t r) { return r % 3 == 0; }, [](std::int32_t r) { return std::int64_t(r) * 7; });
    return mesh;
}

TEST(RibbonFixtures, SegmentsMatchARecountAndEveryRunIsBitIdentical) {
    struct Case {
        const char* file;
        std::size_t rungs;
    };
    const Case cases[] = {
        {"1ubq.cif", 0},  {"2vqc.cif", 0},       {"4hhb.cif", 0}, {"5ugo.cif", 0},
        {"1bna.cif", 24}, {"1bna-star.cif", 24}, {"4gxy.cif", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Structure s = StructureFile::read(fixtures / "mmcif" / c.file);
        const Recount expected = recount(s);
        const RibbonGeometry g = RibbonBuilder::build(s, std::nullopt, std::nullopt);
        // Without this, a builder and a recount that both found nothing would agree and pass.
        EXPECT_GT(g.segments.size(), 0u);
        EXPECT_EQ(g.segments.size(), expected.segments);
        EXPECT_EQ(g.samples.size(), expected.samples);
        // A 0 in the table means that the number of bases is not checked, not that there are none:
        // 5ugo.cif is listed with 0, and the next test finds bases in it.
        if (c.rungs) {
            EXPECT_EQ(g.baseCount(), c.rungs);
        }

        // A second build from the same structure has to match exactly, without tolerance, which
        // rules out results that depend on leftover state or on unordered iteration.
        const RibbonGeometry again = RibbonBuilder::build(s, std::nullopt, std::nullopt);
        EXPECT_EQ(g.samples, again.samples);
        EXPECT_EQ(g.rungs, again.rungs);
        const RibbonMesh first = meshOf(g), second = meshOf(again);
        EXPECT_GT(first.vertexCount(), 0);
        EXPECT_TRUE(sameBytes(first.vertices(), second.vertices()));
        EXPECT_TRUE(sameBytes(first.indices(), second.indices()));
    }
}

TEST(RibbonFixtures, ProteinAndNucleicChainsOfOneEntryBothDraw) {
    const Structure s = StructureFile::read(fixtures / "mmcif" / "5ugo.cif");
    const RibbonGeometry g = RibbonBuilder::build(s, std::nullopt, std::nullopt);
    bool protein = false, nucleic = false;
    // The conditional yields one of the two flags itself, not a copy, so the assignment sets the
    // one that fits the sample.
    for (const RibbonSample& x : g.samples) (x.isNucleic ? nucleic : protein) = true;
    EXPECT_TRUE(protein);
    EXPECT_TRUE(nucleic);
    EXPECT_GT(g.baseCount(), 0u);
}

TEST(RibbonFixtures, StarredAtomNamesReadLikePrimes) {
    const Structure primed = StructureFile::read(fixtures / "mmcif" / "1bna.cif");
    const Structure starred = StructureFile::read(fixtures / "mmcif" / "1bna-star.cif");
    const RibbonGeometry a = RibbonBuilder::build(primed, std::nullopt, std::nullopt);
    const RibbonGeometry b = RibbonBuilder::build(starred, std::nullopt, std::nullopt);
    // Exact equality of positions, not just of counts, shows that the same atoms were found under
    // both spellings.
    EXPECT_EQ(a.rungs, b.rungs);
    EXPECT_EQ(a.samples, b.samples);
}

TEST(RibbonFixtures, LadderSticksStartWhereEachRungMeetsTheRibbon) {
    for (const char* file : {"1bna.cif", "5ugo.cif"}) {
        SCOPED_TRACE(file);
        const Structure s = StructureFile::read(fixtures / "mmcif" / file);
        const RibbonGeometry g = RibbonBuilder::build(s, std::nullopt, std::nullopt);
        const auto none = [](std::int32_t) { return std::int64_t(-1); };
        const auto slot = [](std::int32_t) { return std::uint8_t(1); };
        const auto unselected = [](std::int32_t) { return false; };
        RibbonMesh ribbon, ladder;
        // Both meshes get the same geometry and callbacks and differ only in base style, so what
        // the ladder has beyond the ribbon's vertices must be its sticks.
        ribbon.build(g, Style::cartoon, RibbonOptions(true, BaseStyle::hidden), slot, unselected, none);
        ladder.build(g, Style::cartoon, RibbonOptions(true, BaseStyle::ladder), slot, unselected, none);
        // Each rung adds 16 vertices. The test stops if the total is off, since the loop below
        // indexes by this layout.
        ASSERT_EQ(std::size_t(ladder.vertexCount()), std::size_t(ribbon.vertexCount()) + 16 * g.rungs.size());
        for (std::size_t k = 0; k < g.rungs.size(); ++k) {
            Vec3 centre;
            for (std::size_t v = 0; v < 16; v += 2) {
                // Sticks follow the ribbon's vertices in rung order. The even vertices of each 16
                // lie around its starting end, so the mean of those eight is the centre of that
                // end.
                const MeshVertex& x = ladder.vertices()[std::size_t(ribbon.vertexCount()) + 16 * k + v];
                centre = centre + Vec3{x.x, x.y, x.z};
            }
            EXPECT_NEAR(norm(centre / 8 - RibbonMesh::rungStart(g, g.rungs[k], false)), 0, 1e-4) << k;
        }
    }
}

} // namespace
} // namespace quib
