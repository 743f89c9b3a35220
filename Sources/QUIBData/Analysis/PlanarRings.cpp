/*
 * Finds small rings by walking the bonds depth first from each selected atom, then keeps those
 * that are flat and clear of the polymer backbone. A walk enters no atom with an index below its
 * start, so a ring is found only from its lowest atom. Sorted atom sets then drop the same ring
 * met in the other direction, and the fitted plane decides flatness.
 */
#include "QUIBData/Analysis/PlanarRings.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

namespace quib {

namespace {

constexpr std::array<std::string_view, 4> backboneNames{"N", "CA", "C", "O"};

bool inTable(std::int64_t atom, const Structure& s) { return atom >= 0 && atom < s.atomCount(); }

// The depth-first walk of one start atom; the path never holds more than six atoms.
struct CycleWalk {
    std::int64_t start;
    const BondTable& bonds;
    const Selection& within;
    const Structure& structure;
    // The atoms from the start to the current one in bond order. Each push in walk() is matched by
    // a pop, so after a branch the path is as it was before.
    std::vector<std::int64_t> path;
    std::vector<std::vector<std::int64_t>> found;

    bool usable(std::int64_t n) const {
        // The table check has to come before the element lookup, which indexes the atom table by
        // n.
        return n >= start && within.contains(n) && inTable(n, structure) &&
               Rings::isRingElement(structure.atoms.elementZ[std::size_t(n)]);
    }

    void walk() {
        for (const std::int32_t partner : bonds.neighbours(path.back())) {
            const std::int64_t n = partner;
            if (!usable(n)) continue;
            if (n == start) {
                // Reaching the start closes a cycle. The size test discards a step straight back
                // over the first bond, where the path holds two atoms, and rings of three or four.
                if (path.size() >= Rings::smallest && path.size() <= Rings::largest) found.push_back(path);
                continue;
            }
            // With six atoms on the path only a return to the start still counts, which bounds the
            // recursion. Atoms already on the path are skipped so that no ring passes through one
            // twice.
            if (path.size() >= Rings::largest || std::find(path.begin(), path.end(), n) != path.end()) continue;
            path.push_back(n);
            walk();
            path.pop_back();
        }
    }
};

} // namespace

bool Rings::isRingElement(std::uint8_t z) {
    return std::find(ringElements.begin(), ringElements.end(), z) != ringElements.end();
}

std::vector<std::vector<std::int64_t>> Rings::cycles(std::int64_t start, const BondTable& bonds,
                                                     const Selection& within, const Structure& structure) {
    CycleWalk w{start, bonds, within, structure, {start}, {}};
    if (!w.usable(start)) return {};
    w.walk();
    return std::move(w.found);
}

bool Rings::closesOntoTheBackbone(const std::vector<std::int64_t>& ring, const Structure& structure) {
    for (const std::int64_t atom : ring) {
        if (!inTable(atom, structure)) continue;
        const std::int32_t row = structure.atoms.residueIndex[std::size_t(atom)];
        if (row < 0 || row >= structure.residueCount()) continue;
        // The names alone are not enough: a ring outside the polymer may also have an atom called
        // N or C, and it must not be rejected for that.
        if (!structure.inPolymer(row)) continue;
        const std::string& name = structure.atomName(atom);
        if (std::find(backboneNames.begin(), backboneNames.end(), name) != backboneNames.end()) return true;
    }
    return false;
}

std::optional<PlanarRing> Rings::measure(const std::vector<std::int64_t>& ring, const Structure& structure) {
    if (ring.size() < smallest) return std::nullopt;
    std::vector<Vec3> p;
    p.reserve(ring.size());
    for (const std::int64_t atom : ring) {
        if (!inTable(atom, structure)) return std::nullopt;
        p.push_back(structure.atoms.position(std::size_t(atom)));
    }
    const float k = float(p.size());

    Vec3 sum;
    for (const Vec3& q : p) sum = sum + q;
    const Vec3 centroid = sum / k;

    Vec3 normal;
    // Newell's sum runs over the edges, with the modulo pairing the last atom with the first, so
    // every atom has a say in the normal. For (0,0), (2,0), (2,1), (1,2), (0,1) at z = 0 the z
    // terms are 0, 0, 3, 3, 0: length 6, twice the area, pointing to +z.
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec3 a = p[i], b = p[(i + 1) % p.size()];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    const float length = norm(normal);
    // Written so that a NaN length, from a coordinate that is not finite, also measures nothing.
    if (!(length > 1e-6f)) return std::nullopt;
    normal = normal / length;

    float squares = 0;
    for (const Vec3& q : p) {
        const float d = dot(normal, q - centroid);
        squares += d * d;
    }
    return PlanarRing{ring, centroid, normal, std::sqrt(squares / k)};
}

std::vector<PlanarRing> Rings::planar(const Structure& structure, const BondTable& bonds, const Selection& atoms) {
    std::vector<PlanarRing> out;
    std::set<std::vector<std::int64_t>> considered; // atom sets, sorted
    for (const std::int64_t s : atoms.atomIndices()) {
        if (!inTable(s, structure) || s >= bonds.perAtomCount()) continue;
        if (!isRingElement(structure.atoms.elementZ[std::size_t(s)])) continue;
        for (std::vector<std::int64_t>& cycle : cycles(s, bonds, atoms, structure)) {
            std::vector<std::int64_t> set = cycle;
            std::sort(set.begin(), set.end());
            // The first direction found is kept, and its order sets the sign of the normal. The
            // set is recorded before the tests below, so a rejected ring is not measured again in
            // reverse.
            if (!considered.insert(std::move(set)).second) continue;
            if (closesOntoTheBackbone(cycle, structure)) continue;
            std::optional<PlanarRing> ring = measure(cycle, structure);
            // A NaN rms fails the comparison too.
            if (ring && ring->rms <= flatWithin) out.push_back(std::move(*ring));
        }
    }
    return out;
}

} // namespace quib
