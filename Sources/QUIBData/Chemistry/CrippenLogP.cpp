/*
 * Estimates a logP by giving each atom a type from its surroundings and adding up one tabulated
 * contribution per type. of computes the neighbour lists and hydrogen counts once, then type picks
 * a rule function by element for each atom. Within a rule function the first matching test wins,
 * so the order of the tests is part of the rules. A single heavy atom without a type withholds the
 * whole value, and its id is kept for absence to report.
 */
#include "QUIBData/Chemistry/CrippenLogP.hpp"

#include <algorithm>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

using AtomType = CrippenLogP::AtomType;
using Bond = ChemComponent::Bond;
using Bonds = std::vector<Bond>;

// contribution() indexes this by the enumerator's number, so the values must stay in the order of
// AtomType.
constexpr auto contributions = perCase<AtomType, double>({
    0.1441,  0.0,     -0.2035, -0.2051, -0.2783, 0.1551,  0.0017,  0.0845,  -0.1444, -0.0516, 0.1193,
    -0.0967, 0.1581,  0.2955,  -0.8186, 0.136,   0.4619,  0.5437,  0.245,   0.198,   0.0,     // carbon
    -1.019,  -0.7096, -0.3187, -1.027,  -0.5188, -0.4458, -0.4458, 0.0151,  -0.3396, -0.3239, // nitrogen
    -0.2893, -0.3339, -0.4195, 0.0335,  0.1552,  -0.1188, -0.0684, -0.1526, 0.1129,  0.1788,  // oxygen
    0.4202,  0.6895,  0.8456,  0.8857,  0.8612,  0.6482,  -0.0024, 0.6237,                    // F to S3
    0.123,   -0.2677, 0.2142,  0.298,                                                         // hydrogen
});

// One atom's surroundings, as the rules read them.
struct Surroundings {
    const ChemComponent& component;
    // Must be the list of this same atom, since other() takes the end that is not atom.
    const Bonds& bonds;
    int atom;

    std::uint8_t z(int k) const { return component.atoms[std::size_t(k)].elementZ; }
    bool aromatic(int k) const { return component.atoms[std::size_t(k)].isAromatic; }
    int other(const Bond& bond) const { return ChemComponent::other(bond, atom); }

    // An unrecognised element (0) counts as heavy.
    std::vector<int> heavyNeighbours() const {
        std::vector<int> out;
        for (const Bond& bond : bonds)
            if (z(other(bond)) != 1) out.push_back(other(bond));
        return out;
    }
    // Matches the stored order exactly: a ring bond stored as aromatic counts neither as double
    // nor as single.
    bool hasBond(ChemComponent::BondOrder order) const {
        for (const Bond& bond : bonds)
            if (bond.order == order) return true;
        return false;
    }
    template <class Predicate>
    bool hasDoubleBondTo(Predicate partner) const {
        for (const Bond& bond : bonds)
            if (bond.order == ChemComponent::BondOrder::double_ && partner(z(other(bond)))) return true;
        return false;
    }
};

// The bonds must be the carbon's own list; it is a carbonyl when one of them is a double bond to
// oxygen.
bool carbonylCarbon(const ChemComponent& component, const Bonds& bonds, int carbon) {
    if (component.atoms[std::size_t(carbon)].elementZ != 6) return false;
    for (const Bond& bond : bonds)
        if (bond.order == ChemComponent::BondOrder::double_ &&
            component.atoms[std::size_t(ChemComponent::other(bond, carbon))].elementZ == 8)
            return true;
    return false;
}

std::optional<AtomType> hydrogen(const Surroundings& s, const std::vector<Bonds>& neighbours) {
    if (s.bonds.empty()) return std::nullopt;
    // Only the first bond is looked at, as a hydrogen is expected to have one.
    const int partner = s.other(s.bonds.front());
    switch (s.z(partner)) {
    case 6: return AtomType::H1;
    case 7: return AtomType::H3;
    case 8:
        // Looks one atom past the oxygen. In acetic acid the path H, O, C reaches a carbon with
        // C=O and gives H4; in ethanol that carbon has none and the result is H2.
        for (const Bond& bond : neighbours[std::size_t(partner)]) {
            const int next = ChemComponent::other(bond, partner);
            if (next != s.atom && carbonylCarbon(s.component, neighbours[std::size_t(next)], next)) return AtomType::H4;
        }
        return AtomType::H2;
    default: return AtomType::H2;
    }
}

