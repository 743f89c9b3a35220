#pragma once

// The records of the domain services: Pfam domains, KLIFS structures and GPCRdb residues.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Model/Annotations.hpp"

namespace quib {

// Records of the domain services, as their readers will give them.

// A closed range of UniProt positions.
struct PositionRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    friend bool operator==(const PositionRange&, const PositionRange&) = default;
};

struct PfamDomain {
    std::string accession;
    std::string name;
    std::string type = "domain";
    std::optional<std::string> integrated;
    std::vector<PositionRange> fragments;
    friend bool operator==(const PfamDomain&, const PfamDomain&) = default;
};

struct KlifsStructure {
    std::int64_t structureID = 0;
    std::string kinase = "kinase";
    std::string chain = "A";
    std::optional<std::string> dfg;
    std::optional<std::string> alphaCHelix;
    std::optional<std::string> ligand;

    // "EGFR · DFG-in · αC-out".
    std::string summary() const;
    friend bool operator==(const KlifsStructure&, const KlifsStructure&) = default;
};

struct GPCRdbResidue {
    std::int64_t sequenceNumber = 0;
    std::string segment;
    std::optional<std::string> genericNumber;
    friend bool operator==(const GPCRdbResidue&, const GPCRdbResidue&) = default;
};

struct GPCRdb {
    GPCRdb() = delete;
    struct Segment {
        std::string name;
        std::vector<std::int64_t> positions;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    // Segments in order of first appearance, each with its positions in input order.
    static std::vector<Segment> segments(const std::vector<GPCRdbResidue>& residues);
};

} // namespace quib
