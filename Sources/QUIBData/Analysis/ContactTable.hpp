#pragma once

// The rows of the contacts table: each contact of a profile with the ligand side first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// One row per contact, ligand side first, with short residue-and-atom labels and
// a select statement naming the contact's residues. Atom indices outside the
// structure are ignored everywhere; a contact that cannot be labelled gets no row.
struct ContactTable {
    ContactTable() = delete;

    struct Row {
        std::string id; // the contact's identity: kind|subject atoms|environment atoms
        std::string kind;
        std::string subject;     // the ligand side, "LIG 401 A O2"
        std::string environment; // the other side, "GLY 45 A N"
        float distance = 0;      // Å
        std::optional<std::string> detail;
        std::vector<std::int64_t> atoms; // ligand side, then the other side
        std::string statement;           // "" when no residue can be named
        std::vector<std::string> phrases;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Kind by kind in the profile's order, contact by contact.
    static std::vector<Row> rows(const std::vector<Interactions::Kind>& kinds, const Structure& structure);
    // No atom in a polymer or water residue; false for an empty list.
    static bool isLigand(const std::vector<std::int64_t>& atoms, const Structure& structure);
    // "PHE 120 A" for several atoms of a residue, "MG 501 A MG" for one, joined with " + ".
    static std::string label(const std::vector<std::int64_t>& atoms, const Structure& structure);
    // "select residue 401 of chain A and residue 45 of chain A", in the contact's own order.
    static std::string statement(const Interactions::Contact& contact, const Structure& structure);
    static std::vector<std::string> phrases(const Interactions::Contact& contact, const Structure& structure);
};

} // namespace quib
