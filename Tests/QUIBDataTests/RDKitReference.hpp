#pragma once

// RDKit's rings, ring systems and polar surface area of the dictionary
// components under Tests/fixtures/ccd, as tools/make_rdkit_rings.py wrote
// them: rings and systems as sorted atom ids.

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QUIBCore/Numbers.hpp"

namespace quib::testing {

struct RDKitComponent {
    std::vector<std::vector<std::string>> rings;                   // each sorted
    std::vector<std::pair<int, std::vector<std::string>>> systems; // ring count, sorted atoms
    std::optional<std::pair<double, double>> tpsa;                 // N and O; with S and P
};

inline std::map<std::string, RDKitComponent> readRDKitReference(const std::string& path) {
    std::map<std::string, RDKitComponent> out;
    std::ifstream in(path);
    std::string line;
    RDKitComponent* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "component") {
            fields >> word;
            current = &out[word];
            continue;
        }
        if (!current) continue;
        if (word == "tpsa") {
            std::string first, second;
            fields >> first >> second;
            const auto value = numbers::parseDouble(first), withSP = numbers::parseDouble(second);
            if (value && withSP) current->tpsa = std::pair(*value, *withSP);
            continue;
        }
        int count = 0;
        fields >> count;
        std::vector<std::string> atoms;
        while (fields >> word) atoms.push_back(word);
        if (line.starts_with("ring "))
            current->rings.push_back(std::move(atoms));
        else if (line.starts_with("system "))
            current->systems.emplace_back(count, std::move(atoms));
    }
    return out;
}

} // namespace quib::testing
