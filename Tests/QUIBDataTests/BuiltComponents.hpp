#pragma once

// A tiny builder for hand-made component definitions in tests: atoms by id
// and element, bonds by atom ids, in the order given.
//
//   ChemComponent ethanol = ComponentBuilder("EOH")
//       .atom("C1", "C").atom("C2", "C").atom("O", "O")
//       .bond("C1", "C2").bond("C2", "O").hydrogens("O", 1)
//       .build();

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib::testing {

class ComponentBuilder {
public:
    explicit ComponentBuilder(std::string id = "TST") { c_.id = std::move(id); }

    ComponentBuilder& atom(const std::string& id, const std::string& element, int charge = 0, bool aromatic = false) {
        ids_[id] = int(c_.atoms.size());
        c_.atoms.push_back({id, Element::number(element), element, charge, aromatic, std::nullopt});
        return *this;
    }

    ComponentBuilder& bond(const std::string& a, const std::string& b,
                           ChemComponent::BondOrder order = ChemComponent::BondOrder::single, bool aromatic = false) {
        c_.bonds.push_back({at(a), at(b), order, aromatic});
        return *this;
    }

    // Atoms prefix1 ... prefixN of one element, each bonded to the next and,
    // when closed, the last to the first.
    ComponentBuilder& chain(const std::string& prefix, const std::string& element, int count, bool closed) {
        for (int k = 1; k <= count; ++k) atom(prefix + std::to_string(k), element);
        for (int k = 1; k < count; ++k) bond(prefix + std::to_string(k), prefix + std::to_string(k + 1));
        if (closed && count > 2) bond(prefix + std::to_string(count), prefix + "1");
        return *this;
    }

    // n hydrogens bonded to the atom, named H<atom><k>.
    ComponentBuilder& hydrogens(const std::string& on, int n) {
        for (int k = 1; k <= n; ++k) {
            const std::string id = "H" + on + std::to_string(k);
            atom(id, "H");
            bond(on, id);
        }
        return *this;
    }

    ChemComponent build() const { return c_; }

private:
    int at(const std::string& id) const {
        const auto found = ids_.find(id);
        if (found == ids_.end()) throw std::invalid_argument("no atom " + id);
        return found->second;
    }

    ChemComponent c_;
    std::map<std::string, int> ids_;
};

// Ethanol with its hydrogens: C1 (three), C2 (two) and O (one).
inline ChemComponent ethanol() {
    return ComponentBuilder("EOH")
        .atom("C1", "C")
        .atom("C2", "C")
        .atom("O", "O")
        .bond("C1", "C2")
        .bond("C2", "O")
        .hydrogens("C1", 3)
        .hydrogens("C2", 2)
        .hydrogens("O", 1)
        .build();
}

} // namespace quib::testing
