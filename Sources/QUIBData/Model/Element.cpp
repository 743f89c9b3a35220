/*
 * Answers questions about chemical elements from fixed tables: symbol to atomic number and back,
 * radius, and membership in two sets of metals. The symbol array serves both directions, with one
 * extra name added to the map from symbols. The maps and sets are built on first use and only read
 * afterwards.
 */
#include "QUIBData/Model/Element.hpp"

#include <algorithm>
#include <array>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// Index is the atomic number; "" marks numbers the table leaves out.
constexpr std::array<std::string_view, 97> symbols{
    "",   "H",  "HE", "LI", "BE", "B",  "C",  "N",  "O",  "F",  "NE", "NA", "MG", "AL", "SI", "P",  "S",
    "CL", "AR", "K",  "CA", "SC", "TI", "V",  "CR", "MN", "FE", "CO", "NI", "CU", "ZN", "GA", "GE", "AS",
    "SE", "BR", "KR", "RB", "SR", "Y",  "ZR", "NB", "MO", "TC", "RU", "RH", "PD", "AG", "CD", "IN", "SN",
    "SB", "TE", "I",  "XE", "CS", "BA", "LA", "CE", "PR", "ND", "",   "SM", "EU", "GD", "TB", "DY", "HO",
    "ER", "TM", "YB", "LU", "HF", "TA", "W",  "RE", "OS", "IR", "PT", "AU", "HG", "TL", "PB", "BI", "PO",
    "",   "",   "",   "RA", "AC", "TH", "PA", "U",  "NP", "PU", "AM", "CM"};

} // namespace

const std::unordered_map<std::string, std::uint8_t>& Element::z() {
    static const auto table = [] {
        std::unordered_map<std::string, std::uint8_t> map;
        for (std::size_t k = 1; k < symbols.size(); ++k)
            if (!symbols[k].empty()) map.emplace(std::string(symbols[k]), std::uint8_t(k));
        // Added to the map alone: number("D") gives 1, while symbol(1) reads the array and gives
        // "H".
        map.emplace("D", 1);
        return map;
    }();
    return table;
}

const std::unordered_map<std::uint8_t, float>& Element::vdwRadius() {
    static const std::unordered_map<std::uint8_t, float> table{
        {1, 1.20f},  {6, 1.70f},  {7, 1.55f},  {8, 1.52f},  {9, 1.47f},  {15, 1.80f}, {16, 1.80f},
        {17, 1.75f}, {34, 1.90f}, {35, 1.85f}, {53, 1.98f}, {11, 2.27f}, {12, 1.73f}, {19, 2.75f},
        {20, 2.31f}, {25, 2.05f}, {26, 2.05f}, {27, 2.00f}, {28, 2.00f}, {29, 2.00f}, {30, 2.10f}};
    return table;
}

float Element::widestRadius() {
    static const float widest = [] {
        float w = 0;
        bool any = false;
        for (const auto& [z, r] : vdwRadius()) {
            w = any ? std::max(w, r) : r;
            any = true;
        }
        return any ? w : 1.7f;
    }();
    return widest;
}

const std::unordered_set<std::uint8_t>& Element::coordinatingMetals() {
    static const std::unordered_set<std::uint8_t> set{11, 12, 19, 20, 25, 26, 27, 28, 29, 30, 42, 47, 48, 55, 56, 80};
    return set;
}

const std::unordered_set<std::uint8_t>& Element::metals() {
    // Starts from a copy of the coordinating set, so adding 3 here leaves isCoordinatingMetal(3)
    // false.
    static const std::unordered_set<std::uint8_t> set = [] {
        std::unordered_set<std::uint8_t> out = coordinatingMetals();
        out.insert(3);
        return out;
    }();
    return set;
}

std::uint8_t Element::number(std::optional<std::string_view> symbol) {
    // No symbol in the table is longer than two letters, so longer text is refused before a key is
    // built.
    if (!symbol || symbol->empty() || symbol->size() > 2) return 0;
    std::string key;
    for (char c : *symbol) key += text::asciiUpper(c);
    const auto& table = z();
    auto it = table.find(key);
    return it == table.end() ? 0 : it->second;
}

std::optional<std::string> Element::symbol(std::uint8_t z) {
    // The size test must come first, as z can reach 255 while the array ends at 96; 61 lies inside
    // it but is blank, so it gives none as well.
    if (z >= symbols.size() || symbols[z].empty()) return std::nullopt;
    return std::string(symbols[z]);
}

bool Element::isCoordinatingMetal(std::uint8_t z) { return coordinatingMetals().contains(z); }

float Element::radius(std::uint8_t z) {
    // Asked once per atom by rendering and picking, so answered from a flat table.
    static const std::array<float, 256> byNumber = [] {
        // One slot for each value of a std::uint8_t, so no index can fall outside. The default
        // goes in first and is then overwritten where a radius is known: 26 becomes 2.05, 5 stays
        // at 1.7.
        std::array<float, 256> radii;
        radii.fill(1.7f);
        for (const auto& [number, r] : vdwRadius()) radii[number] = r;
        return radii;
    }();
    return byNumber[z];
}

} // namespace quib
