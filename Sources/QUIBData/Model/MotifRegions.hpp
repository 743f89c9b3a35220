#pragma once

// Residue labels split into contiguous regions and short sites.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Residue index to motif (or site, region, segment) label.
using MotifMap = std::map<std::int64_t, std::string>;

// Splits residue labels into contiguous regions and short sites.
struct MotifRegions {
    MotifRegions() = delete;

    static constexpr std::int64_t shortestRun = 3;

    struct ClosedRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0; // included
        friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
    };

    struct Run {
        std::string name;
        ClosedRange residues;
        std::int64_t chainIndex = 0;

        std::int64_t length() const { return residues.upper - residues.lower + 1; }
        friend bool operator==(const Run&, const Run&) = default;
    };

    struct Split {
        MotifMap regions; // residues in runs of at least shortestRun
        MotifMap sites;   // residues in shorter runs
        std::vector<Run> runs;

        bool isEmpty() const { return regions.empty() && sites.empty(); }
        friend bool operator==(const Split&, const Split&) = default;
    };

    // Runs are consecutive rows of one chain; rows outside the structure are dropped.
    static Split split(const MotifMap& labels, const Structure& in);
    // Stores the split as the structure's motif and site tables (each only when
    // not empty) and the source as its motif source when either was stored.
    static void adopt(Structure& into, std::string source, const MotifMap& labels);
};

} // namespace quib
