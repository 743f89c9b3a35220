/*
 * Finds the rings of a component's heavy-atom graph and groups them into fused systems. The
 * smallest method builds one adjacency list and runs a bounded depth-first walk from the heavy
 * atoms, with every walk sharing one step budget and one record of cycles seen. The cycles are
 * thinned by bond coverage, and a breadth-first search over the same adjacency then handles bonds
 * still on no ring. The systems and atoms methods take the resulting ring list and refer to rings
 * by their index in it, so its order must not change between calls.
 */
#include "QUIBData/Chemistry/MolecularRings.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <numeric>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib {

namespace {

bool inside(int atom, std::size_t count) { return atom >= 0 && std::size_t(atom) < count; }

// The range test comes first, so a bond end outside the atom list gives false and its element is
// not read.
bool inRingGraph(const ChemComponent& c, int atom) {
    return inside(atom, c.atoms.size()) && c.atoms[std::size_t(atom)].elementZ != 1;
}

// Heavy atoms joined by their bonds, in bond order. A bond listed twice, or
// from an atom to itself, would only repeat walks without adding a cycle, so
// each pair is kept once.
MolecularRings::Adjacency ringGraph(const ChemComponent& c) {
    MolecularRings::Adjacency adjacency(c.atoms.size());
    for (const ChemComponent::Bond& bond : c.bonds) {
        if (bond.a == bond.b || !inRingGraph(c, bond.a) || !inRingGraph(c, bond.b)) continue;
        if (Element::isCoordinatingMetal(c.atoms[std::size_t(bond.a)].elementZ) ||
            Element::isCoordinatingMetal(c.atoms[std::size_t(bond.b)].elementZ))
            continue;
        std::vector<int>& partners = adjacency[std::size_t(bond.a)];
        // Looking on one side is enough: both directions are added together, so b's list holds a
        // exactly when a's list holds b.
        if (std::find(partners.begin(), partners.end(), bond.b) != partners.end()) continue;
        partners.push_back(bond.b);
        adjacency[std::size_t(bond.b)].push_back(bond.a);
    }
    return adjacency;
}

// The depth-first walk of every start atom, upward from it, with the cycles found so far.
struct CycleSearch {
    const MolecularRings::Adjacency& adjacency;
    int start = 0;
    MolecularRings::Ring path;
    // Marks the atoms added by walk. The start atom stays unmarked, because walk compares each
    // neighbour with start before it looks here.
    std::vector<bool> onPath;
    // Canonical keys of the cycles found. Each ring is met once in each direction round it, and
    // the key lets only the first through.
    std::unordered_set<std::string> seen;
    std::vector<MolecularRings::Ring> cycles;
    // Neighbours examined over all starts together; it is not reset between walks.
    std::size_t steps = 0;
    bool exhausted = false;

    // Extends path by one atom per recursion, so the depth stays within largestRing. Only atoms
    // above start are entered, which ties each ring to its lowest atom: ring 2-5-7 is closed from
    // 2, while a walk from 5 may not enter 2.
    void walk() {
        for (const int n : adjacency[std::size_t(path.back())]) {
            if (++steps > MolecularRings::walkBudget) {
                exhausted = true;
                return;
            }
            // With two atoms on the path, a return to start only retraces the same bond, so
            // closing takes at least three.
            if (n == start) {
                if (path.size() > 2 && seen.insert(MolecularRings::canonical(path)).second) cycles.push_back(path);
            } else if (n > start && !onPath[std::size_t(n)] && path.size() < MolecularRings::largestRing) {
                path.push_back(n);
                onPath[std::size_t(n)] = true;
                walk();
                onPath[std::size_t(n)] = false;
                path.pop_back();
                // Checked after the atom is taken off again, so path and onPath are restored even
                // when the budget runs out.
                if (exhausted) return;
            }
        }
    }
};

} // namespace

// The starting atom and direction drop out: 7,3,5 and 5,7,3 both give "3,5,7".
std::string MolecularRings::canonical(const Ring& ring) {
    Ring sorted = ring;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> parts;
    parts.reserve(sorted.size());
    for (const int atom : sorted) parts.push_back(numbers::integer(atom));
    return text::join(parts, ",");
}

