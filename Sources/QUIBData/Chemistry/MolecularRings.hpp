#pragma once

// The rings of a component's bond graph and their fused ring systems, for its 2-D depiction.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBData/Chemistry/ChemComponent.hpp"

namespace quib {

// The rings of a component's bond graph and their fused ring systems, for the
// layout of its 2-D depiction. A ring is a list of atom indices in ring order
// (each bonded to the next, the last to the first); a ring system is a list of
// indices into the ring list, ascending.
struct MolecularRings {
    MolecularRings() = delete;

    using Ring = std::vector<int>;
    // Per atom, its ring-graph neighbours.
    using Adjacency = std::vector<std::vector<int>>;

    // The largest ring the exhaustive search enumerates; larger ones come
    // from the macrocycle search, which accepts up to largestMacrocycle atoms.
    static constexpr std::size_t largestRing = 9;
    static constexpr std::size_t largestMacrocycle = 24;
    // The paths of a walk grow with the bonds per atom to the eighth power,
    // so a definition bonded far more densely than any molecule (every atom
    // to every other) would walk for hours. The exhaustive search stops after
    // this many steps, and the bonds it left on no ring get theirs from the
    // macrocycle search. An icosahedral borane takes about 130 000 steps.
    static constexpr std::size_t walkBudget = 5'000'000;

    // Rings over the heavy atoms and the bonds between them, leaving out bonds
    // to coordinating metals (a chelated metal closes no ring): every simple
    // cycle of 3 to 9 atoms, smallest first, kept while it brings a bond no
    // kept ring has; then, for each bond still on no ring, in (a, b) order,
    // the smallest cycle through it of up to 24 atoms.
    static std::vector<Ring> smallest(const ChemComponent& component);

    // Rings sharing a bond are fused (sharing only an atom, as in a spiro
    // compound, is not); largest system first, equal sizes by first ring.
    static std::vector<std::vector<int>> systems(const std::vector<Ring>& rings);

    // The atoms of the listed rings; ring indices outside the list are ignored.
    static std::set<int> atoms(const std::vector<int>& system, const std::vector<Ring>& rings);

    // The identity of a cycle: its sorted atom indices joined by ",".
    static std::string canonical(const Ring& ring);
    // A bond without direction: the smaller index in the upper 32 bits.
    static std::uint64_t packedBondKey(int i, int j);
    // The bonds of a ring, the last atom to the first included.
    static std::unordered_set<std::uint64_t> bondKeys(const Ring& ring);
    // "3-7" for the bond between atoms 7 and 3.
    static std::string bondKey(int i, int j);
    // Smallest first (stable among equal sizes), each kept when one of its
    // bonds is on no ring kept before it.
    static std::vector<Ring> reduceToSmallest(std::vector<Ring> cycles);
    // For each bond of the ring graph, in (a, b) order, on none of the covering
    // rings or of the macrocycles found before it: its smallest cycle.
    static std::vector<Ring> macrocycles(const ChemComponent& component, const Adjacency& adjacency,
                                         const std::vector<Ring>& covering);
    // A breadth-first search from a to b that never takes their direct bond,
    // neighbours in ascending order: the cycle from a to b, or none when there
    // is no other path or it holds more than largestMacrocycle atoms.
    static std::optional<Ring> smallestCycle(int a, int b, const Adjacency& adjacency);
};

} // namespace quib
