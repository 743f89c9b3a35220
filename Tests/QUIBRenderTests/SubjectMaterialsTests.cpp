/*
 * Checks how SubjectMaterials::render merges whole renders, one for each material needed, into one
 * frame by picking each pixel from the render in its atom's material. A fake renderer fills its
 * frame with the material's number, so the merged bytes tell which render each pixel came from,
 * and a counter tells how many were made.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QUIBRender/Figure/SubjectMaterials.hpp"

namespace quib {
namespace {

// Four pixels: atom 0, atom 1 of the second copy of three atoms, a surface (no ID, drawn),
// the ground. Each render's colour bytes are its material's case number.
Frame drawnIn(Material material) {
    Frame frame;
    frame.width = 4;
    frame.height = 1;
    // An ID is 1 + atom + copy * atom count, so 5 is atom 1 of copy 1 with three atoms; with two
    // atoms, (5 - 1) % 2 makes it atom 0.
    frame.ids = {1, 1 + 1 + 3, 0, 0};
    // The last two pixels share ID 0, and only depth 1 sets the ground apart from the surface.
    frame.depth = {0.5f, 0.5f, 0.5f, 1.0f};
    frame.colour.assign(16, std::uint8_t(Material::Value(material)));
    return frame;
}

std::vector<std::uint8_t> firstBytes(const Frame& frame) {
    std::vector<std::uint8_t> out;
    for (std::size_t p = 0; p < 4; ++p) out.push_back(frame.colour[4 * p]);
    return out;
}

TEST(SubjectMaterials, EachPixelTakesTheRenderInItsAtomsMaterialAndOnlyShownOnesAreDrawn) {
    using M = Material;
    struct Case {
        const char* name;
        std::vector<Material> perAtom;
        std::optional<Material> unnamed;
        std::vector<std::uint8_t> bytes;
        int renders;
    };
    const Case cases[] = {
        {"no materials", {}, std::nullopt, {0, 0, 0, 0}, 1},
        {"one for every atom", {M::glass, M::glass}, M::glass, {3, 3, 3, 3}, 1},
        {"one subject glass", {M::glass, M::matte}, std::nullopt, {3, 3, 0, 0}, 2},
        {"a copy's atom and a clay surface", {M::matte, M::toon, M::glass}, M::clay, {0, 6, 5, 0}, 3},
        {"a material no pixel shows is not drawn", {M::matte, M::matte, M::glass}, std::nullopt, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int renders = 0;
        const Frame frame = SubjectMaterials::render(
            c.perAtom,
            [&](Material m) {
                ++renders;
                return drawnIn(m);
            },
            c.unnamed);
        EXPECT_EQ(firstBytes(frame), c.bytes);
        EXPECT_EQ(renders, c.renders);
        // The IDs must come through the merge unchanged.
        EXPECT_EQ(frame.ids, drawnIn(M::matte).ids);
    }
    EXPECT_EQ(SubjectMaterials::commonest({M::glass, M::matte, M::glass}, {0, 1, 2}), Material(M::glass));
    // Without materials there is no commonest one, even with an atom listed.
    EXPECT_EQ(SubjectMaterials::commonest({}, {0}), std::nullopt);
}

} // namespace
} // namespace quib