// The casts to 32 bits keep a negative index within its own half. For 7 and 3 the key is 3 * 2^32
// + 7 = 12884901895.
std::uint64_t MolecularRings::packedBondKey(int i, int j) {
    return std::uint64_t(std::uint32_t(std::min(i, j))) << 32 | std::uint32_t(std::max(i, j));
}

std::unordered_set<std::uint64_t> MolecularRings::bondKeys(const Ring& ring) {
    std::unordered_set<std::uint64_t> keys;
    for (std::size_t k = 0; k < ring.size(); ++k) keys.insert(packedBondKey(ring[k], ring[(k + 1) % ring.size()]));
    return keys;
}

std::string MolecularRings::bondKey(int i, int j) {
    return numbers::integer(std::min(i, j)) + "-" + numbers::integer(std::max(i, j));
}

// A four-ring fused to a five-ring also has a seven-atom outline. The four-ring is kept, the
// five-ring brings four new bonds, and the outline brings none and is dropped.
std::vector<MolecularRings::Ring> MolecularRings::reduceToSmallest(std::vector<Ring> cycles) {
    std::stable_sort(cycles.begin(), cycles.end(), [](const Ring& x, const Ring& y) { return x.size() < y.size(); });
    std::unordered_set<std::uint64_t> used;
    std::vector<Ring> kept;
    for (Ring& cycle : cycles) {
        const auto keys = bondKeys(cycle);
        if (std::all_of(keys.begin(), keys.end(), [&](std::uint64_t key) { return used.contains(key); })) continue;
        used.insert(keys.begin(), keys.end());
        kept.push_back(std::move(cycle));
    }
    return kept;
}

std::optional<MolecularRings::Ring> MolecularRings::smallestCycle(int a, int b, const Adjacency& adjacency) {
    if (!inside(a, adjacency.size()) || !inside(b, adjacency.size()) || a == b) return std::nullopt;
    std::vector<bool> visited(adjacency.size(), false);
    // The -1 left at a ends the walk back along the parents.
    std::vector<int> parent(adjacency.size(), -1);
    // Bonds from a. Reaching b from u closes a cycle of depth + 2 atoms, so depth 22 still gives
    // the permitted 24 and depth 23 ends the search.
    std::vector<std::size_t> depth(adjacency.size(), 0);
    std::deque<int> queue{a};
    visited[std::size_t(a)] = true;
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        // Atoms leave the queue nearest first: once b could only be reached
        // past the largest cycle, it never will be nearer, so one huge ring
        // costs each of its bonds a short search, not a walk all round.
        if (depth[std::size_t(u)] + 2 > largestMacrocycle) return std::nullopt;
        std::vector<int> next = adjacency[std::size_t(u)];
        std::sort(next.begin(), next.end());
        for (const int n : next) {
            // The direct bond needs barring only on a's side, because the search returns as soon
            // as b is reached and never expands it.
            if ((u == a && n == b) || !inside(n, adjacency.size()) || visited[std::size_t(n)]) continue;
            visited[std::size_t(n)] = true;
            parent[std::size_t(n)] = u;
            depth[std::size_t(n)] = depth[std::size_t(u)] + 1;
            if (n != b) {
                queue.push_back(n);
                continue;
            }
            Ring cycle;
            for (int at = b; at != -1; at = parent[std::size_t(at)]) cycle.push_back(at);
            std::reverse(cycle.begin(), cycle.end());
            return cycle;
        }
    }
    return std::nullopt;
}

