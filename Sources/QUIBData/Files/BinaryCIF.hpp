#pragma once

// The BinaryCIF reader, which decodes to the same document the CIF text reader makes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

class BinaryCIFError : public Error {
public:
    enum class Kind : std::uint8_t { missingColumnData, unknownEncoding, badEncodingParameters, notAMap, noDataBlocks };

    static BinaryCIFError missingColumnData(std::string category, std::string column);
    static BinaryCIFError unknownEncoding(std::string name);
    // The text is an encoding's name or a short statement of the problem.
    static BinaryCIFError badEncodingParameters(std::string text);
    static BinaryCIFError notAMap();
    static BinaryCIFError noDataBlocks();

    Kind kind;
    std::string category, column;
    std::string text; // the encoding name of unknownEncoding, the text of badEncodingParameters

    friend bool operator==(const BinaryCIFError& a, const BinaryCIFError& b) {
        return a.kind == b.kind && a.category == b.category && a.column == b.column && a.text == b.text;
    }

private:
    BinaryCIFError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

// Turns BinaryCIF (column-compressed mmCIF in MessagePack) into the same
// document the CIF text reader makes.
class BinaryCIFReader {
public:
    BinaryCIFReader() = default;

    // Throws MessagePackError or BinaryCIFError; the document has at least one block.
    CIFDocument document(std::span<const std::uint8_t> bytes) const;
    CIFDocument document(std::string_view bytes) const {
        return document(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    // The structure of the first block, with the fallback identifier where
    // the block names none; also throws MMCIFError.
    Structure read(std::string_view bytes, std::string_view id) const;
    // A whole file, with its name less the extension as the identifier;
    // also throws FileError.
    Structure read(const std::filesystem::path& contentsOf) const;
};

} // namespace quib
