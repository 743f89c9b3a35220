// A component definition read from any text has rings that are closed paths
// over its bonds, ring systems that share its rings out once each, and polar
// surface sums that are finite; nothing crashes, hangs or reads out of range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "QUIBData/Chemistry/MolecularRings.hpp"
#include "QUIBData/Chemistry/PolarSurfaceArea.hpp"
#include "QUIBData/Files/CIFDocument.hpp"

namespace {

// Checks each ring on its own against the component's atoms and bonds, then that the ring systems
// partition the rings.
void checkRings(const quib::ChemComponent& c) {
    const auto rings = quib::MolecularRings::smallest(c);
    // A ring may cross a bond from either end, so the lookup below relies on a key that ignores
    // the order of the two atoms.
    std::set<std::uint64_t> bonds;
    for (const auto& b : c.bonds) bonds.insert(quib::MolecularRings::packedBondKey(b.a, b.b));
    for (const auto& ring : rings) {
        if (ring.size() < 3 || ring.size() > quib::MolecularRings::largestMacrocycle) __builtin_trap();
        // The set drops repeats, so a smaller size means the path visits an atom twice.
        if (std::set<int>(ring.begin(), ring.end()).size() != ring.size()) __builtin_trap();
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const int atom = ring[k];
            // The range tests come first because the last one indexes atoms. Hydrogen may not be
            // in a ring.
            if (atom < 0 || std::size_t(atom) >= c.atoms.size() || c.atoms[std::size_t(atom)].elementZ == 1)
                __builtin_trap();
            // The modulo closes the path: in a ring of 6, k = 5 pairs ring[5] with ring[0].
            if (!bonds.contains(quib::MolecularRings::packedBondKey(atom, ring[(k + 1) % ring.size()])))
                __builtin_trap();
        }
    }
    // Counts the systems each ring falls in; 0 at the end means it was dropped, 2 that it was
    // shared.
    std::vector<int> seen(rings.size(), 0);
    for (const auto& system : quib::MolecularRings::systems(rings)) {
        if (system.empty()) __builtin_trap();
        for (std::size_t k = 0; k < system.size(); ++k) {
            if (system[k] < 0 || std::size_t(system[k]) >= rings.size()) __builtin_trap();
            // Indices must strictly ascend, which also rules out duplicates within a system.
            if (k > 0 && system[k] <= system[k - 1]) __builtin_trap();
            ++seen[std::size_t(system[k])];
        }
        (void)quib::MolecularRings::atoms(system, rings);
    }
    for (const int times : seen)
        if (times != 1) __builtin_trap();
}

void checkPolarSurface(const quib::ChemComponent& c) {
    const auto result = quib::PolarSurfaceArea::of(c);
    // NaN < 0 is false, so the sign test alone would let NaN through.
    if (!std::isfinite(result.value) || result.value < 0) __builtin_trap();
    // Sulfur and phosphorus may only add to the sum.
    if (!std::isfinite(result.includingSulfurAndPhosphorus) || result.includingSulfurAndPhosphorus < result.value)
        __builtin_trap();
    if (result.unmatched.size() > c.atoms.size()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto component = quib::ChemComponent::read(text);
        if (!component) return 0;
        checkRings(*component);
        checkPolarSurface(*component);
    } catch (const quib::CIFError& e) {
        // Only a CIFError counts as a refusal; another exception type escapes and ends the run as
        // a failure.
        if (e.description().empty()) __builtin_trap();
    }
    return 0;
}
