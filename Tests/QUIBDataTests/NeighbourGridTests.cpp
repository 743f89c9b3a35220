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

// Points drawn x, y, z in turn from one generator, which the caller goes on using.
Cloud scattered(std::mt19937& random, std::uniform_real_distribution<float>& coordinate, int count) {
    Cloud c;
    for (int i = 0; i < count; ++i) {
        c.x.push_back(coordinate(random));
        c.y.push_back(coordinate(random));
        c.z.push_back(coordinate(random));
    }
    return c;
}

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

NeighbourGrid gridOver(const Cloud& c, const Ints& listed, float cell) {
    return NeighbourGrid(c.x, c.y, c.z, listed, cell);
}

} // namespace

TEST(NeighbourGrid, MatchesBruteForceOnRandomPoints) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20.f, 20.f);
    Cloud c = scattered(random, coordinate, 3000);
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
        {"NaN point", notANumber, 0, 0, 5},
        {"infinite point", infinity, 0, 0, 5},
        {"NaN radius", 0, 0, 0, notANumber},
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

TEST(NeighbourGrid, FarFlungAtomIsFoundAndLeavesTheRestAlone) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-20.f, 20.f);
    Cloud c = scattered(random, coordinate, 3000);
    Ints rest(3000);
    std::iota(rest.begin(), rest.end(), std::int64_t(0));
    const float big = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        std::vector<NeighbourGrid::Point> far;
    } cases[] = {
        {"one at x = 1e30", {{1e30f, 3, -4}}},
        {"one below the box", {{-1e30f, 0, 0}}},
        {"one off a corner", {{1e30f, 1e30f, -1e30f}}},
        {"one at the largest float", {{big, big, big}}},
        {"one each side", {{1e30f, 0, 0}, {-1e30f, 0, 0}}},
        {"a few in one place", {{1e20f, 1, 1}, {1e20f, 1.5f, 1}, {1e20f, 1, 3}}},
    };
    for (const auto& q : cases) {
        Cloud with = c;
        Ints listed = rest;
        for (const auto& p : q.far) {
            listed.push_back(std::int64_t(with.x.size()));
            with.x.push_back(p.x);
            with.y.push_back(p.y);
            with.z.push_back(p.z);
        }
        for (float cell : {1.f, 2.5f}) {
            const NeighbourGrid clean = gridOver(c, rest, cell), grid = gridOver(with, listed, cell);
            // The rest keep the box and cells they have without the far atoms...
            EXPECT_EQ(grid.cell(), clean.cell()) << q.name;
            EXPECT_EQ(grid.origin().x, clean.origin().x) << q.name;
            EXPECT_EQ(grid.origin().z, clean.origin().z) << q.name;
            ASSERT_EQ(grid.bucketCount(), clean.bucketCount()) << q.name;
            // ...and the far atoms add only themselves to the edge cells.
            std::size_t added = 0;
            for (std::int64_t k = 0; k < grid.bucketCount(); ++k) {
                ASSERT_GE(grid.bucket(k).size(), clean.bucket(k).size());
                added += grid.bucket(k).size() - clean.bucket(k).size();
            }
            EXPECT_EQ(added, q.far.size()) << q.name;
            // The rest find what they found before, in the same order.
            for (std::int64_t a : rest)
                ASSERT_EQ(grid.neighbours(c.x[a], c.y[a], c.z[a], cell), clean.neighbours(c.x[a], c.y[a], c.z[a], cell))
                    << q.name << " atom " << a;
            std::uniform_real_distribution<float> radius(0.f, cell);
            for (int k = 0; k < 200; ++k) {
                const float qx = coordinate(random) * 1.2f, qy = coordinate(random) * 1.2f,
                            qz = coordinate(random) * 1.2f;
                const float r = radius(random);
                ASSERT_EQ(sorted(grid.neighbours(qx, qy, qz, r)), bruteForce(with, listed, qx, qy, qz, r)) << q.name;
            }
            // The far atoms are found by queries near them, and find only each other.
            for (std::size_t f = 0; f < q.far.size(); ++f) {
                const auto& p = q.far[f];
                const std::int64_t atom = 3000 + std::int64_t(f);
                const Ints self = grid.neighbours(p.x, p.y, p.z, 0);
                EXPECT_EQ(std::count(self.begin(), self.end(), atom), 1) << q.name;
                EXPECT_EQ(sorted(grid.neighbours(p.x, p.y, p.z, cell)), bruteForce(with, listed, p.x, p.y, p.z, cell))
                    << q.name;
                if (p.y + 0.5f * cell != p.y) {
                    EXPECT_EQ(sorted(grid.neighbours(p.x, p.y + 0.5f * cell, p.z, cell)),
                              bruteForce(with, listed, p.x, p.y + 0.5f * cell, p.z, cell))
                        << q.name;
                }
            }
        }
    }
    // The far atoms of "a few in one place" lie within reach of each other.
    EXPECT_EQ(bruteForce({{1e20f, 1e20f}, {1, 1.5f}, {1, 1}}, {0, 1}, 1e20f, 1, 1, 1), (Ints{0, 1}));
}

TEST(NeighbourGrid, ManyFarFlungAtomsStayExact) {
    // More far atoms than are ever left outside the box: the cells widen, exactly as before.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> near(-20.f, 20.f), far(-1e9f, 1e9f);
    Cloud c;
    Ints listed;
    for (int i = 0; i < 3000; ++i) {
        const bool outlying = i % 30 == 0;
        c.x.push_back(outlying ? far(random) : near(random));
        c.y.push_back(near(random));
        c.z.push_back(outlying ? far(random) : near(random));
        listed.push_back(i);
    }
    const NeighbourGrid grid = gridOver(c, listed, 2);
    EXPECT_LE(grid.bucketCount(), std::int64_t(1) << 16);
    for (std::int64_t a : listed)
        ASSERT_EQ(sorted(grid.neighbours(c.x[a], c.y[a], c.z[a], 2)), bruteForce(c, listed, c.x[a], c.y[a], c.z[a], 2))
            << a;
}

TEST(NeighbourGrid, CellIndexOfPoints) {
    const Cloud two{{0, 3}, {0, 0}, {0, 0}};
    const NeighbourGrid grid = gridOver(two, {0, 1}, 1);
    EXPECT_EQ(grid.cellIndex(0, 0, 0), 0);
    EXPECT_EQ(grid.cellIndex(2.5f, 0, 0), 2);
    EXPECT_EQ(grid.cellIndex(1e30f, -1e30f, 7), 3); // outside: the nearest edge cell
    EXPECT_EQ(grid.cellIndex(-5, 0, 0), 0);
    EXPECT_EQ(grid.cellIndex(notANumber, 0, 0), -1);
    EXPECT_EQ(grid.cellIndex(0, infinity, 0), -1);
}
