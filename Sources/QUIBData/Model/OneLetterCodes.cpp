/*
 * Looks residue names up in one fixed table and passes the date stamp on from the dates helper.
 * The table is a function-local static, so the first call builds it, concurrent first calls are
 * synchronised by the language, and the returned reference stays valid.
 */
#include "QUIBData/Model/OneLetterCodes.hpp"

#include "QUIBCore/Dates.hpp"

namespace quib {

const std::map<std::string, char, std::less<>>& Aligner::oneLetterTable() {
    // Letters repeat across kinds: ALA, A and DA all give 'A', so a code cannot be turned back
    // into a name.
    static const std::map<std::string, char, std::less<>> table{
        {"ALA", 'A'},
        {"ARG", 'R'},
        {"ASN", 'N'},
        {"ASP", 'D'},
        {"CYS", 'C'},
        {"GLN", 'Q'},
        {"GLU", 'E'},
        {"GLY", 'G'},
        {"HIS", 'H'},
        {"ILE", 'I'},
        {"LEU", 'L'},
        {"LYS", 'K'},
        {"MET", 'M'},
        {"PHE", 'F'},
        {"PRO", 'P'},
        {"SER", 'S'},
        {"THR", 'T'},
        {"TRP", 'W'},
        {"TYR", 'Y'},
        {"VAL", 'V'},
        // Modified amino acids read as their parent residue.
        {"MSE", 'M'},
        {"SEC", 'U'},
        {"PYL", 'O'},
        {"HYP", 'P'},
        {"CSO", 'C'},
        {"CME", 'C'},
        {"PTR", 'Y'},
        {"SEP", 'S'},
        {"TPO", 'T'},
        {"KCX", 'K'},
        {"MLY", 'K'},
        {"M3L", 'K'},
        {"ALY", 'K'},
        {"A", 'A'},
        {"C", 'C'},
        {"G", 'G'},
        {"U", 'U'},
        {"DA", 'A'},
        {"DC", 'C'},
        {"DG", 'G'},
        {"DT", 'T'},
        {"DU", 'U'},
    };
    return table;
}

std::optional<char> Aligner::oneLetter(std::string_view residueName) {
    const auto& table = oneLetterTable();
    // The std::less<> comparator lets find take the string_view without building a std::string.
    auto it = table.find(residueName);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string Aligner::today() { return dates::today(); }

} // namespace quib
