#pragma once

// The reader of an mmCIF block's header categories into the entry's header facts.

#include "QUIBData/Files/CIFDocument.hpp"
#include "QUIBData/Model/PDBHeader.hpp"

namespace quib {

struct EntryHeader {
    EntryHeader() = delete;
    // Reads the header categories of one mmCIF block. Never fails: what cannot
    // be read is absent or empty.
    static PDBHeader read(const CIFDataBlock& block);
};

} // namespace quib