std::optional<AtomType> aromaticCarbon(const Surroundings& s, int h) {
    // A hydrogen settles the type before any substituent is looked at.
    if (h >= 1) return AtomType::C18;
    if (s.hasDoubleBondTo([](int z) { return z == 8; })) return AtomType::C20;
    for (const int k : s.heavyNeighbours()) {
        // Ring neighbours are passed over and the first other heavy neighbour decides. The ring
        // carbon of toluene that bears the methyl gives C21; a ring-fusion carbon of naphthalene
        // finds none and falls through to C19.
        if (s.aromatic(k)) continue;
        switch (s.z(k)) {
        case 6: return AtomType::C21;
        case 7: return AtomType::C22;
        case 8: return AtomType::C23;
        case 17:
        case 53: return AtomType::C24;
        case 35: return AtomType::C25;
        case 9: return AtomType::C26;
        // A substituent of another element, such as sulphur, leaves the carbon untyped.
        default: return std::nullopt;
        }
    }
    return AtomType::C19;
}

std::optional<AtomType> aliphaticCarbon(const Surroundings& s, int h) {
    // Double bonds to anything but carbon or hydrogen come first, so a carbon with both C=O and
    // C=C is C5.
    if (s.hasDoubleBondTo([](int z) { return z != 6 && z != 1; })) return AtomType::C5;
    if (s.hasBond(ChemComponent::BondOrder::triple)) return AtomType::C7;
    if (s.hasDoubleBondTo([](int z) { return z == 6; })) return AtomType::C6;
    const std::vector<int> heavy = s.heavyNeighbours();
    for (const int k : heavy) {
        // An aromatic neighbour outranks a plain heteroatom, and the hydrogen count then picks the
        // type: the methyl of toluene has three and an aromatic carbon beside it, hence C8.
        if (!s.aromatic(k)) continue;
        switch (h) {
        case 1: return AtomType::C11;
        case 2: return AtomType::C10;
        case 3: return s.z(k) == 6 ? AtomType::C8 : AtomType::C9;
        default: return AtomType::C12;
        }
    }
    // Three or more heavy neighbours make the branched types. The CH2 of ethanol has two, one of
    // them oxygen, and gives C3; the middle carbon of 2-propanol has three and gives C4.
    const bool many = heavy.size() > 2;
    for (const int k : heavy)
        if (s.z(k) != 6) return many ? AtomType::C4 : AtomType::C3;
    return many ? AtomType::C2 : AtomType::C1;
}

std::optional<AtomType> nitrogen(const Surroundings& s, int h) {
    if (s.aromatic(s.atom)) return AtomType::N11;
    if (s.hasBond(ChemComponent::BondOrder::triple)) return AtomType::N9;
    const std::vector<int> heavy = s.heavyNeighbours();
    int oxygens = 0;
    bool nextToAromatic = false;
    for (const int k : heavy) {
        oxygens += s.z(k) == 8;
        nextToAromatic = nextToAromatic || s.aromatic(k);
    }
    // Must precede the double bond test, or a nitro group written with N=O would come out as N7.
    if (oxygens == 2) return AtomType::N10;
    if (s.hasBond(ChemComponent::BondOrder::double_)) return AtomType::N7;
    // With no special bonding left, hydrogens and an aromatic neighbour decide: methylamine gives
    // N1, aniline N4, trimethylamine N3.
    switch (h) {
    case 2: return nextToAromatic ? AtomType::N4 : AtomType::N1;
    case 1: return nextToAromatic ? AtomType::N5 : AtomType::N2;
    case 0: return nextToAromatic ? AtomType::N6 : AtomType::N3;
    default: return std::nullopt; // ammonium and worse
    }
}

