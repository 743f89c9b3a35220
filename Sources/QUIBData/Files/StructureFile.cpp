/*
 * Picks a reader for a structure on disk or in memory and refuses gzip data before any parser sees
 * it. A path is sorted by its lower-cased extension: PDB extensions go to the PDB reader, bcif is
 * decoded to a document first, and the rest is parsed as CIF text. Both CIF routes end in the
 * mmCIF reader, with the file's stem as fallback identifier. A fetched reply skips the extension
 * step and is only tested for gzip before it is read as mmCIF.
 */
#include "QUIBData/Files/StructureFile.hpp"

#include <algorithm>

#include "QUIBCore/Files.hpp"
#include "QUIBData/Files/BinaryCIF.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/PDBReader.hpp"

namespace quib {

StructureFileError StructureFileError::compressed(std::string fileName) {
    std::string message =
        "the file " + fileName + " is gzip-compressed: decompress it, then open the uncompressed file";
    return StructureFileError(Kind::compressed, std::move(message), std::move(fileName));
}

StructureFileError StructureFileError::compressedReply(std::string accession) {
    std::string message = "the reply for " + accession + " is gzip-compressed, so it was not read as mmCIF";
    return StructureFileError(Kind::compressedReply, std::move(message), std::move(accession));
}

namespace {

// The size test comes first so that empty or one-byte input is answered with false and never
// indexed. Both sides of each comparison are plain char, so the 0x8b byte matches whether char is
// signed or not.
bool isGzip(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }

void refuseCompressed(const std::filesystem::path& path, std::string_view head) {
    if (isGzip(head)) throw StructureFileError::compressed(path.filename().string());
}

} // namespace

const std::vector<std::string>& StructureFile::readableExtensions() {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> list{"cif", "mmcif", "bcif"};
        const auto& pdb = PDBReader::readableExtensions();
        list.insert(list.end(), pdb.begin(), pdb.end());
        return list;
    }();
    return extensions;
}

Structure StructureFile::readReply(std::string_view bytes, std::string_view accession) {
    if (isGzip(bytes)) throw StructureFileError::compressedReply(std::string(accession));
    return MMCIFReader::read(bytes, accession);
}

Structure StructureFile::read(const std::filesystem::path& contentsOf) {
    const std::string extension = files::lowerExtension(contentsOf);
    // Only the last extension is dropped: model.v2.cif gives model.v2.
    const std::string fallbackID = contentsOf.stem().string();
    const auto& pdb = PDBReader::readableExtensions();

    if (std::find(pdb.begin(), pdb.end(), extension) != pdb.end()) {
        // The PDB reader opens the file itself and words a missing or unreadable
        // one its own way; a glance at its first bytes is enough here.
        std::string head;
        try {
            head = files::readStart(contentsOf, 2);
        } catch (const NotRegularFile&) {
            // Rethrown so that the handler below cannot swallow it; after other file errors head
            // stays empty, passes the gzip test, and the PDB reader meets the problem itself.
            throw;
        } catch (const FileError&) {}
        refuseCompressed(contentsOf, head);
        return PDBReader::read(contentsOf);
    }

    // The first bytes first, so a large compressed file is refused unread.
    const bool binary = extension == "bcif";
    // Unlike in the PDB branch, a file error here goes straight to the caller.
    refuseCompressed(contentsOf, files::readStart(contentsOf, 2));
    const std::string bytes = files::readWhole(contentsOf, binary ? limits::binaryCIF : limits::structureText);
    if (binary) return MMCIFReader::read(BinaryCIFReader().document(bytes), fallbackID);
    return MMCIFReader::read(CIFDocument::parse(bytes), fallbackID);
}

} // namespace quib
