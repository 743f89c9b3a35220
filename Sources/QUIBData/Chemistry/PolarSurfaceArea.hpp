#pragma once

// A component's topological polar surface area by Ertl's fragment method.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QUIBData/Chemistry/ChemComponent.hpp"

namespace quib {

// The topological polar surface area of a component by Ertl's fragment method
// (2000): each N and O atom contributes a tabulated area chosen by its bonding
// environment; a second sum adds S and P. An environment the table lacks is
// named in the result, never guessed.
struct PolarSurfaceArea {
    PolarSurfaceArea() = delete;

    // The environment of one polar atom; bonds are counted to heavy atoms only.
    struct Key {
        std::uint8_t z = 0; // 7 N, 8 O, 15 P, 16 S
        int h = 0;          // bonded hydrogens in the component
        int charge = 0;
        bool aromatic = false; // flagged, or with an aromatic bond to a heavy atom
        int single = 0;
        int double_ = 0;
        int triple = 0;
        int aromaticBonds = 0;
        bool ring3 = false; // in a three-membered ring

        friend bool operator==(const Key&, const Key&) = default;
    };

    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    struct Result {
        double value = 0;                        // Å², N and O
        double includingSulfurAndPhosphorus = 0; // Å², value plus S and P
        std::vector<std::string> unmatched;      // ids of N, O, S and P atoms the table lacks, in atom order

        static constexpr std::string_view method = "Ertl 2000, N and O";

        friend bool operator==(const Result&, const Result&) = default;
    };

    // A ring-3 atom whose environment is tabulated only outside a small ring
    // takes that entry. Bonds reaching outside the atom list are ignored.
    static Result of(const ChemComponent& component);

    // Atoms i, j and k wherever the heavy partners j and k of a heavy atom i
    // are bonded to each other; a hydrogen bridging a bond closes no ring.
    static std::set<int> threeMemberedRingAtoms(const ChemComponent& component,
                                                const std::vector<std::vector<ChemComponent::Bond>>& neighbours);

    // Environment to contribution in Å², 42 entries.
    static const std::unordered_map<Key, double, KeyHash>& table();
};

} // namespace quib
