#pragma once

// The mmCIF structure reader's category readers besides its atom pass.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Structure.hpp"

// The category readers of the mmCIF structure reader besides its atom pass.
// Internal to the structure-data module. None of them fails: missing
// categories give empty results and rows without their key are skipped.
namespace quib::mmcif {

// The rows a category can fill: its row count, but never beyond its longest
// column. Text CIF never has more rows than values; a binary file may claim
// any count, and no loop or allocation should follow such a claim.
inline std::int64_t rowsOf(const CIFCategory& category) {
    std::size_t longest = 0;
    for (const auto& [item, values] : category.columns) longest = std::max(longest, values.size());
    return std::min(category.rowCount, std::int64_t(longest));
}

std::map<std::string, StructureEntity> readEntities(const CIFDataBlock& block);
std::map<std::string, ComponentRef> readComponents(const CIFDataBlock& block);

struct Assemblies {
    std::vector<Assembly> assemblies;
    std::map<std::string, SymmetryOperation> operations;
};
Assemblies readAssemblies(const CIFDataBlock& block);

struct Merged {
    std::vector<Residue> residues;
    // New row of every observed residue, by its old row; none when nothing moved.
    std::optional<std::vector<std::int32_t>> renumbering;
};

// Slots the residues that the sequence scheme lists without coordinates into
// their chains at their sequence positions. The chains are rebuilt in place.
Merged merge(std::vector<Residue> observed, std::vector<Chain>& chains, const CIFCategory* scheme);

} // namespace quib::mmcif
