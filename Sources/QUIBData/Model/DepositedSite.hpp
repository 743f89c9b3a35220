#pragma once

// A binding site the structure file declares, mapped onto residue rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// A binding site the structure file declares, mapped onto residue rows.
struct DepositedSite {
    std::string id;
    std::optional<std::string> details;
    std::optional<std::string> evidence;
    std::optional<std::int64_t> declaredCount; // residues the file declares
    std::vector<std::int64_t> residues;        // residue rows that were found
    std::int64_t missing = 0;                  // declared residues not matched to a row

    // "REA 200 site" for "BINDING SITE FOR RESIDUE REA A 200"; the details as
    // they stand otherwise; "site " + id without usable details.
    std::string label() const;
    // True for a site the archive's software generated rather than the depositor stated.
    bool isComputed() const;

    friend bool operator==(const DepositedSite&, const DepositedSite&) = default;
};

} // namespace quib
