#pragma once

// The one way in for a density file: CCP4/MRC maps as read, MTZ coefficients summed into a map.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

// The one way in for a density file the user opens: CCP4/MRC maps are read as
// they are; an MTZ file's conventional pair of the wanted kind is summed into
// a map of its cell, with a grid of `grid` samples along a and the same
// spacing, at least 4 samples, along b and c. Keeps nothing between calls.
struct MapFile {
    MapFile() = delete;

    struct Opened {
        VolumeMap map;
        std::string note; // one line saying what was made
    };

    // "ccp4", "map", "mrc", "mtz".
    static const std::vector<std::string>& readableExtensions();
    // Whether the extension, in any letter case, is one of them.
    static bool canRead(const std::filesystem::path& url);

    // An "mtz" extension, in any case, takes the MTZ road and anything else the
    // CCP4/MRC reader. Throws the failing step's own error unchanged: file
    // errors, MapReadError; MTZError (a cell no grid can be laid in is "no
    // usable CELL record") and StructureFactors::Failure.
    static Opened read(const std::filesystem::path& contentsOf, MapKind kind, std::int64_t grid, float sharpenB);
};

} // namespace quib
