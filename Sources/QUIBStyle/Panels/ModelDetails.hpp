#pragma once

// The margin's model details: the model's origin, polymer chains and other contents.

#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The margin's "Model details": where the model comes from, its polymer
// chains and what else the file holds, as labelled rows and one summary line.
struct ModelDetails {
    ModelDetails() = delete;

    struct Row {
        std::string label; // also the row's identity
        std::string value;
        std::vector<std::string> residues; // statement phrases of modelled residues
        std::optional<std::string> statement;

        const std::string& id() const { return label; }
        bool isLive() const { return !residues.empty() || statement.has_value(); }
        friend bool operator==(const Row&, const Row&) = default;
    };

    static std::vector<Row> provenance(const Structure& of);
    static std::vector<Row> chains(const Structure& of);
    // Ligand, co-factor, crystallisation, water, in that order.
    static std::vector<Row> contents(const Structure& of);
    static std::vector<Row> all(const Structure& of);
    // "4HHB · P 1 21 1 · 4 chains".
    static std::string summary(const Structure& of);
};

} // namespace quib
