#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"

// The cartoon drawn as the profile and the arrow marks say, measured on the
// swept mesh of real structures: strands end in an arrowhead rather than a
// step, lie flat in their sheet and run smoothly through their residues;
// helices keep their profile.

namespace quib {
namespace {

const std::filesystem::path fixtures(QUIB_TEST_FIXTURES);

const Structure& ubiquitin() {
    static const Structure s = StructureFile::read(fixtures / "mmcif" / "1ubq.cif");
    return s;
}

struct Swept {
    RibbonGeometry geometry;
    RibbonMesh mesh;
    // Per sample: the ring's width across the binormal and its thickness across the normal, in Å.
    std::vector<float> width, thickness;
};

Swept sweep(const Structure& s, RibbonOptions options) {
    Swept out;
    out.geometry = RibbonBuilder::build(s, std::nullopt, std::nullopt);
    out.mesh.build(
        out.geometry, Style::cartoon, options, [](std::int32_t) { return std::uint8_t(1); },
        [](std::int32_t) { return false; }, [](std::int32_t) { return std::int64_t(0); });
    const auto& v = out.mesh.vertices();
    out.width.assign(out.geometry.samples.size(), 0);
    out.thickness.assign(out.geometry.samples.size(), 0);
    std::size_t ring = 0;
    for (const SampleRange& segment : out.geometry.segments)
        for (std::size_t i = segment.lower; i < segment.upper; ++i, ++ring) {
            const RibbonSample& x = out.geometry.samples[i];
            for (std::size_t m = 0; m < std::size_t(RibbonMesh::defaultSides); ++m) {
                const MeshVertex& q = v[ring * std::size_t(RibbonMesh::defaultSides) + m];
                const Vec3 d = Vec3{q.x, q.y, q.z} - x.position;
                out.width[i] = std::max(out.width[i], 2 * std::fabs(dot(d, x.binormal)));
                out.thickness[i] = std::max(out.thickness[i], 2 * std::fabs(dot(d, x.normal)));
            }
        }
    return out;
}

// The last sample of every strand that runs into a loop inside its segment.
std::vector<std::size_t> strandTips(const RibbonGeometry& g) {
    std::vector<std::size_t> tips;
    for (std::size_t i = 0; i + 1 < g.samples.size(); ++i) {
        const RibbonSample& x = g.samples[i];
        if (x.kind == SecondaryStructureKind::betaStrand && x.arrowIntoLoop && x.arrowTail == 0) tips.push_back(i);
    }
    return tips;
}

float degreesBetween(Vec3 a, Vec3 b) {
    const float c = std::clamp(dot(a, b) / (norm(a) * norm(b)), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / std::numbers::pi_v<float>;
}

TEST(RibbonShape, StrandsEndInAnArrowheadWiderThanTheStrand) {
    const Swept arrows = sweep(ubiquitin(), RibbonOptions());
    const Swept plain = sweep(ubiquitin(), RibbonOptions(false, BaseStyle::filled));
    const std::vector<std::size_t> tips = strandTips(arrows.geometry);
    ASSERT_GE(tips.size(), 4u);
    for (std::size_t tip : tips) {
        SCOPED_TRACE(tip);
        ASSERT_GE(tip, 9u);
        // The head spans the strand's last residue: 8 samples, tails 0.875 down to 0.
        const std::size_t head = tip - 7, body = tip - 8;
        const float strand = arrows.width[body];
        EXPECT_NEAR(strand, 2.8f, 0.05f) << "the strand at its full width just before the head";
        // The barbs: the head opens half as wide again as the strand, ...
        EXPECT_GT(arrows.width[head], 1.25f * strand);
        // ... then narrows steadily to the loop's own width at the tip ...
        for (std::size_t k = head; k < tip; ++k) EXPECT_GT(arrows.width[k], arrows.width[k + 1]);
        EXPECT_NEAR(arrows.width[tip], 0.4f, 0.01f);
        // ... and the loop after it does not swell again with the strand's width.
        for (std::size_t k = tip + 1; k < tip + 5; ++k) EXPECT_LE(arrows.width[k], arrows.width[tip] + 0.01f);
        // Without arrows the strand keeps its width into the head: no barbs.
        EXPECT_LE(plain.width[head], plain.width[body] + 0.01f);
        EXPECT_GT(plain.width[tip], 1.0f);
    }
}

TEST(RibbonShape, StrandsLieFlatInTheirSheetAndRunSmoothly) {
    const Swept swept = sweep(ubiquitin(), RibbonOptions());
    const RibbonGeometry& g = swept.geometry;
    // The first hairpin: residues 2-7 (rows 1-6) pair with 12-16 (rows 11-15).
    std::vector<const RibbonSample*> first, second;
    for (const RibbonSample& x : g.samples) {
        if (x.residueIndex >= 1 && x.residueIndex <= 5) first.push_back(&x);
        if (x.residueIndex >= 11 && x.residueIndex <= 15) second.push_back(&x);
    }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    for (std::size_t k = 0; k < first.size(); k += 4) {
        const RibbonSample& a = *first[k];
        const RibbonSample* partner = *std::min_element(second.begin(), second.end(), [&](auto* p, auto* q) {
            return norm(p->position - a.position) < norm(q->position - a.position);
        });
        const Vec3 across = partner->position - a.position;
        // The sheet holds both strands and the step between them; the ribbon's
        // thickness runs square to the sheet, its width along the step.
        EXPECT_GT(degreesBetween(a.normal, across), 60.0f) << "residue row " << a.residueIndex;
        EXPECT_LT(degreesBetween(a.normal, across), 120.0f) << "residue row " << a.residueIndex;
    }

    // Along every strand's body the curve bends and the ribbon turns by only a
    // few degrees from one sample to the next, at its residues' own control
    // points as between them.
    for (const SampleRange& segment : g.segments)
        for (std::size_t i = segment.lower + 8; i + 1 < segment.upper; ++i) {
            const RibbonSample &before = g.samples[i - 1], &x = g.samples[i], &after = g.samples[i + 1];
            // Past the strand's first residue (where it widens from the loop) and before its head.
            bool body = x.kind == SecondaryStructureKind::betaStrand && x.arrowTail >= 1.0f;
            for (std::size_t k = i - 8; k <= i + 1 && body; ++k) body = g.samples[k].kind == x.kind;
            if (!body) continue;
            SCOPED_TRACE(i);
            EXPECT_LT(degreesBetween(x.position - before.position, after.position - x.position), 3.0f);
            EXPECT_LT(degreesBetween(x.normal, after.normal), 6.0f);
        }
}

TEST(RibbonShape, HelicesKeepTheirProfile) {
    const Structure haemoglobin = StructureFile::read(fixtures / "mmcif" / "4hhb.cif");
    for (const Structure* s : {&ubiquitin(), &haemoglobin}) {
        const Swept swept = sweep(*s, RibbonOptions());
        std::size_t measured = 0;
        for (std::size_t i = 4; i + 4 < swept.geometry.samples.size(); ++i) {
            bool inside = true;
            for (std::size_t k = i - 4; k <= i + 4; ++k)
                inside = inside && swept.geometry.samples[k].kind == SecondaryStructureKind::alphaHelix;
            if (!inside) continue;
            // 2.7 Å wide and 0.5 Å thick, the width along the helix's surface (the normal points outward).
            EXPECT_NEAR(swept.width[i], 2.7f, 0.01f);
            EXPECT_NEAR(swept.thickness[i], 0.5f, 0.01f);
            ++measured;
        }
        EXPECT_GT(measured, 50u);
    }
}

} // namespace
} // namespace quib
