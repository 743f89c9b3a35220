#pragma once

// The one way in for a structure file on disk, its reader chosen by the extension.

#include <filesystem>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

class StructureFileError : public Error {
public:
    enum class Kind : std::uint8_t { compressed, compressedReply };

    // A gzip file would otherwise reach a reader as bytes that merely fail to
    // parse; saying what it is tells the user what to do.
    static StructureFileError compressed(std::string fileName);
    // The same of a fetched reply; fileName holds the accession asked for.
    static StructureFileError compressedReply(std::string accession);

    Kind kind;
    std::string fileName;

    friend bool operator==(const StructureFileError& a, const StructureFileError& b) {
        return a.kind == b.kind && a.fileName == b.fileName;
    }

private:
    StructureFileError(Kind kind, std::string message, std::string fileName)
        : Error(std::move(message)), kind(kind), fileName(std::move(fileName)) {}
};

// The one way in for a structure file on disk: the reader is chosen by the
// file's extension, in any letter case. Anything not BinaryCIF or PDB is read
// as mmCIF text, whether or not its extension is listed.
struct StructureFile {
    StructureFile() = delete;

    // "cif", "mmcif", "bcif", then the PDB reader's own: lower case, no dot.
    static const std::vector<std::string>& readableExtensions();

    // Throws the failing step's own error (file, CIF, BinaryCIF, mmCIF, PDB),
    // or StructureFileError for a gzip-compressed file.
    static Structure read(const std::filesystem::path& contentsOf);
    // A fetched mmCIF reply. Throws the mmCIF reader's error, or
    // StructureFileError for a gzip-compressed body.
    static Structure readReply(std::string_view bytes, std::string_view accession);
};

} // namespace quib
