#pragma once

// The sequence services reached through Aligner: the one-letter table and the frozen-record stamp.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// Sequence services that the rest of the system reaches through Aligner: the
// residue one-letter table and the date stamp of frozen records. The chain
// alignment joins this struct when it is built (declared here, defined in its
// own source file), so every caller keeps spelling these Aligner::…
struct Aligner {
    Aligner() = delete;

    // 42 residue names (standard and common modified amino acids, ribo- and
    // deoxyribonucleotides) to their one-letter codes. Built once, read-only.
    static const std::map<std::string, char, std::less<>>& oneLetterTable();

    // Exact match: upper case, no trimming. None for names outside the table.
    static std::optional<char> oneLetter(std::string_view residueName);

    // The current UTC calendar day as "yyyy-MM-dd".
    static std::string today();
};

} // namespace quib
