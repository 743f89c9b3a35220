#pragma once

// The interaction profile of a subject against its environment: hydrogen bonds, contacts, bridges and ring kinds.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "QUIBData/Analysis/PlanarRings.hpp"
#include "QUIBData/Model/Bond.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The non-covalent contacts between a subject (in practice a ligand) and its
// environment (the chains and waters around it), as eight kinds. Pure value
// code: nothing is kept between calls, and any thread may call it.
struct Interactions {
    Interactions() = delete;

    // One interaction found. For hydrogen bonds the donor comes first whichever
    // side it is on; for every other kind the subject side comes first.
    struct Contact {
        std::string kind;
        std::vector<std::int64_t> subjectAtoms;
        std::vector<std::int64_t> environmentAtoms;
        float distance = 0; // Å
        std::optional<std::string> detail;
        friend bool operator==(const Contact&, const Contact&) = default;

        // "kind|subject atoms|environment atoms", atoms joined with commas.
        std::string id() const;
    };

    // One kind of the profile: "hydrogen bonds", "hydrophobic", "salt bridges",
    // "metal coordination", "halogen bonds", "water bridges", "π-stacking" or
    // "π-cation". No count (and a note saying why) when a ring kind cannot occur
    // between the two sides; a count of 0 when it was looked for and not found.
    struct Kind {
        std::string name;
        std::optional<std::int64_t> count;
        std::string criteria;
        std::optional<std::string> note;
        std::vector<std::string> residues;
        std::vector<Contact> contacts;
        friend bool operator==(const Kind&, const Kind&) = default;

        const std::string& id() const { return name; }
    };

    static constexpr float hydrophobicMax = 4.0f; // Å, every bound inclusive
    static constexpr float saltBridgeMax = 5.5f;
    static constexpr float metalMax = 2.8f;
    static constexpr float halogenMax = 4.0f;
    static constexpr float stackingMax = 5.5f;
    static constexpr float stackingOffsetMax = 2.0f;
    static constexpr float cationMax = 6.0f;
    static constexpr float cationOffsetMax = 2.0f;

    using NameSet = std::set<std::string, std::less<>>;
    using Groups = std::map<std::string, NameSet, std::less<>>;
    // Residue name to the atom names that carry a positive (negative) charge.
    static const Groups& positive();
    static const Groups& negative();
    static const std::unordered_set<std::uint8_t>& metals();
    // Halogen-bond donors: Cl, Br and I (fluorine is too weak to count).
    static const std::set<std::uint8_t>& halogens();

    // Formal charges of component definitions: component id to atom name to charge.
    using FormalCharges = std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>>;

    // All eight kinds in the order above, each with its count even when zero;
    // empty when the subject selects no atom. Both selections are over the
    // structure's atoms.
    static std::vector<Kind> profile(const Structure& structure, const Selection& subject, const Selection& environment,
                                     const FormalCharges& charges = {});

    // The salt-bridge contacts, closest per residue pair.
    static std::vector<Contact> charged(const Structure& structure, const Selection& subject,
                                        const Selection& environment, const FormalCharges& charges = {});
    // The formal sign (-1, 0 or +1) of an atom. Polymer atoms are charged only
    // in the side-chain groups of `positive` and `negative`; waters never are;
    // another N or O is charged when its component definition gives it a formal
    // charge, or when its bonds make it a carboxylate, phosphate or sulfate
    // oxygen or an amine, amidine or guanidine nitrogen.
    static int charge(const Structure& structure, const BondTable& bonds, std::int64_t atom,
                      const FormalCharges& charges = {});

    // Waters hydrogen-bonded to a non-water atom of each side.
    static Kind waterBridges(const Structure& structure, const Selection& subject, const Selection& environment);

    static Kind piStacking(const Structure& structure, const std::vector<PlanarRing>& subjectRings,
                           const std::vector<PlanarRing>& environmentRings);
    static Kind piCation(const Structure& structure, const std::vector<PlanarRing>& subjectRings,
                         const std::vector<PlanarRing>& environmentRings, const Selection& subject,
                         const Selection& environment);
    // Metal ions, lysine NZ and arginine CZ of the selection, ascending.
    static std::vector<std::int64_t> cations(const Structure& structure, const Selection& atoms);
};

} // namespace quib
