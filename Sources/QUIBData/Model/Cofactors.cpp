/*
 * Maps chemical component ids to the cofactor class they belong to. The data is written class by
 * class, and the first call to byCompID() inverts it into a sorted map from id to class name;
 * classCount() and cofactorClass() both work from that map, not from the rows. Each table is a
 * function-local static, so it is built once on first use, even with several threads calling, and
 * is not changed afterwards.
 */
#include "QUIBData/Model/Cofactors.hpp"

#include <set>
#include <utility>
#include <vector>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Each class with its component ids; the names are shown to users exactly as written.
const std::vector<std::pair<const char*, std::vector<const char*>>>& classes() {
    // One row is a class name followed by its ids. Ids must be written in upper case, since
    // cofactorClass() upper-cases the text it looks up and would never match a lower-case entry.
    // An id belongs in one row only, because the inverted map holds a single class per id.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"Adenosylcobalamin", {"B12", "CNC", "COB", "COY"}},
        {"Ascorbic acid", {"ASC"}},
        {"Biopterin", {"4AB", "7AP", "BHS", "BIO", "H2B", "H4B", "HBI", "WSD"}},
        {"Biotin", {"BTI", "BTN", "BYT", "DTB", "Y7Y"}},
        {"Coenzyme A",
         {"01A", "01K", "0ET", "1C4", "1CV", "1CZ", "1HA", "1VU", "1XE", "2CP", "2NE", "3CP", "3H9", "3HC", "4CA",
          "4CO", "8JD", "8Z2", "ACO", "AMX", "BCA", "BCO", "BSJ", "BYC", "CA3", "CA5", "CA6", "CA8", "CAA", "CAJ",
          "CAO", "CIC", "CMC", "CMX", "CO6", "CO8", "COA", "COD", "COF", "COO", "COT", "COW", "COZ", "DCA", "DCC",
          "FAM", "FCX", "FRE", "FYN", "GRA", "HAX", "HMG", "HSC", "HXC", "MCA", "MCD", "MDE", "MLC", "MYA", "NHM",
          "NHQ", "NHW", "NMX", "OXK", "S0N", "SCA", "SCD", "SCO", "SDX", "SOP", "T1G", "TC6", "WCA", "YNC", "ZOZ"}},
        {"Coenzyme B", {"SHT", "TP7", "TPZ", "TXZ", "XP8", "XP9"}},
        {"Coenzyme M", {"COM"}},
        {"Dipyrromethane", {"18W", "29P", "DPM"}},
        {"Factor F430", {"F43", "M43"}},
        {"Flavin adenine dinucleotide",
         {"6FA", "FA8", "FAA", "FAB", "FAD", "FAE", "FAO", "FAS", "FCG", "FDA", "FED", "FSH", "P5F", "RFL", "SFD"}},
        {"Flavin Mononucleotide", {"4LS", "4LU", "FMN", "FNR", "FNS", "IRF", "RBF"}},
        {"Glutathione",
         {"0HG", "0HH", "1JO", "1JP", "1R4", "3GC", "48T", "5AU", "ABY", "AHE", "ATA", "BOB", "BYG", "EPY",
          "ESG", "GBI", "GBP", "GBX", "GDN", "GDS", "GF5", "GGC", "GIP", "GNB", "GPR", "GPS", "GS8", "GSB",
          "GSF", "GSH", "GSM", "GSN", "GSO", "GTB", "GTD", "GTS", "GTX", "GTY", "GVX", "HAG", "IBG", "ICY",
          "JM2", "JM5", "JM7", "L9X", "LEE", "LZ6", "RGE", "TGG", "TS5", "VWW", "ZBF"}},
        {"Heme", {"6HE", "7HE", "CCH", "COH", "DDH", "DHE", "FDE", "FMI", "HAS", "HDD", "HDE", "HEA", "HEB",
                  "HEC", "HEM", "HIF", "ISW", "MH0", "MNH", "MNR", "PP9", "SH0", "SRM", "ZEM", "ZNH"}},
        {"Lipoic acid", {"LPA", "LPB"}},
        {"Menaquinone", {"MQ7"}},
        {"MIO", {"MDO"}},
        {"Molybdopterin", {"2MD", "MCN", "MGD", "MSS", "MTE", "MTQ", "MTV", "PCD", "XAX"}},
        {"Nicotinamide-adenine dinucleotide",
         {"0WD", "1DG", "3AA", "3CD", "6V0", "8ID", "A3D", "AP0", "CND", "DG1", "DN4", "EAD", "ENA", "LNC", "N01",
          "NA0", "NAD", "NAE", "NAI", "NAJ", "NAP", "NAQ", "NAX", "NBD", "NBP", "NDC", "NDE", "NDO", "NDP", "NHD",
          "NPW", "ODP", "P1H", "PAD", "SAD", "SAE", "SND", "TAD", "TAP", "TDT", "TXD", "TXE", "TXP", "ZID"}},
        {"Orthoquinone residues (LTQ, TTQ, CTQ)", {"0AF", "TOQ", "TQQ", "TRQ"}},
        {"Phosphopantetheine", {"PNS"}},
        {"Pyridoxal 5'-phosphate", {"MPL", "NOP", "NPL", "PDP", "PLP", "PLR", "PMP", "PXP", "PZP", "UAH"}},
        {"Pyrroloquinoline Quinone", {"PQQ"}},
        {"S-adenosylmethionine", {"0UM", "0XU", "0Y0", "0Y1", "0Y2", "36A", "37H", "4IK", "62X", "6NR", "76H", "76J",
                                  "76K", "76L", "76M", "EEM", "K15", "SA8", "SAH", "SAM", "SFG", "SMM", "SX0", "TT8"}},
        {"Tetrahydrofolic acid", {"1YJ", "C2F", "FFO", "FON", "FOZ", "THF", "THG", "THH"}},
        {"Thiamine diphosphate",
         {"1TP", "1U0", "2TP", "5GY", "8EF", "8EL", "8EO", "8FL", "8PA", "D7K", "EN0", "HTL", "M6T",
          "N1T", "N3T", "R1T", "S1T", "T5X", "T6F", "TD6", "TD7", "TD8", "TD9", "TDK", "TDL", "TDM",
          "TDP", "TDW", "THD", "THV", "THW", "THY", "TP8", "TPP", "TPU", "TPW", "TZD", "WWF"}},
        {"Topaquinone", {"1TY", "2TY", "AGQ", "G27", "HCC", "P2Q", "P3Q", "TPQ", "TYQ", "TYY"}},
        {"Ubiquinone", {"4YP", "AT5", "UQ1", "UQ2", "UQ5", "UQ6"}},
    };
    return table;
}

} // namespace

