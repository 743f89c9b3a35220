/*
 * Smooths a mesh's normals and measures how its triangles connect, both from the index list alone
 * or with positions welded. Smoothing builds one flat neighbour table, then runs its passes over
 * it in parallel chunks, leaving the source mesh untouched. The connectivity check feeds each
 * triangle's corners to a union-find for components and to an edge tally for open and over-shared
 * edges.
 */
#include "QUIBRender/Geometry/SurfaceMesh.hpp"

#include <cmath>
#include <numeric>
#include <unordered_map>

#include "QUIBRender/Geometry/SDFBrick.hpp"
#include "QUIBRender/Geometry/SurfaceWorkers.hpp"

namespace quib {

SurfaceMesh SurfaceMesh::smoothingNormals(int passes) const {
    if (passes <= 0 || indices.empty() || normals.size() != positions.size()) return *this;
    const std::size_t n = positions.size();
    const std::size_t complete = indices.size() / 3 * 3;
    // Neighbour lists in triangle order, as one flat array with a start per vertex.
    std::vector<std::uint32_t> start(n + 1, 0);
    // Counts are stored one slot up, so the running sum below turns start[v] into the beginning of
    // v's list. A lone triangle 0, 1, 2 gives each vertex two neighbours and start becomes 0, 2,
    // 4, 6.
    for (std::size_t c = 0; c < complete; c += 3)
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b < 3; ++b)
                if (a != b && indices[c + a] != indices[c + b]) ++start[indices[c + a] + 1];
    for (std::size_t v = 0; v < n; ++v) start[v + 1] += start[v];
    // A separate write cursor per vertex, because start must stay intact to bound the lists in the
    // passes.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1), neighbours(start[n]);
    for (std::size_t c = 0; c < complete; c += 3)
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = 0; b < 3; ++b)
                if (a != b && indices[c + a] != indices[c + b]) neighbours[fill[indices[c + a]]++] = indices[c + b];

    SurfaceMesh out = *this;
    // A pass reads only the previous pass's normals and writes only its own vertices, so chunks
    // can run in any order with the same result.
    std::vector<Vec3> previous = normals;
    constexpr std::size_t chunk = 65536;
    for (int pass = 0; pass < passes; ++pass) {
        runTasks((n + chunk - 1) / chunk, 0, [&](std::size_t part) {
            const std::size_t end = std::min(n, (part + 1) * chunk);
            for (std::size_t v = part * chunk; v < end; ++v) {
                Vec3 sum = previous[v];
                for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) sum = sum + previous[neighbours[k]];
                const float len = norm(sum);
                // Opposing normals can cancel to almost nothing; the old normal is kept rather
                // than dividing by a length near zero.
                out.normals[v] = len > 1e-6f ? sum / len : previous[v];
            }
        });
        previous = out.normals;
    }
    return out;
}

namespace {

struct UnionFind {
    std::unordered_map<std::uint32_t, std::uint32_t> parent;

    void add(std::uint32_t v) { parent.try_emplace(v, v); }
    std::uint32_t root(std::uint32_t v) {
        std::uint32_t r = v;
        while (parent[r] != r) r = parent[r];
        // Second walk points every vertex on the path straight at the root, which shortens later
        // lookups.
        while (parent[v] != r) {
            const std::uint32_t next = parent[v];
            parent[v] = r;
            v = next;
        }
        return r;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        const std::uint32_t ra = root(a), rb = root(b);
        // The smaller number becomes the root, so the representative doesn't depend on the order
        // of joins.
        if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
    }
};

std::int32_t weldCoordinate(float v) {
    // Beyond ±1,048,575 Å the key saturates, welding only what lies past it alike.
    const double scaled = std::round(double(v) * 2048.0);
    // Written as a negated comparison so that NaN lands here too instead of reaching the integer
    // cast.
    if (!(scaled >= -2147483648.0)) return INT32_MIN;
    if (scaled > 2147483647.0) return INT32_MAX;
    return std::int32_t(scaled);
}

} // namespace

Manifoldness SurfaceMesh::manifoldness(bool weldingByPosition) const {
    Manifoldness out;
    if (indices.size() < 3) return out;
    std::unordered_map<BrickIndex, std::uint32_t, BrickIndexHash> firstAt;
    const auto welded = [&](std::uint32_t v) {
        if (!weldingByPosition || v >= positions.size()) return v;
        const Vec3 p = positions[v];
        // The first vertex met in a grid cell stands for all later ones: 1.0002 scales to 2048.4
        // and shares key 2048 with 1.0, while 1.0003 rounds to 2049.
        return firstAt.try_emplace({weldCoordinate(p.x), weldCoordinate(p.y), weldCoordinate(p.z)}, v).first->second;
    };
    UnionFind sets;
    std::unordered_map<std::uint64_t, std::int64_t> uses;
    const auto edge = [&](std::uint32_t a, std::uint32_t b) {
        if (a == b) return;
        // Smaller index in the high half, so both directions of an edge share one key.
        const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
        ++uses[key];
    };
    for (std::size_t c = 0; c + 3 <= indices.size(); c += 3) {
        const std::uint32_t i = welded(indices[c]), j = welded(indices[c + 1]), k = welded(indices[c + 2]);
        sets.add(i);
        sets.add(j);
        sets.add(k);
        sets.join(i, j);
        sets.join(i, k);
        edge(i, j);
        edge(j, k);
        edge(k, i);
    }
    // Only a root is its own parent, so this counts one per component.
    for (const auto& [v, p] : sets.parent) out.components += p == v;
    for (const auto& [key, count] : uses) {
        out.boundary += count == 1;
        out.seam += count >= 3;
    }
    out.edges = std::int64_t(uses.size());
    return out;
}

} // namespace quib
