#pragma once

// A click on a ligand atom as a select statement, and the contact halos of a ligand's atoms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// A ligand residue is named by author number and chain id ("" for any chain);
// a row without an author number never matches. Names and chain ids unfit for
// a statement give no statement and no phrase.
struct LigandClick {
    LigandClick() = delete;

    struct Target {
        std::string atomName;
        // The atom's own phrase, then one per distinct partner residue.
        std::vector<std::string> phrases;
        std::string statement;
        std::int64_t interactions = 0; // contacts the atom takes part in, either side
        friend bool operator==(const Target&, const Target&) = default;
    };

    // "atoms named O2 of residue 401 of chain A".
    static std::optional<std::string> phrase(std::string_view atomName, std::int64_t residue, std::string_view chain);
    // The first atom of that name in the first matching row that holds one.
    static std::optional<std::int64_t> atomIndex(std::string_view name, std::int64_t residue, std::string_view chain,
                                                 const Structure& structure);
    // What a click on the atom selects: it and every residue it interacts with.
    static std::optional<Target> target(std::string_view atomName, std::int64_t residue, std::string_view chain,
                                        const Structure& structure, const std::vector<Interactions::Contact>& contacts);
};

struct LigandContacts {
    LigandContacts() = delete;

    struct Detail {
        std::string kind;
        std::string residue;     // the partner's label, or "the environment"
        std::string partnerAtom; // "" when there is none
        float distance = 0;      // Å
        std::optional<std::string> note;

        // "hydrophobic to LEU 83 A CD1 · 3.90 Å"
        std::string line() const;
        friend bool operator==(const Detail&, const Detail&) = default;
    };

    // One named ligand atom that takes part in a contact. Halos are told apart by
    // residue row as well as name, so same-named atoms of two copies keep their own.
    struct Halo {
        std::string atomName;
        std::int64_t row = 0;         // the atom's residue row
        std::string label;            // the nearest non-water partner's residue
        std::vector<Detail> contacts; // nearest first

        std::string id() const; // "O2|12"
        float nearest() const;  // infinity with no contacts
        std::string tooltip() const;
        friend bool operator==(const Halo&, const Halo&) = default;
    };

    // The halos of the residue's atoms, nearest first, ties by atom name then row.
    static std::vector<Halo> halos(std::int64_t residue, std::string_view chain,
                                   const std::vector<Interactions::Contact>& contacts, const Structure& structure);
    // "ASP 25 A", the chain id only when the structure has several chains.
    static std::optional<std::string> label(std::int64_t atom, const Structure& structure);
};

} // namespace quib
