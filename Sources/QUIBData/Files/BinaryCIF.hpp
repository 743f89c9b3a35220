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
    enum class Kind : std::uint8_t {
        missingColumnData,
        unknownEncoding,
        badEncodingParameters,
        tooManyAtoms,
        moreValuesThanRows,
        beyondBudget,
        notAMap,
        noDataBlocks
    };

    static BinaryCIFError missingColumnData(std::string category, std::string column);
    static BinaryCIFError unknownEncoding(std::string name);
    // The text is an encoding's name or a short statement of the problem.
    static BinaryCIFError badEncodingParameters(std::string text);
    // atom_site declares more rows than one structure may hold
    // (limits::structureAtoms); the rows in `count`.
    static BinaryCIFError tooManyAtoms(std::int64_t declared);
    // A column, its mask or its strings' offsets hold more values than its
    // category declares rows; `count` and `rows` hold them.
    static BinaryCIFError moreValuesThanRows(std::string category, std::string column, std::int64_t values,
                                             std::int64_t rows);
    // The decoded columns would pass what the declared atoms can need; the
    // atoms in `count`, the budget in bytes in `rows`.
    static BinaryCIFError beyondBudget(std::int64_t atoms, std::uint64_t bytes);
    static BinaryCIFError notAMap();
    static BinaryCIFError noDataBlocks();

    Kind kind;
    std::string category, column;
    std::string text; // the encoding name of unknownEncoding, the text of badEncodingParameters
    std::int64_t count = 0, rows = 0;

    friend bool operator==(const BinaryCIFError& a, const BinaryCIFError& b) {
        return a.kind == b.kind && a.category == b.category && a.column == b.column && a.text == b.text &&
               a.count == b.count && a.rows == b.rows;
    }

private:
    BinaryCIFError(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
};

// Turns BinaryCIF (column-compressed mmCIF in MessagePack) into the same
// document the CIF text reader makes. What it decodes is bounded by what the
// file declares: atom_site's rows (at most limits::structureAtoms), every
// column no longer than its category's rows, and all values together within
// limits::binaryCIFValuesPerAtom for each declared atom and
// limits::binaryCIFValuesBeyondAtoms beside them; beyond any of these it is
// refused before the allocation.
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
