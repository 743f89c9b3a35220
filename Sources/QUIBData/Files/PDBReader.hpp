#pragma once

// The reader of the legacy fixed-column PDB format.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Reads the legacy fixed-column PDB format: atom and model records plus the
// entry identifier, title and experimental method. Chains, residues, the one
// entity and the component list are built from the atom records themselves.
// Atoms whose coordinates are not finite are left out and counted in the
// structure's atomsLeftOut; a file with no other atoms is refused.
struct PDBReader {
    PDBReader() = delete;

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { noAtoms, notText, noFiniteCoordinates };

        static Failure noAtoms();
        static Failure notText();
        // No atom record's coordinates read as finite numbers (NaN, infinite,
        // blank or not numbers); `atoms` counts the records.
        static Failure noFiniteCoordinates(std::int64_t atoms);

        Kind kind;
        std::int64_t atoms = 0; // noFiniteCoordinates

        friend bool operator==(const Failure& a, const Failure& b) { return a.kind == b.kind && a.atoms == b.atoms; }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
    };

    // "pdb", "ent": lower case, without the dot.
    static const std::vector<std::string>& readableExtensions();

    // A whole file; its name less the last extension, upper-cased, is the
    // fallback identifier (1abc.pdb gives 1ABC). Throws Failure, or NotRegularFile
    // for a device, FIFO or socket at the name.
    static Structure read(const std::filesystem::path& contentsOf);
    // UTF-8 text in memory. Throws Failure::noAtoms, or std::length_error for
    // more atoms than the 32-bit columns can index.
    static Structure read(std::string_view text, std::string_view id);

    // File bytes as UTF-8 text: kept as they are when they are UTF-8,
    // otherwise read as ISO Latin-1, which every byte sequence is.
    static std::string decodedText(std::string_view bytes);

    // The element of an atom from its element columns, else guessed from its
    // name alone (trimmed, with no column alignment to go by): a leading
    // letter pair that is an element wins unless it reads as carbon, nitrogen,
    // oxygen, sulfur or phosphorus with a remoteness letter. 0 when none.
    static std::uint8_t element(std::string_view elementColumns, std::string_view name);

    // The element of an atom line: the element columns when they name one,
    // otherwise from where the name sits in columns 13-16 (given untrimmed)
    // and the residue it belongs to.
    static std::uint8_t atomElement(std::string_view elementColumns, std::string_view nameColumns,
                                    std::string_view residueName);
};

} // namespace quib

template <>
struct std::hash<quib::PDBReader::Failure> {
    size_t operator()(const quib::PDBReader::Failure& f) const noexcept { return std::hash<int>()(int(f.kind)); }
};
