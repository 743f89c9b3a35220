#pragma once

// The mmCIF structure reader: one data block to a structure, and its errors.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

class MMCIFError : public Error {
public:
    enum class Kind : std::uint8_t {
        noAtomSite,
        atomSiteMissingCoordinates,
        modelNumberOutOfRange,
        tooLarge,
        noFiniteCoordinates
    };

    static MMCIFError noAtomSite();
    static MMCIFError atomSiteMissingCoordinates();
    // The structure model keeps model numbers as 32-bit integers; clamping would
    // fold distinct models together, so such a file is refused instead.
    static MMCIFError modelNumberOutOfRange(std::int64_t modelNumber);
    // More residue rows or atom names than 32-bit indices can reach.
    static MMCIFError tooLarge();
    // Every atom's coordinates are NaN or infinite, so there is nothing to
    // place; the atom count is kept in `modelNumber`'s stead as `atoms`.
    static MMCIFError noFiniteCoordinates(std::int64_t atoms);

    Kind kind;
    std::int64_t modelNumber = 0; // for modelNumberOutOfRange; the atoms of noFiniteCoordinates

    friend bool operator==(const MMCIFError& a, const MMCIFError& b) {
        return a.kind == b.kind && a.modelNumber == b.modelNumber;
    }

private:
    MMCIFError(Kind kind, std::string message, std::int64_t modelNumber = 0)
        : Error(std::move(message)), kind(kind), modelNumber(modelNumber) {}
};

// Builds a Structure from one mmCIF data block: every model and alternate
// location as its own atom slot, chains split by model and label chain,
// residues by their full key, with entities, components, assemblies, the
// residues only the sequence knows, cell, space group, header and sites.
// Atoms whose coordinates are not finite are left out and counted in the
// structure's atomsLeftOut; a file with no other atoms is refused.
struct MMCIFReader {
    // The document's first block; the others are ignored.
    static Structure read(const CIFDocument& document, std::string_view fallbackID);
    // mmCIF text held in memory (bytes or UTF-8 text alike).
    static Structure read(std::string_view bytes, std::string_view id);
    // A whole file; its name less the extension is the fallback identifier.
    static Structure read(const std::filesystem::path& contentsOf);

    // The building step shared by every CIF-shaped source (text, BinaryCIF,
    // the one-residue text of the SMILES path). Throws MMCIFError.
    static Structure build(const CIFDataBlock& block, std::string_view fallbackID);
};

} // namespace quib

template <>
struct std::hash<quib::MMCIFError> {
    size_t operator()(const quib::MMCIFError& e) const noexcept {
        return std::hash<std::int64_t>()(e.modelNumber) ^ (size_t(e.kind) << 1);
    }
};
