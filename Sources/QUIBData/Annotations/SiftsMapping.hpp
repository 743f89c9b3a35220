#pragma once

// The SIFTS mapping of one archive entry's chains onto UniProt sequences.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// One stretch of one chain matching one stretch of a UniProt sequence, residue
// for residue; every range includes both ends.
struct SiftsSegment {
    std::string authorChainID;
    std::string labelChainID;
    std::int64_t entityID = 0;
    std::string uniprot;
    std::string uniprotName;
    std::optional<std::int64_t> authorStart;
    std::optional<std::int64_t> authorEnd;
    std::int64_t labelStart = 0;
    std::int64_t labelEnd = 0;
    std::int64_t uniprotStart = 0;
    std::int64_t uniprotEnd = 0;
    double identity = 1;
    double coverage = 1;

    std::int64_t length() const { return labelEnd - labelStart + 1; }
    friend bool operator==(const SiftsSegment&, const SiftsSegment&) = default;
};

// The SIFTS mapping of one archive entry. The reader that fills it from the
// service's reply arrives with the annotation fetches.
struct SiftsMapping {
    std::string pdbID;
    std::vector<SiftsSegment> segments;
    std::string sourceVersion;
    std::string accessed;
    friend bool operator==(const SiftsMapping&, const SiftsMapping&) = default;
};

} // namespace quib
