#pragma once

// Which hetero component of a structure is its ligand: every candidate, scored and ranked best first.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Ranks the residues that belong to no polymer and are not water by size and
// by how many polymer residues they touch; crystallisation additives and metal
// ions are marked down but kept. Copies of one component fold into one entry,
// the best placed copy standing for all. An empty list means no ligand.
struct LigandChoice {
    LigandChoice() = delete;

    // Upper-case codes of additives, buffers, detergents, lipids, salts and unknowns.
    static const std::set<std::string, std::less<>>& commonAdditives();
    // Upper-case codes of metal and metalloid ions that may be structural.
    static const std::set<std::string, std::less<>>& possiblyStructural();
    // The contact radius of the ranking, and the cell size of its grid (Å).
    static constexpr float contactDistance = 4.5f;

    struct Candidate {
        std::string code; // upper-cased
        std::optional<std::string> name;
        std::string chain;
        // The author number; the label number when there is none (then
        // `authorNumbered` is false), else 0.
        std::int64_t number = 0;
        std::vector<std::int64_t> atoms;
        std::int64_t heavyAtoms = 0;
        std::int64_t contacts = 0;
        std::string reason;
        std::int64_t copies = 1;
        double score = 0;
        bool authorNumbered = true;

        std::string id() const;    // "ATP|A|401"
        std::string label() const; // "ATP 401 A", "ATP 401" without a chain
        // "select residue 401 of chain A". Statements name residues by author
        // number, so a residue without one, or a chain id unfit for a
        // statement, has none.
        std::optional<std::string> statement() const;
        std::optional<std::string> phrase() const;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    static std::vector<Candidate> rank(const Structure& structure);
    // The number of distinct residues of the gridded polymer atoms within the
    // contact distance of any of the atoms.
    static std::int64_t contacts(const std::vector<std::int64_t>& atoms, const NeighbourGrid& polymer,
                                 const Structure& structure);
};

} // namespace quib
