#pragma once

// The six families recognised at load from sequence, geometry or ions alone, with their provenance texts.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quib {

// The families whose motifs are placed from the structure alone, without a
// database lookup. The names are the motif sources the structure readers
// record; a combined source ("Fv (IMGT) + G domain") is none of them.
struct ComputedFamilies {
    ComputedFamilies() = delete;

    static constexpr std::string_view gDomain = "G domain";
    static constexpr std::string_view fv = "Fv (IMGT)";
    static constexpr std::string_view pore = "K\u207A channel pore";
    static constexpr std::string_view nuclearReceptor = "nuclear receptor";
    static constexpr std::string_view chargeRelay = "charge-relay triad";
    static constexpr std::string_view zincBrace = "cross-brace zinc module";

    static constexpr std::array<std::string_view, 6> all{gDomain, fv, pore, nuclearReceptor, chargeRelay, zincBrace};

    // Exactly one of the six names.
    static bool isComputed(const std::optional<std::string>& family);
    // How the family was found; none for any text but the six names.
    static std::optional<std::string> provenance(std::string_view family);
};

} // namespace quib
