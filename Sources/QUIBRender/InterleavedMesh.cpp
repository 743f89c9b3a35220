/*
 * Builds an interleaved mesh from a surface, giving each vertex a colour slot and cutting
 * two-coloured triangles along the colour border. The constructor colours the original vertices in
 * chunks, then walks the triangles in order while Splitter appends border vertices, and only then
 * packs positions, slots and normals together. Original vertices keep their numbers because new
 * ones go at the end.
 */
#include "QUIBRender/InterleavedMesh.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "QUIBRender/SurfaceWorkers.hpp"

namespace quib {

namespace {

struct Splitter {
    const SurfaceColouring& colourFor;
    std::vector<Vec3> positions, normals;
    std::vector<std::uint8_t> colours;
    // By unordered vertex pair: the crossing vertex coloured like the lower number, then the one like the higher.
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> crossings;

    std::uint32_t add(Vec3 p, Vec3 n, std::uint8_t colour) {
        if (positions.size() >= UINT32_MAX) throw std::length_error("a mesh cannot hold more than 2^32 vertices");
        positions.push_back(p);
        normals.push_back(n);
        colours.push_back(colour);
        return std::uint32_t(positions.size() - 1);
    }

    // The crossing of edge a→b: first the vertex coloured like a, then the one like b.
    std::pair<std::uint32_t, std::uint32_t> crossing(std::uint32_t a, std::uint32_t b) {
        // The key is the same from both sides, so two triangles that share an edge share its
        // border vertices and no gap opens. Edge 7→3 finds the pair stored for 3→7 and swaps it.
        const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
        if (const auto it = crossings.find(key); it != crossings.end())
            return a < b ? it->second : std::pair{it->second.second, it->second.first};
        const Vec3 pa = positions[a], pb = positions[b], na = normals[a], nb = normals[b];
        // Copied, not referenced: the first add may reallocate colours before cb is used.
        const std::uint8_t ca = colours[a], cb = colours[b];
        float low = 0, high = 1;
        for (int probe = 0; probe < 6; ++probe) {
            const float t = (low + high) / 2;
            // Bisection assumes one border on the edge; a third colour counts as b's side. Six
            // halvings leave 1/64 of the edge, so the midpoint is at most 1/128 of its length off.
            if (colourFor(pa + t * (pb - pa)) == ca)
                low = t;
            else
                high = t;
        }
        const float t = (low + high) / 2;
        const Vec3 p = pa + t * (pb - pa);
        Vec3 n = na + t * (nb - na);
        const float len = norm(n);
        if (len > 1e-6f) n = n / len;
        const std::uint32_t first = add(p, n, ca), second = add(p, n, cb);
        crossings.emplace(key, a < b ? std::pair{first, second} : std::pair{second, first});
        return {first, second};
    }
};

} // namespace

InterleavedMesh::InterleavedMesh(const SurfaceMesh& surface, const SurfaceColouring& colourFor, std::size_t threads) {
    Splitter s{colourFor, surface.positions, {}, {}, {}};
    const std::size_t n = surface.positions.size();
    // Vertices without a normal keep (0, 1, 0); surplus normals are ignored.
    s.normals.resize(n, Vec3{0, 1, 0});
    std::copy_n(surface.normals.begin(), std::min(n, surface.normals.size()), s.normals.begin());
    s.colours.resize(n);
    constexpr std::size_t chunk = 16384;
    // 40000 vertices make 3 chunks, the last from 32768 to 39999. Chunks write separate ranges,
    // but colourFor may be called concurrently.
    runTasks((n + chunk - 1) / chunk, threads, [&](std::size_t part) {
        for (std::size_t v = part * chunk; v < std::min(n, (part + 1) * chunk); ++v) s.colours[v] = colourFor(s.positions[v]);
    });
    if (surface.indices.size() >= 3) {
        indices.reserve(surface.indices.size());
        for (std::size_t c = 0; c + 3 <= surface.indices.size(); c += 3) {
            const std::uint32_t i = surface.indices[c], j = surface.indices[c + 1], k = surface.indices[c + 2];
            const std::uint8_t ci = s.colours[i], cj = s.colours[j], ck = s.colours[k];
            if ((ci == cj && cj == ck) || (ci != cj && cj != ck && ci != ck)) {
                indices.insert(indices.end(), {i, j, k});
                continue;
            }
            // Rotates the corners so the odd-coloured one comes first; a rotation, unlike a swap,
            // keeps the winding.
            const auto [o, m, nn] = cj == ck ? std::tuple{i, j, k} : ci == ck ? std::tuple{j, k, i} : std::tuple{k, i, j};
            const auto [xo, xm] = s.crossing(o, m);
            const auto [yo, yn] = s.crossing(o, nn);
            indices.insert(indices.end(), {o, xo, yo, xm, m, nn, xm, nn, yn});
        }
    }
    vertices.resize(s.positions.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        const Vec3 p = s.positions[v], nv = s.normals[v];
        vertices[v] = MeshVertex{p.x, p.y, p.z, float(s.colours[v]), nv.x, nv.y, nv.z, 0.0f};
    }
}

InterleavedMesh InterleavedMesh::appending(const InterleavedMesh& other) const {
    if (other.indices.empty()) return *this;
    if (indices.empty()) return other;
    // The other mesh's indices move up by this mesh's vertex count: with 100 vertices here, its
    // index 5 becomes 105.
    const std::uint64_t shift = vertices.size();
    if (shift + other.vertices.size() > UINT32_MAX) throw std::length_error("a mesh cannot hold more than 2^32 vertices");
    InterleavedMesh out = *this;
    out.vertices.insert(out.vertices.end(), other.vertices.begin(), other.vertices.end());
    out.indices.reserve(indices.size() + other.indices.size());
    for (std::uint32_t i : other.indices) out.indices.push_back(std::uint32_t(i + shift));
    return out;
}

} // namespace quib
