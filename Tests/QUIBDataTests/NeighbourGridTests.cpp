#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>

#include "QUIBData/Geometry/NeighbourGrid.hpp"

using namespace quib;

namespace {

using Ints = std::vector<std::int64_t>;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

struct Cloud {
    std::vector<float> x, y, z;
};

Ints sorted(Ints v) {
    std::sort(v.begin(), v.end());
    return v;
}

// What the grid must find, by comparing the point with every listed atom.
Ints bruteForce(const Cloud& c, const Ints& listed, float qx, float qy, float qz, float r) {
    Ints out;
    for (std::int64_t a : listed) {
        if (!std::isfinite(c.x[a]) || !std::isfinite(c.y[a]) || !std::isfinite(c.z[a])) continue;
        const float dx = c.x[a] - qx, dy = c.y[a] - qy, dz = c.z[a] - qz;
        if (dx * dx + dy * dy + dz * dz <= r * r) out.push_back(a);
    }
    return sorted(out);
}

NeighbourGrid gridOver(const Cloud& c, const Ints& listed, float cell) { return NeighbourGrid(c.x, c.y, c.z, listed, cell); }

} // namespace

TEST(NeighbourGrid, MatchesBruteForceOnRandomPoints) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20.f, 20.f);
    Cloud c;
    for (int i = 0; i < 3000; ++i) {
        c.x.push_back(coordinate(random));
        c.y.push_back(coordinate(random));
        c.z.push_back(coordinate(random));
    }
    // Points that cannot be placed, mixed in among the rest.
    c.x[10] = notANumber;
    c.y[11] = infinity;
    c.z[12] = -infinity;
    Ints listed;
    for (std::int64_t i = 0; i < 3000; i += 2) listed.push_back(i);
    listed.push_back(11); // odd, so it is listed, but infinite

    for (float cell : {1.f, 2.5f, 7.f}) {
        const NeighbourGrid grid = gridOver(c, listed, cell);
        std::uniform_real_distribution<float> radius(0.f, cell);
        for (int q = 0; q < 300; ++q) {
            const float qx = coordinate(random) * 1.2f, qy = coordinate(random) * 1.2f, qz = coordinate(random) * 1.2f;
            const float r = radius(random);
            // Sorted equality also shows no atom is reported twice.
            ASSERT_EQ(sorted(grid.neighbours(qx, qy, qz, r)), bruteForce(c, listed, qx, qy, qz, r))
                << "cell " << cell << " query " << q;
        }
        // Each atom finds itself at radius zero, except the unplaceable.
        for (std::int64_t a : listed) {
            const Ints self = grid.neighbours(c.x[a], c.y[a], c.z[a], 0);
            const bool placeable = std::isfinite(c.x[a]) && std::isfinite(c.y[a]) && std::isfinite(c.z[a]);
            EXPECT_EQ(std::count(self.begin(), self.end(), a), placeable ? 1 : 0) << a;
        }
    }
}

TEST(NeighbourGrid, BuildsTheBoxItsAtomsNeed) {
    const Cloud two{{0, 3}, {0, 0}, {0, 0}};
    const NeighbourGrid grid = gridOver(two, {0, 1}, 1);
    EXPECT_EQ(grid.dims().x, 4);
    EXPECT_EQ(grid.dims().y, 1);
    EXPECT_EQ(grid.dims().z, 1);
    EXPECT_EQ(grid.bucketCount(), 4);
    EXPECT_EQ(grid.bucket(3).size(), 1u);
    EXPECT_EQ(gridOver(two, {0, 1}, 0.1f).cell(), 0.5f);
    EXPECT_EQ(gridOver(two, {0, 1}, notANumber).cell(), 0.5f);

    const NeighbourGrid empty = gridOver(two, {}, 2);
    EXPECT_EQ(empty.bucketCount(), 1);
    EXPECT_EQ(empty.origin().x, 0.f);
    EXPECT_TRUE(empty.neighbours(0, 0, 0, 2).empty());
}

TEST(NeighbourGrid, QueryBoundariesAndOrder) {
    const Cloud c{{0, 1, 1.0001f, 1.5f, 0, 100}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    const NeighbourGrid grid = gridOver(c, {3, 1, 2, 0, 0}, 2);
    // Inclusive at the radius, a hair beyond is out; unlisted atoms (4, 5) never
    // appear; atom 0 was listed twice; within a cell the list order holds.
    EXPECT_EQ(grid.neighbours(0, 0, 0, 1), (Ints{1, 0, 0}));
    // Far outside the box: clamped to the edge cell, but nothing within reach.
    EXPECT_TRUE(grid.neighbours(500, 0, 0, 2).empty());
    EXPECT_EQ(grid.neighbours(-1.5f, 0, 0, 2), (Ints{0, 0}));
    // Radius beyond the cell: atoms two cells away can be missed, as documented.
    const Cloud far{{0, 5}, {0, 0}, {0, 0}};
    EXPECT_EQ(gridOver(far, {0, 1}, 2).neighbours(0, 0, 0, 6), Ints{0});

    const struct {
        const char* name;
        float x, y, z, r;
    } nothing[] = {
        {"NaN point", notANumber, 0, 0, 5}, {"infinite point", infinity, 0, 0, 5}, {"NaN radius", 0, 0, 0, notANumber},
        {"negative radius", 0, 0, 0, -1},
    };
    for (const auto& q : nothing) EXPECT_TRUE(grid.neighbours(q.x, q.y, q.z, q.r).empty()) << q.name;
}

TEST(NeighbourGrid, HugeAndFarFlungCoordinatesStayBounded) {
    const float big = std::numeric_limits<float>::max();
    const Cloud c{{-big, big, 0, 0.5f, 1e30f}, {-big, big, 0, 0, 1e30f}, {-big, big, 0, 0, -1e30f}};
    const NeighbourGrid grid = gridOver(c, {0, 1, 2, 3, 4}, 0.5f);
    EXPECT_LE(grid.bucketCount(), std::int64_t(1) << 16);
    EXPECT_GE(grid.cell(), 0.5f);
    EXPECT_EQ(sorted(grid.neighbours(0, 0, 0, 0.5f)), (Ints{2, 3}));
    EXPECT_EQ(grid.neighbours(big, big, big, 1), Ints{1});
    EXPECT_EQ(grid.neighbours(1e30f, 1e30f, -1e30f, 0), Ints{4});

    // A far-off pair of clusters: the cells are widened, and queries stay exact.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> jitter(0.f, 10.f);
    Cloud two;
    Ints listed;
    for (int i = 0; i < 400; ++i) {
        const float shift = i % 2 ? 1e6f : 0.f;
        two.x.push_back(shift + jitter(random));
        two.y.push_back(shift + jitter(random));
        two.z.push_back(jitter(random));
        listed.push_back(i);
    }
    const NeighbourGrid wide = gridOver(two, listed, 2);
    EXPECT_LE(wide.bucketCount(), std::int64_t(1) << 16);
    for (std::int64_t a : listed)
        ASSERT_EQ(sorted(wide.neighbours(two.x[a], two.y[a], two.z[a], 2)),
                  bruteForce(two, listed, two.x[a], two.y[a], two.z[a], 2));
}
