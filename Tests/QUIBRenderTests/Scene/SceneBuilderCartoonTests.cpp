/*
 * Builds scenes from short script sentences on real structures and checks the ribbon mesh, its
 * samples, the report lines and the colour legend. Most tests build simple reference scenes first
 * and then compare a combined or reordered script with them, by counts or byte for byte. The
 * comparisons therefore depend on the builder giving the same output for the same input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SceneBuilderSupport.hpp"

// The polymer-style step draws what the script's sentences say: each
// subject's cartoon with its own options, the decorations said of a subject
// later, and no cartoon once the script has hidden it.

namespace quib::test {
namespace {

// Adds one for each flagged sample. A result of 0 means a ribbon of protein alone, and a result
// equal to the sample count means nucleic acid alone.
std::size_t nucleicSamples(const RibbonGeometry& g) {
    std::size_t count = 0;
    for (const RibbonSample& x : g.samples) count += x.isNucleic;
    return count;
}

bool sameMesh(const SceneGPUState& a, const SceneGPUState& b) {
    // Two scenes without a ribbon count as equal, and one with against one without as different.
    // Returning here also keeps the dereferences below valid.
    if (!a.ribbon || !b.ribbon) return !a.ribbon && !b.ribbon;
    const auto &va = a.ribbon->vertices(), &vb = b.ribbon->vertices();
    // The sizes are compared first so that memcmp cannot read past the shorter buffer. The match
    // is exact to the bit, with no tolerance for rounding.
    return va.size() == vb.size() && std::memcmp(va.data(), vb.data(), va.size() * sizeof(va[0])) == 0 &&
           a.ribbon->indices() == b.ribbon->indices();
}

TEST(SceneBuilderCartoon, TheProteinAndTheNucleicAcidBothDrawInEitherOrder) {
    const Structure& s = entry("5ugo");
    const Built protein = buildOn(sceneOf({"show the protein as cartoon"}), s);
    const Built dna = buildOn(sceneOf({"show the nucleic acid as cartoon with filled bases"}), s);
    // The geometry pointers are dereferenced straight after this, so a missing ribbon has to end
    // the test.
    ASSERT_TRUE(protein.state.ribbonGeometry && dna.state.ribbonGeometry);
    const std::size_t proteinSamples = protein.state.ribbonGeometry->samples.size();
    const std::size_t dnaSamples = dna.state.ribbonGeometry->samples.size();
    ASSERT_GT(proteinSamples, 0u);
    ASSERT_GT(dnaSamples, 0u);
    EXPECT_EQ(nucleicSamples(*protein.state.ribbonGeometry), 0u);

    for (const bool proteinFirst : {true, false}) {
        SCOPED_TRACE(proteinFirst ? "protein first" : "nucleic acid first");
        const Built both =
            proteinFirst
                ? buildOn(
                      sceneOf({"show the protein as cartoon", "show the nucleic acid as cartoon with filled bases"}), s)
                : buildOn(
                      sceneOf({"show the nucleic acid as cartoon with filled bases", "show the protein as cartoon"}),
                      s);
        ASSERT_TRUE(both.state.ribbon);
        const RibbonGeometry& g = *both.state.ribbonGeometry;
        // The parts must add up exactly: if the later sentence replaced the earlier one, or drew
        // something twice, this sum or the vertex sum below would be off.
        EXPECT_EQ(g.samples.size(), proteinSamples + dnaSamples);
        EXPECT_EQ(nucleicSamples(g), nucleicSamples(*dna.state.ribbonGeometry));
        EXPECT_EQ(g.rungs.size(), dna.state.ribbonGeometry->rungs.size());
        EXPECT_EQ(both.state.ribbon->vertexCount(),
                  protein.state.ribbon->vertexCount() + dna.state.ribbon->vertexCount());
        // Comparing the whole list requires a single summary line covering both subjects, not one
        // line per subject. The padding spaces belong to the tag.
        EXPECT_EQ(both.tagged("cartoon   "),
                  std::vector<std::string>{"cartoon   " + std::to_string(g.samples.size()) + " samples, " +
                                           std::to_string(g.segments.size()) + " segments"});
        EXPECT_EQ(both.tagged("ladder    "), dna.tagged("ladder    "));
    }
}

TEST(SceneBuilderCartoon, EachSubjectKeepsItsOwnOptions) {
    const Structure& s = entry("5ugo");
    const Built rungs = buildOn(
        sceneOf({"show the protein as cartoon without arrows", "show the nucleic acid as cartoon with base ladders"}),
        s);
    const auto ladder = rungs.tagged("ladder    ");
    ASSERT_EQ(ladder.size(), 1u);
    EXPECT_NE(ladder[0].find(" bases as rungs ("), std::string::npos) << ladder[0];
    // The protein's own "without arrows" holds beside the nucleic acid's ladder.
    const Built arrows =
        buildOn(sceneOf({"show the protein as cartoon", "show the nucleic acid as cartoon with base ladders"}), s);
    // The ladder report must not depend on the protein's arrows, while the meshes must differ
    // because of them. Together the two checks show that neither subject's options leak into the
    // other's.
    EXPECT_EQ(arrows.tagged("ladder    "), ladder);
    EXPECT_FALSE(sameMesh(rungs.state, arrows.state));
    const Built alone = buildOn(sceneOf({"show the protein as cartoon without arrows"}), s);
    ASSERT_TRUE(alone.state.ribbon && rungs.state.ribbon);
    const auto& own = alone.state.ribbon->vertices();
    const auto& merged = rungs.state.ribbon->vertices();
    // Guards the memcmp below, which reads as many bytes from the merged buffer as the protein's
    // own mesh holds.
    ASSERT_GE(merged.size(), own.size());
    // The protein comes first in the merged mesh, exactly as it draws alone.
    EXPECT_EQ(std::memcmp(own.data(), merged.data(), own.size() * sizeof(own[0])), 0);
}

TEST(SceneBuilderCartoon, ABaseLadderSaidLaterDrawsTheLadder) {
    const Structure& s = entry("1bna");
    // With no bases mentioned, the nucleic acid gets filled ones; this mesh is the reference for
    // the last check in this test.
    const Built filled = buildOn(sceneOf({"show the nucleic acid as cartoon"}), s);
    const Built inOne = buildOn(sceneOf({"show the nucleic acid as cartoon with base ladders"}), s);
    const Built later =
        buildOn(sceneOf({"show the nucleic acid as cartoon", "show the nucleic acid with a base ladder"}), s);
    ASSERT_TRUE(filled.state.ribbon && inOne.state.ribbon && later.state.ribbon);
    const auto ladder = later.tagged("ladder    ");
    ASSERT_EQ(ladder.size(), 1u);
    EXPECT_TRUE(ladder[0].starts_with("ladder    24 bases as rungs (12 purine, 12 pyrimidine)")) << ladder[0];
    EXPECT_EQ(later.state.ribbonOptions.bases, BaseStyle::ladder);
    // Saying the ladder in a second sentence must give the very mesh that one sentence gives, and
    // the next check rules out that both simply ignored it.
    EXPECT_TRUE(sameMesh(later.state, inOne.state));
    EXPECT_FALSE(sameMesh(later.state, filled.state));
    // A ladder draws one 16-vertex stick per base, the filled rings many more.
    const auto sticks =
        later.state.ribbon->vertexCount() -
        buildOn(sceneOf({"show the nucleic acid as cartoon without bases"}), s).state.ribbon->vertexCount();
    // Subtracting a build without bases cancels the backbone and leaves the rungs: 24 bases at 16
    // vertices make 384.
    EXPECT_EQ(sticks, 24 * 16);
    // A later statement changes the bases back.
    const Built back = buildOn(
        sceneOf({"show the nucleic acid as cartoon with base ladders", "show the nucleic acid with filled bases"}), s);
    EXPECT_TRUE(sameMesh(back.state, filled.state));
}

TEST(SceneBuilderCartoon, HidingTheCartoonTakesItOff) {
    const Structure& s = entry("1ubq");
    for (const char* hide : {"hide cartoon", "hide the cartoon", "hide the cartoons"}) {
        SCOPED_TRACE(hide);
        const Built b = buildOn(sceneOf({"show the protein as cartoon", hide}), s);
        EXPECT_FALSE(b.state.ribbon);
        EXPECT_FALSE(b.state.ribbonGeometry);
        EXPECT_TRUE(b.tagged("cartoon   ").empty());
        // The protein's atoms go with their cartoon rather than turning into spheres; the waters stay.
        EXPECT_EQ(b.state.drawnAtoms, 58);
        for (std::int64_t atom : {s.residues[0].atoms.lower, s.residues[40].atoms.lower})
            EXPECT_FALSE(b.state.geometry->isVisible(atom));
    }
    // Shown again after the hide, it is back.
    const Built again =
        buildOn(sceneOf({"show the protein as cartoon", "hide the cartoon", "show the protein as cartoon"}), s);
    EXPECT_TRUE(again.state.ribbon);
    // Exactly one report line, so the cartoon hidden in between has not left a second one behind.
    EXPECT_EQ(again.tagged("cartoon   ").size(), 1u);
    // Sticks said of some residues stay drawn.
    const Built sticks =
        buildOn(sceneOf({"show the protein as cartoon", "show residue 5 as sticks", "hide the cartoon"}), s);
    EXPECT_FALSE(sticks.state.ribbon);
    // Residue 5 in the sentence is index 4 here. Residue index 20 was drawn by the cartoon alone,
    // so it disappears with it.
    EXPECT_TRUE(sticks.state.geometry->isVisible(s.residues[4].atoms.lower));
    EXPECT_FALSE(sticks.state.geometry->isVisible(s.residues[20].atoms.lower));
    // Hiding another style leaves the cartoon.
    const Built tube = buildOn(sceneOf({"show the protein as cartoon", "hide the tube"}), s);
    EXPECT_TRUE(tube.state.ribbon);
}

TEST(SceneBuilderCartoon, HidingOneCartoonOfTwoKeepsTheOneShownAfter) {
    const Structure& s = entry("5ugo");
    const Built b =
        buildOn(sceneOf({"show the protein as cartoon", "hide the cartoon", "show the nucleic acid as cartoon"}), s);
    ASSERT_TRUE(b.state.ribbonGeometry);
    const RibbonGeometry& g = *b.state.ribbonGeometry;
    // Without this, an empty ribbon would pass the next check as 0 equal to 0.
    EXPECT_GT(g.samples.size(), 0u);
    // Every remaining sample is nucleic, so the later sentence did not bring the hidden protein
    // cartoon back.
    EXPECT_EQ(nucleicSamples(g), g.samples.size());
}

} // namespace
} // namespace quib::test

namespace quib::test {
namespace {

// The key of a chain colouring names the chains the subject painted, in their colours.
TEST(SceneBuilderLegend, AChainKeyListsOnlyTheChainsItsSubjectPainted) {
    const Structure& s = entry("5ugo");
    const Built all = buildOn(sceneOf({"show the protein as cartoon", "colour everything by chain"}), s);
    const Built protein = buildOn(sceneOf({"show the protein as cartoon", "colour the protein by chain"}), s);
    ASSERT_TRUE(all.state.legend && protein.state.legend);
    // Shows that the structure has several chains to list, so the single entry required next
    // really comes from the narrower subject.
    ASSERT_GT(all.state.legend->entries.size(), 1u);
    ASSERT_EQ(protein.state.legend->entries.size(), 1u);
    const Legend::Entry& a = protein.state.legend->entries.front();
    EXPECT_EQ(a.label, "A");
    // Looked up by label, since the chain's position in the longer key is not part of what is
    // tested.
    const auto same = std::find_if(all.state.legend->entries.begin(), all.state.legend->entries.end(),
                                   [](const Legend::Entry& e) { return e.label == "A"; });
    ASSERT_NE(same, all.state.legend->entries.end());
    // A chain keeps its colour however many others are painted; numbering colours within the
    // subject could give chain A a different one in each scene.
    EXPECT_EQ(same->colour, a.colour);
}

} // namespace
} // namespace quib::test
