#pragma once

// The structure part of a session: the structure shown, its name, its copy as adopted, its revision and the model shown.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Analysis/Mutation.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {

// The window's memo of the margin's lists, each valid for one structure revision.
class InteractionCache {
public:
    std::int64_t revision = -1;
    std::vector<Interactions::Kind> kinds;
    std::vector<RamachandranPlot::Placed> rama;
    std::int64_t ramaRevision = -1;
    std::vector<LigandChoice::Candidate> ligands;
    std::int64_t ligandRevision = -1;
};

// What a session shows of the structure adopted last. The canvas, the
// margin, the export and the batch run read it; it changes only through
// adoption, the motifs and domains put on it in place, the mutation step and
// a reset, and its revision moves on with each change the window must draw.
class ShellStructure {
public:
    const std::optional<std::string>& name() const noexcept { return name_; }
    const std::optional<Structure>& structure() const noexcept { return structure_; }
    // The same, as a pointer: none when no structure is shown.
    const Structure* get() const noexcept { return structure_ ? &*structure_ : nullptr; }
    // The structure as adopted, before the script's mutations: the mutation step starts from it each time.
    const std::optional<Structure>& pristine() const noexcept { return pristine_; }
    // Raised by every change the window draws: an adoption, a change in
    // place, the refresh after the mutation step, a fetched map landing.
    // Rewound to 0 by a reset, so what must know a late answer reads the
    // adoption generation instead.
    std::int64_t revision() const noexcept { return revision_; }
    // Whether the structure shown is the pristine one with the script's mutations applied.
    bool mutationsApplied() const noexcept { return mutationsApplied_; }
    // The model shown, numbered from 1.
    std::int64_t model() const noexcept { return model_; }
    // The margin's memo, filled by the margin as it reads the session, const or not.
    InteractionCache& interactionCache() const noexcept { return interactionCache_; }
    // The report of the last mutation the mutation step made, until the road takes it for the overlay line.
    const std::optional<Mutation::Report>& lastMutation() const noexcept { return lastMutation_; }

    // Adoption: the structure is shown under its name and kept as the pristine copy.
    void adopt(const Structure& adopted, const std::string& name);
    // A structure read already shown under a name, or none, without
    // adoption: no pristine copy is made and the revision stays, as a test or
    // a benchmark sets a session up for a figure.
    void place(std::optional<Structure> structure, std::optional<std::string> name) {
        structure_ = std::move(structure);
        name_ = std::move(name);
    }
    // The motifs, domains or subdomains the lookups put on the structure shown.
    void change(Structure updated) {
        structure_ = std::move(updated);
        revision_ += 1;
    }
    // The refresh after the structure changed in place, or the window draws again for a fetched map.
    void refreshed() noexcept { revision_ += 1; }
    // The mutation step: the pristine copy with the mutations applied, or
    // the pristine copy itself when none applied. The refresh that follows
    // moves the revision on.
    void mutate(std::optional<Structure> mutated);
    void noteMutation(Mutation::Report report) { lastMutation_ = std::move(report); }
    // The report once, for the overlay line.
    std::optional<Mutation::Report> takeMutation() { return std::exchange(lastMutation_, std::nullopt); }
    // An adoption's own mutations say nothing to the overlay line.
    void forgetMutation() noexcept { lastMutation_.reset(); }
    void chooseModel(std::int64_t model) noexcept { model_ = model; }
    // A ligand's definition arrived: its formal charges change the salt bridges, so the profile is made again.
    void forgetInteractions() noexcept { interactionCache_.revision = -1; }
    void reset() { *this = ShellStructure{}; }

private:
    std::optional<std::string> name_;
    std::optional<Structure> structure_;
    std::optional<Structure> pristine_;
    std::int64_t revision_ = 0;
    bool mutationsApplied_ = false;
    std::int64_t model_ = 1;
    mutable InteractionCache interactionCache_;
    std::optional<Mutation::Report> lastMutation_;
};

} // namespace quib
