/*
 * Turns a triangulated surface into flat vertex and index buffers, cutting triangles where the
 * palette slot changes. Vertices are coloured first; one pass over the triangles then numbers the
 * crossed edges through EdgeTable and records a Split for each triangle to cut. Once locate has
 * placed every crossing, a second pass in the same triangle order consumes the splits and writes
 * the indices. The vertex array is filled last, source vertices first and then two per crossing,
 * which is the numbering the indices already assume.
 */
#include "QUIBRender/Geometry/InterleavedMesh.hpp"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "QUIBRender/Geometry/SurfaceWorkers.hpp"

namespace quib {

namespace {

// One colour-changing edge, in the direction it was first asked for.
struct Crossing {
    // Kept in the direction asked for, not sorted like the table key: the first vertex of the pair
    // takes the colour of a, the second that of b.
    std::uint32_t a = 0, b = 0;
    Vec3 p, n;
};

// Edge keys to crossing numbers, open addressing: millions of edges are met
// one after another, where a node per entry costs more than the work itself.
class EdgeTable {
public:
    // The number stored under the key, or `fresh` stored and true when it had none.
    std::pair<std::uint32_t, bool> find(std::uint64_t key, std::uint32_t fresh) {
        // Keeps the table at most half full, so the probe loops always reach an empty slot, and
        // allocates it on the first call. With 1024 slots, 512 keys fit and the next call doubles
        // the table.
        if (2 * (used_ + 1) > keys_.size()) grow();
        std::size_t at = slot(key);
        while (keys_[at] != empty) {
            if (keys_[at] == key) return {values_[at], false};
            at = (at + 1) & (keys_.size() - 1);
        }
        keys_[at] = key;
        values_[at] = fresh;
        ++used_;
        return {fresh, true};
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t(0); // no edge joins a vertex to itself
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t used_ = 0;

    // The mask works only for a power of two, which grow keeps by starting at 1024 and doubling.
    // The mixing matters because the low word of a key is just the larger vertex number, so
    // unmixed edges sharing that vertex would all start at one slot.
    std::size_t slot(std::uint64_t key) const {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return std::size_t(key) & (keys_.size() - 1);
    }
    void grow() {
        std::vector<std::uint64_t> oldKeys(std::max<std::size_t>(1024, 2 * keys_.size()), empty);
        std::vector<std::uint32_t> oldValues(oldKeys.size());
        // Swapped, the fresh empty arrays become the table and the names fit.
        oldKeys.swap(keys_);
        oldValues.swap(values_);
        // Every slot depends on the table size, so each key is placed anew. The old keys are
        // distinct, so no comparison is needed, and used_ stays as it was.
        for (std::size_t i = 0; i < oldKeys.size(); ++i) {
            if (oldKeys[i] == empty) continue;
            std::size_t at = slot(oldKeys[i]);
            while (keys_[at] != empty) at = (at + 1) & (keys_.size() - 1);
            keys_[at] = oldKeys[i];
            values_[at] = oldValues[i];
        }
    }
};

// The boundary on a→b by six bisection probes, and the normal there.
void locate(Crossing& c, const std::vector<Vec3>& positions, const std::vector<Vec3>& normals,
            const std::vector<std::uint8_t>& colours, const SurfaceColouring& colourFor) {
    const Vec3 pa = positions[c.a], pb = positions[c.b], na = normals[c.a], nb = normals[c.b];
    const std::uint8_t ca = colours[c.a];
    float low = 0, high = 1;
    // The colour at low is always that of a, and at high always another. Six halvings leave 1/64
    // of the edge, so a change at t = 0.3 ends between 0.296875 and 0.3125 and is put at
    // 0.3046875.
    for (int probe = 0; probe < 6; ++probe) {
        const float t = (low + high) / 2;
        if (colourFor(pa + t * (pb - pa)) == ca)
            low = t;
        else
            high = t;
    }
    const float t = (low + high) / 2;
    c.p = pa + t * (pb - pa);
    c.n = na + t * (nb - na);
    const float len = norm(c.n);
    // Nearly opposite normals can cancel to almost nothing; such a sum stays unscaled rather than
    // being divided by a length near zero.
    if (len > 1e-6f) c.n = c.n / len;
}

} // namespace

InterleavedMesh::InterleavedMesh(const SurfaceMesh& surface, const SurfaceColouring& colourFor, std::size_t threads) {
    const std::size_t n = surface.positions.size();
    const std::vector<Vec3>& positions = surface.positions;
    std::vector<Vec3> normals(n, Vec3{0, 1, 0});
    std::copy_n(surface.normals.begin(), std::min(n, surface.normals.size()), normals.begin());
    std::vector<std::uint8_t> colours(n);
    constexpr std::size_t chunk = 16384;
    // Each task writes only its own range of colours. 40,000 vertices make three tasks, the last
    // one covering 32,768 to 39,999.
    runTasks((n + chunk - 1) / chunk, threads, [&](std::size_t part) {
        for (std::size_t v = part * chunk; v < std::min(n, (part + 1) * chunk); ++v)
            colours[v] = colourFor(positions[v]);
    });

    // Crossed edges are numbered in the order first asked for, each making its
    // pair of vertices then; locating them is independent, so it is shared out.
    std::vector<Crossing> crossings;
    EdgeTable crossingOf;
    const auto request = [&](std::uint32_t a, std::uint32_t b) {
        // Sorted ends give both triangles on an edge the same key: 7→3 and 3→7 meet at one
        // crossing, whichever is asked for first.
        const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
        const auto [id, made] = crossingOf.find(key, std::uint32_t(crossings.size()));
        if (made) crossings.push_back({a, b, {}, {}});
        return id;
    };
    struct Split {
        std::uint32_t o, m, n, first, second;
    };
    std::vector<Split> splits;
    const std::size_t complete = surface.indices.size() >= 3 ? surface.indices.size() / 3 * 3 : 0;
    for (std::size_t c = 0; c < complete; c += 3) {
        const std::uint32_t i = surface.indices[c], j = surface.indices[c + 1], k = surface.indices[c + 2];
        const std::uint8_t ci = colours[i], cj = colours[j], ck = colours[k];
        // Triangles of one colour or of three different colours pass through whole; what remains
        // has exactly one vertex of the odd colour.
        if ((ci == cj && cj == ck) || (ci != cj && cj != ck && ci != ck)) continue;
        // o is the odd vertex, and m and nn follow it in cyclic order, so the winding survives.
        // When i and k match, (i, j, k) becomes (j, k, i).
        const auto [o, m, nn] = cj == ck ? std::tuple{i, j, k} : ci == ck ? std::tuple{j, k, i} : std::tuple{k, i, j};
        const std::uint32_t first = request(o, m), second = request(o, nn);
        splits.push_back({o, m, nn, first, second});
    }
    // Must come before pair, which narrows these vertex numbers to 32 bits.
    if (n + 2 * crossings.size() > UINT32_MAX) throw std::length_error("a mesh cannot hold more than 2^32 vertices");
    runTasks((crossings.size() + 1023) / 1024, threads, [&](std::size_t part) {
        for (std::size_t e = part * 1024; e < std::min(crossings.size(), (part + 1) * 1024); ++e)
            locate(crossings[e], positions, normals, colours, colourFor);
    });

    // The crossing of o→x as (vertex coloured like o, vertex coloured like x).
    const auto pair = [&](std::uint32_t e, std::uint32_t o) {
        // Crossing 3 on a surface of 100 vertices owns 106, coloured like a, and 107, coloured
        // like b. A triangle whose o is the b end gets the two swapped.
        const std::uint32_t base = std::uint32_t(n + 2 * std::size_t(e));
        return crossings[e].a == o ? std::pair{base, base + 1} : std::pair{base + 1, base};
    };
    indices.reserve(complete + 6 * splits.size());
    std::size_t next = 0;
    for (std::size_t c = 0; c < complete; c += 3) {
        const std::uint32_t i = surface.indices[c], j = surface.indices[c + 1], k = surface.indices[c + 2];
        const std::uint8_t ci = colours[i], cj = colours[j], ck = colours[k];
        if ((ci == cj && cj == ck) || (ci != cj && cj != ck && ci != ck)) {
            indices.insert(indices.end(), {i, j, k});
            continue;
        }
        // Splits carry no triangle number, so this pass must skip exactly the triangles the first
        // pass skipped; the two tests have to change together.
        const Split& s = splits[next++];
        const auto [xo, xm] = pair(s.first, s.o);
        const auto [yo, yn] = pair(s.second, s.o);
        // The corner at o becomes one triangle and the remaining quad xm, m, n, yn two, so three
        // indices become nine. Every piece has a single palette slot at all its corners.
        indices.insert(indices.end(), {s.o, xo, yo, xm, s.m, s.n, xm, s.n, yn});
    }

    vertices.resize(n + 2 * crossings.size());
    for (std::size_t v = 0; v < n; ++v) {
        const Vec3 p = positions[v], nv = normals[v];
        vertices[v] = MeshVertex{p.x, p.y, p.z, float(colours[v]), nv.x, nv.y, nv.z, 0.0f};
    }
    for (std::size_t e = 0; e < crossings.size(); ++e) {
        const Crossing& c = crossings[e];
        // Both vertices share position and normal and differ only in the slot, which keeps the
        // colour edge sharp.
        vertices[n + 2 * e] = MeshVertex{c.p.x, c.p.y, c.p.z, float(colours[c.a]), c.n.x, c.n.y, c.n.z, 0.0f};
        vertices[n + 2 * e + 1] = MeshVertex{c.p.x, c.p.y, c.p.z, float(colours[c.b]), c.n.x, c.n.y, c.n.z, 0.0f};
    }
}

InterleavedMesh InterleavedMesh::appending(const InterleavedMesh& other) const {
    if (other.indices.empty()) return *this;
    if (indices.empty()) return other;
    // Held in 64 bits so that the sum below cannot wrap before it is compared with the limit.
    const std::uint64_t shift = vertices.size();
    if (shift + other.vertices.size() > UINT32_MAX)
        throw std::length_error("a mesh cannot hold more than 2^32 vertices");
    InterleavedMesh out = *this;
    out.vertices.insert(out.vertices.end(), other.vertices.begin(), other.vertices.end());
    out.indices.reserve(indices.size() + other.indices.size());
    for (std::uint32_t i : other.indices) out.indices.push_back(std::uint32_t(i + shift));
    return out;
}

} // namespace quib
