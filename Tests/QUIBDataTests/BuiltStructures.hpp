#pragma once

// A tiny builder for hand-made structures in tests. It appends chains, residues
// and atoms in order and keeps the model's invariants: every column the same
// length, contiguous residue and chain ranges that point back at their owners,
// interned atom names, and the distinct model numbers ascending. Atoms of
// another model belong in residue rows of their own: start a new residue.
//
//   Structure s = StructureBuilder()
//       .entity("1", EntityType::polymer, PolymerKind::polypeptide)
//       .chain("A")
//       .residue("ALA", 1).atom("N", "N", 0, 0, 0).atom("CA", "C", 1.46f, 0, 0)
//       .residue("HOH", 101, "2").hetatm("O", "O", 5, 5, 5)
//       .build();

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib::testing {

// Per-atom extras; the defaults describe an ordinary, fully occupied atom of model 1.
struct AtomExtras {
    char altLoc = 0;
    std::int32_t model = 1;
    bool hetatm = false;
    float occupancy = 1.f;
    float bFactor = 20.f;
};

class StructureBuilder {
public:
    explicit StructureBuilder(std::string id = "TEST") { s_.id = std::move(id); }

    StructureBuilder& entity(std::string id, EntityType type, std::optional<PolymerKind> kind = std::nullopt) {
        s_.entities[id] = StructureEntity{id, type, std::nullopt, std::nullopt, kind};
        return *this;
    }

    // Starts a chain; later residues belong to it. The label id defaults to the author id.
    StructureBuilder& chain(std::string authAsymID, std::string entityID = "1", std::string labelAsymID = "") {
        if (labelAsymID.empty()) labelAsymID = authAsymID;
        const auto start = std::int64_t(residues_.size());
        chains_.push_back(Chain{std::move(authAsymID), std::move(labelAsymID), std::move(entityID), {start, start}});
        return *this;
    }

    // Starts a residue in the current chain (a chain "A" is made if there is none);
    // later atoms belong to it. The entity defaults to the chain's.
    StructureBuilder& residue(std::string compID, std::optional<std::int64_t> authSeqID = std::nullopt,
                              std::optional<std::string> entityID = std::nullopt) {
        if (chains_.empty()) chain("A");
        Chain& c = chains_.back();
        const auto start = atomCount();
        residues_.push_back(Residue{std::move(compID),
                                    authSeqID,
                                    authSeqID,
                                    std::nullopt,
                                    std::int64_t(chains_.size() - 1),
                                    entityID.value_or(c.entityID),
                                    false,
                                    {start, start}});
        c.residues.upper = std::int64_t(residues_.size());
        return *this;
    }

    // Appends an atom to the current residue (an "UNK" residue is made if there is none).
    StructureBuilder& atom(const std::string& name, const std::string& element, float x, float y, float z,
                           AtomExtras extras = {}) {
        if (residues_.empty()) residue("UNK");
        Residue& r = residues_.back();
        x_.push_back(x);
        y_.push_back(y);
        z_.push_back(z);
        occupancy_.push_back(extras.occupancy);
        bFactor_.push_back(extras.bFactor);
        elementZ_.push_back(Element::number(element));
        altLoc_.push_back(std::uint8_t(extras.altLoc));
        nameID_.push_back(intern(name));
        residueIndex_.push_back(std::int32_t(residues_.size() - 1));
        serial_.push_back(std::int32_t(x_.size()));
        modelNumber_.push_back(extras.model);
        isHetatm_.push_back(extras.hetatm ? 1 : 0);
        r.atoms.upper = atomCount();
        r.isObserved = true;
        return *this;
    }

    StructureBuilder& hetatm(const std::string& name, const std::string& element, float x, float y, float z,
                             AtomExtras extras = {}) {
        extras.hetatm = true;
        return atom(name, element, x, y, z, extras);
    }

    std::int64_t atomCount() const { return std::int64_t(x_.size()); }

    Structure build() const {
        Structure s = s_;
        s.atoms.x = x_;
        s.atoms.y = y_;
        s.atoms.z = z_;
        s.atoms.occupancy = occupancy_;
        s.atoms.bFactor = bFactor_;
        s.atoms.elementZ = elementZ_;
        s.atoms.altLoc = altLoc_;
        s.atoms.nameID = nameID_;
        s.atoms.residueIndex = residueIndex_;
        s.atoms.serial = serial_;
        s.atoms.modelNumber = modelNumber_;
        s.atoms.isHetatm = isHetatm_;
        s.residues = residues_;
        s.chains = chains_;
        s.atomNames = names_;
        std::vector<std::int32_t> models = modelNumber_;
        std::sort(models.begin(), models.end());
        models.erase(std::unique(models.begin(), models.end()), models.end());
        s.modelNumbers = models;
        return s;
    }

private:
    std::int32_t intern(const std::string& name) {
        const auto it = std::find(names_.begin(), names_.end(), name);
        if (it != names_.end()) return std::int32_t(it - names_.begin());
        names_.push_back(name);
        return std::int32_t(names_.size() - 1);
    }

    Structure s_;
    std::vector<float> x_, y_, z_, occupancy_, bFactor_;
    std::vector<std::uint8_t> elementZ_, altLoc_, isHetatm_;
    std::vector<std::int32_t> nameID_, residueIndex_, serial_, modelNumber_;
    std::vector<Residue> residues_;
    std::vector<Chain> chains_;
    std::vector<std::string> names_;
};

} // namespace quib::testing
