#pragma once

// Point mutation: one residue's side chain rebuilt as another standard amino acid's.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Geometry/Vec3.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Point mutation: one residue's side chain replaced by that of another
// standard amino acid, built from the side-chain table onto the kept
// backbone and turned about its χ bonds to avoid the atoms around it.
// Every call returns a new structure; the input is never changed.
struct Mutation {
    Mutation() = delete;

    // Å of van der Waals overlap above which two atoms clash.
    static constexpr float clashOverlap = 0.4f;
    static constexpr std::string_view basis =
        "sidechain built at geometry measured from the 118 committed structures (66,847 residues); the commonest "
        "rotamer in that sample, rotated about its chi bonds to avoid clashes; no energy minimisation, no backbone "
        "change and no repacking of the neighbours, which a real mutant does";

    // Why nothing was changed; the reason is the whole sentence shown.
    class Refusal : public Error {
    public:
        explicit Refusal(std::string reason) : Error(std::move(reason)) {}
        const std::string& reason() const noexcept { return description(); }
        friend bool operator==(const Refusal& a, const Refusal& b) { return a.reason() == b.reason(); }
    };

    struct Clash {
        std::string atom; // the placed atom's name
        std::string with; // "LEU12 CD1": component, author number (-1 for none), atom name
        float distance = 0;
        float overlap = 0; // sum of the two radii less the distance
        friend bool operator==(const Clash&, const Clash&) = default;
    };

    struct Report {
        std::string from;    // the component the residue had
        std::string to;      // the three-letter code it has now
        std::string residue; // "45 of chain A"
        std::vector<float> chis;
        bool rotated = false; // some χ is more than 0.5° from its table value
        std::int64_t tried = 0;
        std::vector<Clash> clashes; // largest overlap first
        std::int64_t atomsRemoved = 0;
        std::int64_t atomsAdded = 0;

        // "LYS45 of chain A → PHE · chi -65°, 90° (the commonest rotamer) · 5 atom(s) out, 7 in"
        std::string summary() const;
        friend bool operator==(const Report&, const Report&) = default;
    };

    struct Mutated {
        Structure structure;
        Report report;
    };

    struct MutatedModels {
        Structure structure;
        std::vector<Report> reports; // one per model, in row order
    };

    // The residue is a row of `residues`; the target a three-letter code or a
    // full name. Single-model structures only. Throws Refusal.
    static Mutated mutate(const Structure& structure, std::int64_t residue, std::string_view to);
    // The same residue (chain, author number and insertion code) in every
    // model that has atoms for it. All or nothing. Throws Refusal.
    static MutatedModels mutateEveryModel(const Structure& structure, std::int64_t residue, std::string_view to);

    // The structure with row `replacing` holding only the `keeping` slots (in
    // that order; slots outside the row are passed over) and then the placed
    // atoms, renamed `named`. Serials run from 1; every residue row keeps its
    // index, and everything else the structure holds is kept as it was.
    static Structure rebuild(const Structure& structure, std::int64_t replacing,
                             const std::vector<std::int64_t>& keeping,
                             const std::vector<std::pair<std::string, Vec3>>& with, std::string_view named);
};

} // namespace quib
