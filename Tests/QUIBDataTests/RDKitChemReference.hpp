#pragma once

// RDKit's element counts, molecular weights and Crippen logP of the dictionary
// components under Tests/fixtures/ccd and of a few small molecules, as
// tools/make_rdkit_chem.py wrote them; element symbols upper-cased.

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib::testing {

struct RDKitChem {
    std::map<std::string, int> elements;
    double weight = 0;
    double logP = 0;
};

// Keyed by component code or molecule name.
inline std::map<std::string, RDKitChem> readRDKitChem(const std::string& path) {
    std::map<std::string, RDKitChem> out;
    std::ifstream in(path);
    std::string line;
    RDKitChem* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, value;
        fields >> word;
        if (word == "molecule") {
            current = &out[line.substr(word.size() + 1)];
        } else if (current && word == "elements") {
            int count = 0;
            while (fields >> value >> count) current->elements[text::uppercased(value)] = count;
        } else if (current && (word == "weight" || word == "logp")) {
            fields >> value;
            (word == "weight" ? current->weight : current->logP) = numbers::parseDouble(value).value_or(0);
        }
    }
    return out;
}

} // namespace quib::testing
