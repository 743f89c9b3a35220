/*
 * Adds up tabulated area contributions over the nitrogen, oxygen, sulfur and phosphorus atoms of a
 * component. For each such atom, the main method condenses hydrogen count, charge, bond counts and
 * ring membership into a key and looks it up in a hash map built once from the constant rows.
 * Atoms in three-membered rings are found beforehand, because that flag is part of the key. An
 * atom without an entry adds nothing to either sum and is reported by its id.
 */
#include "QUIBData/Chemistry/PolarSurfaceArea.hpp"

#include <array>
#include <unordered_set>

#include "QUIBData/Chemistry/MolecularRings.hpp"

namespace quib {

namespace {

using Key = PolarSurfaceArea::Key;

struct Row {
    Key key;
    double area;
};

// z, H, charge, aromatic, single, double, triple, aromatic bonds, ring3; Å².
constexpr std::array<Row, 42> rows{{
    {{7, 0, 0, false, 3, 0, 0, 0, false}, 3.24},   {{7, 0, 0, false, 1, 1, 0, 0, false}, 12.36},
    {{7, 0, 0, false, 0, 0, 1, 0, false}, 23.79},  {{7, 0, 0, false, 1, 2, 0, 0, false}, 11.68},
    {{7, 0, 0, false, 0, 1, 1, 0, false}, 13.60},  {{7, 0, 0, false, 3, 0, 0, 0, true}, 3.01},
    {{7, 1, 0, false, 2, 0, 0, 0, false}, 12.03},  {{7, 1, 0, false, 2, 0, 0, 0, true}, 21.94},
    {{7, 1, 0, false, 0, 1, 0, 0, false}, 23.85},  {{7, 2, 0, false, 1, 0, 0, 0, false}, 26.02},
    {{7, 0, 1, false, 4, 0, 0, 0, false}, 0.00},   {{7, 0, 1, false, 2, 1, 0, 0, false}, 3.01},
    {{7, 0, 1, false, 1, 0, 1, 0, false}, 4.36},   {{7, 1, 1, false, 3, 0, 0, 0, false}, 4.44},
    {{7, 1, 1, false, 1, 1, 0, 0, false}, 13.97},  {{7, 2, 1, false, 2, 0, 0, 0, false}, 16.61},
    {{7, 2, 1, false, 0, 1, 0, 0, false}, 25.59},  {{7, 3, 1, false, 1, 0, 0, 0, false}, 27.64},
    {{7, 0, 0, true, 0, 0, 0, 2, false}, 12.89},   {{7, 0, 0, true, 0, 0, 0, 3, false}, 4.41},
    {{7, 0, 0, true, 1, 0, 0, 2, false}, 4.93},    {{7, 0, 0, true, 0, 1, 0, 2, false}, 8.39},
    {{7, 1, 0, true, 0, 0, 0, 2, false}, 15.79},   {{7, 0, 1, true, 0, 0, 0, 3, false}, 4.10},
    {{7, 1, 1, true, 0, 0, 0, 2, false}, 14.14},   {{8, 0, 0, false, 2, 0, 0, 0, false}, 9.23},
    {{8, 0, 0, false, 2, 0, 0, 0, true}, 12.53},   {{8, 0, 0, false, 0, 1, 0, 0, false}, 17.07},
    {{8, 1, 0, false, 1, 0, 0, 0, false}, 20.23},  {{8, 0, -1, false, 1, 0, 0, 0, false}, 23.06},
    {{8, 0, 0, true, 0, 0, 0, 2, false}, 13.14},   {{16, 0, 0, false, 2, 0, 0, 0, false}, 25.30},
    {{16, 0, 0, false, 0, 1, 0, 0, false}, 32.09}, {{16, 0, 0, false, 2, 1, 0, 0, false}, 19.21},
    {{16, 0, 0, false, 2, 2, 0, 0, false}, 8.38},  {{16, 1, 0, false, 1, 0, 0, 0, false}, 38.80},
    {{16, 0, 0, true, 0, 0, 0, 2, false}, 28.24},  {{16, 0, 0, true, 0, 1, 0, 2, false}, 21.70},
    {{15, 0, 0, false, 3, 0, 0, 0, false}, 13.59}, {{15, 1, 0, false, 2, 1, 0, 0, false}, 23.47},
    {{15, 0, 0, false, 3, 1, 0, 0, false}, 9.81},  {{15, 0, 0, false, 1, 1, 0, 0, false}, 34.14},
}};

bool isPolar(std::uint8_t z) { return z == 7 || z == 8 || z == 15 || z == 16; }

// Reads the atom without a range check, so the index must already be valid.
bool isHydrogen(const ChemComponent& c, int atom) { return c.atoms[std::size_t(atom)].elementZ == 1; }

} // namespace

std::size_t PolarSurfaceArea::KeyHash::operator()(const Key& key) const noexcept {
    // Every count of a real atom fits in a byte; larger ones only collide.
    std::uint64_t packed = key.z;
    // The cast keeps a negative charge inside its own byte: -1 packs as 255 and leaves the
    // neighbouring fields alone. With z and the two flags the key takes 58 bits, so nothing is
    // shifted out.
    for (const int field : {key.h, key.charge, key.single, key.double_, key.triple, key.aromaticBonds})
        packed = packed << 8 | std::uint8_t(field);
    packed = packed << 2 | (key.aromatic ? 2u : 0u) | (key.ring3 ? 1u : 0u);
    // An odd multiplier maps distinct 64-bit values to distinct values while carrying the low
    // fields into the high bits, which helps where std::hash returns an integer unchanged.
    return std::hash<std::uint64_t>{}(packed * 0x9E3779B97F4A7C15ull);
}

// Built on the first call, with initialisation guarded by the language against concurrent callers;
// later calls get the same map.
const std::unordered_map<PolarSurfaceArea::Key, double, PolarSurfaceArea::KeyHash>& PolarSurfaceArea::table() {
    static const auto built = [] {
        std::unordered_map<Key, double, KeyHash> t;
        for (const Row& row : rows) t.emplace(row.key, row.area);
        return t;
    }();
    return built;
}

std::set<int>
PolarSurfaceArea::threeMemberedRingAtoms(const ChemComponent& component,
                                         const std::vector<std::vector<ChemComponent::Bond>>& neighbours) {
    // Direction-free keys, so the lookup below works whichever way round a bond was stored.
    std::unordered_set<std::uint64_t> pairs;
    const auto pair = MolecularRings::packedBondKey;
    for (const ChemComponent::Bond& bond : component.bonds) pairs.insert(pair(bond.a, bond.b));

    std::set<int> out;
    for (std::size_t i = 0; i < neighbours.size() && i < component.atoms.size(); ++i) {
        // A hydrogen bonded to both ends of a bond bridges it; it closes no ring.
        if (isHydrogen(component, int(i))) continue;
        std::vector<int> partners;
        for (const ChemComponent::Bond& bond : neighbours[i]) {
            const int other = ChemComponent::other(bond, int(i));
            if (other >= 0 && std::size_t(other) < component.atoms.size() && !isHydrogen(component, other))
                partners.push_back(other);
        }
        // Each pair of heavy partners is tested for a bond between them. If atom 0 has partners 1
        // and 2 and the bond 1-2 exists, all three are inserted; the set absorbs the same triangle
        // seen from its other corners.
        for (std::size_t j = 0; j < partners.size(); ++j)
            for (std::size_t k = j + 1; k < partners.size(); ++k)
                if (pairs.contains(pair(partners[j], partners[k]))) out.insert({int(i), partners[j], partners[k]});
    }
    return out;
}

// Acetic acid, as a worked case: the carbonyl oxygen (one double bond) takes 17.07 and the
// hydroxyl oxygen (one hydrogen, one single bond) 20.23, so the value is 37.30.
PolarSurfaceArea::Result PolarSurfaceArea::of(const ChemComponent& component) {
    const auto neighbours = component.neighbours();
    const std::vector<int> hydrogens = component.hydrogenCounts();
    const std::set<int> ring3 = threeMemberedRingAtoms(component, neighbours);
    const auto& areas = table();

    double polar = 0, sulfurAndPhosphorus = 0;
    Result result;
    for (std::size_t i = 0; i < component.atoms.size(); ++i) {
        const ChemComponent::Atom& atom = component.atoms[i];
        if (!isPolar(atom.elementZ)) continue;
        Key key{atom.elementZ, hydrogens[i], atom.charge, false, 0, 0, 0, 0, ring3.contains(int(i))};
        for (const ChemComponent::Bond& bond : neighbours[i]) {
            // Hydrogens are already in the key's h field; counting their bonds as well would give
            // a hydroxyl oxygen two single bonds and miss its entry.
            if (isHydrogen(component, ChemComponent::other(bond, int(i)))) continue;
            // The aromatic flag wins over the stored order, so a pyridine nitrogen written with
            // one single and one double bond still counts two aromatic bonds and takes 12.89.
            if (bond.isAromatic || bond.order == ChemBondOrder::aromatic)
                ++key.aromaticBonds;
            else if (bond.order == ChemBondOrder::single)
                ++key.single;
            else if (bond.order == ChemBondOrder::double_)
                ++key.double_;
            else if (bond.order == ChemBondOrder::triple)
                ++key.triple;
        }
        key.aromatic = atom.isAromatic || key.aromaticBonds >= 1;

        auto found = areas.find(key);
        // The exact key is tried first, so an epoxide oxygen gets its own 12.53 rather than the
        // open-chain 9.23. A ring nitrogen with one single and one double bond has no small-ring
        // entry and falls back to 12.36.
        if (found == areas.end() && key.ring3) {
            Key plain = key;
            plain.ring3 = false;
            found = areas.find(plain);
        }
        if (found == areas.end()) {
            result.unmatched.push_back(atom.id);
            continue;
        }
        (atom.elementZ == 7 || atom.elementZ == 8 ? polar : sulfurAndPhosphorus) += found->second;
    }
    result.value = polar;
    result.includingSulfurAndPhosphorus = sulfurAndPhosphorus + polar;
    return result;
}

} // namespace quib