std::vector<MolecularRings::Ring> MolecularRings::macrocycles(const ChemComponent& component,
                                                              const Adjacency& adjacency,
                                                              const std::vector<Ring>& covering) {
    std::unordered_set<std::string> covered;
    const auto cover = [&](const Ring& ring) {
        for (std::size_t k = 0; k < ring.size(); ++k) covered.insert(bondKey(ring[k], ring[(k + 1) % ring.size()]));
    };
    for (const Ring& ring : covering) cover(ring);

    // Sorted by the ends as stored: a bond written (7, 3) sorts under 7, not under 3.
    std::vector<ChemComponent::Bond> bonds = component.bonds;
    std::stable_sort(bonds.begin(), bonds.end(),
                     [](const auto& x, const auto& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    std::vector<Ring> found;
    for (const ChemComponent::Bond& bond : bonds) {
        if (!inRingGraph(component, bond.a) || !inRingGraph(component, bond.b)) continue;
        if (!inside(bond.a, adjacency.size())) continue;
        const std::vector<int>& partners = adjacency[std::size_t(bond.a)];
        // Bonds that ringGraph left out, such as those to coordinating metals, are absent from the
        // adjacency and are skipped here.
        if (std::find(partners.begin(), partners.end(), bond.b) == partners.end()) continue;
        if (covered.contains(bondKey(bond.a, bond.b))) continue;
        if (std::optional<Ring> cycle = smallestCycle(bond.a, bond.b, adjacency)) {
            // Covering the cycle at once means a ring of 16 atoms is reported for its first bond
            // and not again for the other 15.
            cover(*cycle);
            found.push_back(std::move(*cycle));
        }
    }
    return found;
}

std::vector<MolecularRings::Ring> MolecularRings::smallest(const ChemComponent& component) {
    const Adjacency adjacency = ringGraph(component);
    CycleSearch search{adjacency, 0, {}, std::vector<bool>(adjacency.size(), false), {}, {}};
    for (const int s : component.heavyAtoms()) {
        if (search.exhausted) break;
        search.start = s;
        // Only path needs resetting, since the previous walk cleared its onPath marks while
        // unwinding.
        search.path = {s};
        search.walk();
    }
    // Cycles found before an exhausted budget are still used.
    std::vector<Ring> rings = reduceToSmallest(std::move(search.cycles));
    std::vector<Ring> large = macrocycles(component, adjacency, rings);
    rings.insert(rings.end(), std::make_move_iterator(large.begin()), std::make_move_iterator(large.end()));
    return rings;
}

std::vector<std::vector<int>> MolecularRings::systems(const std::vector<Ring>& rings) {
    std::vector<std::unordered_set<std::uint64_t>> keys;
    keys.reserve(rings.size());
    for (const Ring& ring : rings) keys.push_back(bondKeys(ring));

    std::vector<int> parent(rings.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int i) {
        while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)];
        return i;
    };
    for (std::size_t i = 0; i < rings.size(); ++i)
        for (std::size_t j = i + 1; j < rings.size(); ++j) {
            const bool shared =
                std::any_of(keys[i].begin(), keys[i].end(), [&](std::uint64_t key) { return keys[j].contains(key); });
            // Merging roots makes fusion transitive: if ring 0 shares a bond with 1, and 1 with 2,
            // all three form one system.
            if (shared) parent[std::size_t(root(int(j)))] = root(int(i));
        }

    std::map<int, std::vector<int>> groups; // by root; members arrive ascending
    for (std::size_t i = 0; i < rings.size(); ++i) groups[root(int(i))].push_back(int(i));
    std::vector<std::vector<int>> out;
    for (auto& [r, members] : groups) out.push_back(std::move(members));
    // Systems have no ring in common, so their first members differ and the order is fully
    // determined without a stable sort.
    std::sort(out.begin(), out.end(), [](const std::vector<int>& x, const std::vector<int>& y) {
        return x.size() != y.size() ? x.size() > y.size() : x.front() < y.front();
    });
    return out;
}

// The set merges shared atoms: two six-rings fused at one bond give 10 atoms, not 12.
std::set<int> MolecularRings::atoms(const std::vector<int>& system, const std::vector<Ring>& rings) {
    std::set<int> out;
    for (const int k : system)
        if (inside(k, rings.size())) out.insert(rings[std::size_t(k)].begin(), rings[std::size_t(k)].end());
    return out;
}

} // namespace quib