const std::map<std::string, std::string>& Cofactors::byCompID() {
    static const std::map<std::string, std::string> table = [] {
        // emplace leaves an existing key alone, so an id standing in two rows would stay with the
        // earlier one. The Biotin row, for instance, turns into five entries, BTI, BTN, BYT, DTB
        // and Y7Y, that all hold "Biotin".
        std::map<std::string, std::string> out;
        for (const auto& [name, ids] : classes())
            for (const char* id : ids) out.emplace(id, name);
        return out;
    }();
    return table;
}

std::int64_t Cofactors::classCount() {
    static const std::int64_t count = [] {
        // Many ids share a name, so the names pass through a set: the four ids of
        // Adenosylcobalamin add one to the count. A row without ids would not be counted, as it
        // leaves no entry in the map.
        std::set<std::string> names;
        for (const auto& [id, name] : byCompID()) names.insert(name);
        return std::int64_t(names.size());
    }();
    return count;
}

std::optional<std::string> Cofactors::cofactorClass(std::string_view compID) {
    const auto& table = byCompID();
    // The whole id has to match: "hem" is looked up as "HEM" and found, while a prefix such as
    // "HE" finds nothing and gives none.
    auto it = table.find(text::uppercased(compID));
    if (it == table.end()) return std::nullopt;
    return it->second;
}

} // namespace quib