std::optional<AtomType> oxygen(const Surroundings& s, int h, const std::vector<Bonds>& neighbours) {
    if (s.aromatic(s.atom)) return AtomType::O6;
    // A hydrogen wins over the partner's element, so the OH of a phenol, an acid or water is O1.
    if (h >= 1) return AtomType::O1;
    const std::vector<int> heavy = s.heavyNeighbours();
    // A lone partner of nitrogen or phosphorus is settled before bond orders are read, so P=O and
    // a singly bonded P-O without hydrogen are both O7.
    if (heavy.size() == 1) {
        if (s.z(heavy[0]) == 7) return AtomType::O5;
        if (s.z(heavy[0]) == 15) return AtomType::O7;
    }
    if (s.hasBond(ChemComponent::BondOrder::double_)) {
        if (heavy.empty()) return AtomType::O9;
        const int partner = heavy[0];
        if (s.aromatic(partner)) return AtomType::O11;
        // Looks at what else the partner carries: the oxygen of benzaldehyde finds a ring carbon
        // there and gives O10, that of acetone finds none and gives O9.
        for (const Bond& bond : neighbours[std::size_t(partner)]) {
            const int next = ChemComponent::other(bond, partner);
            if (next != s.atom && s.aromatic(next)) return AtomType::O10;
        }
        return AtomType::O9;
    }
    // Two heavy partners make an ether: anisole gives O4, dimethyl ether O8.
    if (heavy.size() == 2) return s.aromatic(heavy[0]) || s.aromatic(heavy[1]) ? AtomType::O4 : AtomType::O8;
    // What is left includes the singly bonded oxygen of a carboxylate written without its
    // hydrogen.
    return AtomType::O5;
}

std::optional<AtomType> sulphur(const Surroundings& s) {
    // Thiophene stops here; dimethyl sulphoxide written with S=O gives S2, and a thiol or
    // thioether S1.
    if (s.aromatic(s.atom)) return AtomType::S3;
    if (s.component.atoms[std::size_t(s.atom)].charge < 0) return AtomType::S2;
    if (s.hasBond(ChemComponent::BondOrder::double_)) return AtomType::S2;
    return AtomType::S1;
}

} // namespace

double CrippenLogP::contribution(AtomType type) { return contributions[std::size_t(type)]; }

std::optional<std::string> CrippenLogP::Result::absence() const {
    if (value) return std::nullopt;
    if (untyped.empty())
        return isPinnedToReferenceValues ? "this component has no atoms"
                                         : "the atom table is not yet pinned to reference values";
    // Names at most the first four atoms, in component order, to keep the message short.
    const std::vector<std::string> shown(untyped.begin(), untyped.begin() + std::min<std::size_t>(untyped.size(), 4));
    return "atoms this build cannot type: " + text::join(shown, ", ");
}

std::optional<CrippenLogP::AtomType> CrippenLogP::type(int atom, const ChemComponent& component,
                                                       const std::vector<std::vector<ChemComponent::Bond>>& neighbours,
                                                       const std::vector<int>& hydrogens) {
    // neighbours and hydrogens must come from this same component, with an entry for each atom;
    // they are indexed without a range check.
    const Surroundings s{component, neighbours[std::size_t(atom)], atom};
    const int h = hydrogens[std::size_t(atom)];
    switch (s.z(atom)) {
    case 1: return hydrogen(s, neighbours);
    case 6: return s.aromatic(atom) ? aromaticCarbon(s, h) : aliphaticCarbon(s, h);
    case 7: return nitrogen(s, h);
    case 8: return oxygen(s, h, neighbours);
    case 16: return sulphur(s);
    // From here on the element alone decides, whatever the surroundings.
    case 9: return AtomType::F;
    case 17: return AtomType::Cl;
    case 35: return AtomType::Br;
    case 53: return AtomType::I;
    case 15: return AtomType::P;
    default: return std::nullopt;
    }
}

CrippenLogP::Result CrippenLogP::of(const ChemComponent& component) {
    const auto neighbours = component.neighbours();
    // Only hydrogens listed as atoms are counted, so a component given without them is typed as if
    // its atoms bore none.
    const auto hydrogens = component.hydrogenCounts();
    double sum = 0.0;
    Result result;
    for (std::size_t k = 0; k < component.atoms.size(); ++k) {
        // Methane adds C1 once and H1 four times: 0.1441 + 4 * 0.123 = 0.6361. A hydrogen that
        // gets no type, which happens when it has no bond, adds nothing and does not hold the
        // value back.
        if (const auto found = type(int(k), component, neighbours, hydrogens))
            sum += contribution(*found);
        else if (component.atoms[k].elementZ != 1)
            result.untyped.push_back(component.atoms[k].id);
    }
    // An empty component has no logP, not a logP of zero.
    if (result.untyped.empty() && !component.atoms.empty()) {
        // Set only after the loop, so a partial sum is never handed out.
        result.value = sum;
        result.unvalidatedSum = sum;
    }
    return result;
}

} // namespace quib
