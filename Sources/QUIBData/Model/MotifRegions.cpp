/*
 * Groups labelled rows by label, cuts each group into unbroken runs and files each run by its
 * length as a region or as sites. One label can therefore supply both, while a row lands in just
 * one table because the input map holds one label per row. Adopting runs the split first and
 * leaves the structure untouched when no row survives it.
 */
#include "QUIBData/Model/MotifRegions.hpp"

#include <algorithm>

namespace quib {

MotifRegions::Split MotifRegions::split(const MotifMap& labels, const Structure& in) {
    std::map<std::string, std::vector<std::int64_t>> byLabel;
    for (const auto& [row, label] : labels)
        if (row >= 0 && row < in.residueCount()) byLabel[label].push_back(row);

    Split out;
    for (auto& [label, rows] : byLabel) {
        std::sort(rows.begin(), rows.end());
        std::size_t start = 0;
        while (start < rows.size()) {
            std::size_t end = start + 1;
            // Rows 4, 5, 6 and 9 under one label in one chain give a region run 4 to 6 and a lone
            // site at 9.
            while (end < rows.size() && rows[end] == rows[end - 1] + 1 &&
                   in.residues[std::size_t(rows[end])].chainIndex == in.residues[std::size_t(rows[end - 1])].chainIndex)
                ++end;
            const bool isRegion = std::int64_t(end - start) >= shortestRun;
            MotifMap& into = isRegion ? out.regions : out.sites;
            for (std::size_t k = start; k < end; ++k) into[rows[k]] = label;
            if (isRegion)
                out.runs.push_back(
                    Run{label, {rows[start], rows[end - 1]}, in.residues[std::size_t(rows[start])].chainIndex});
            start = end;
        }
    }
    // Longest run first; ties go to the lower first row, then to the name.
    std::sort(out.runs.begin(), out.runs.end(), [](const Run& a, const Run& b) {
        if (a.length() != b.length()) return a.length() > b.length();
        if (a.residues.lower != b.residues.lower) return a.residues.lower < b.residues.lower;
        return a.name < b.name;
    });
    return out;
}

void MotifRegions::adopt(Structure& into, std::string source, const MotifMap& labels) {
    Split parts = split(labels, into);
    if (parts.isEmpty()) return;
    into.motifSource = std::move(source);
    if (!parts.regions.empty()) into.motifs = std::move(parts.regions);
    if (!parts.sites.empty()) into.sites = std::move(parts.sites);
}

} // namespace quib
