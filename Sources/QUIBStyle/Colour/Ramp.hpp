#pragma once

// Colour ramps interpolated in OKLCh that explain themselves as legends, and the fixed ramps.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/Legend.hpp"

namespace quib {

struct RampKindCases {
    enum Value : std::uint8_t { sequential, diverging, categorical, banded };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"sequential", "diverging", "categorical", "banded"});
};

class RampKind : public RawValueEnum<RampKind, RampKindCases> {
public:
    using RawValueEnum::RawValueEnum;
};

struct RampStop {
    float t;
    Colour colour;

    friend bool operator==(const RampStop&, const RampStop&) = default;
};

// Covers lower <= v < upper.
struct RampBand {
    float lower;
    float upper;
    Colour colour;
    std::string label;

    friend bool operator==(const RampBand&, const RampBand&) = default;
};

// A map from a number to a colour, interpolated in OKLCh (lightness and
// chroma linearly, hue along the shorter arc), that can explain itself as a
// legend. Stop position 0 is the domain's min and 1 its max.
struct Ramp {
    struct Domain {
        float min;
        float max;

        friend bool operator==(const Domain&, const Domain&) = default;
    };

    std::string name;
    RampKind kind = RampKind::sequential;
    std::vector<RampStop> stops;
    std::vector<RampBand> bands;
    std::optional<Domain> domain;
    std::optional<float> centre;
    std::optional<std::string> units;
    std::optional<std::string> convention;

    // Values outside the domain take the end colours; NaN takes the last stop
    // (or, banded, the first band).
    Colour colour(float value) const;
    Ramp withDomain(float min, float max) const;
    // Tidy ticks over the domain (fewer than three asked gives two); a label
    // that repeats is dropped, and one that rounds to zero never reads "-0".
    Legend legend(int ticks) const;
    // "range 0–100 Å²", or "categorical, no range" without a domain.
    std::string frozenRange() const;
    // Whether lightness sampled across the domain never falls, or never
    // rises, by more than 0.001 between neighbours; only sequential ramps
    // with a domain can fail.
    bool isLightnessMonotonic(int samples) const;

    friend bool operator==(const Ramp&, const Ramp&) = default;
};

// The program's fixed ramps, each built once on first use.
struct Ramps {
    Ramps() = delete;

    static const Ramp& pLDDT();
    static const Ramp& PAE();
    static const Ramp& bFactor();
    static const Ramp& conservation();
    // Symmetric about 0 over -|limit|...|limit|; a limit of 0 counts as 1.
    static Ramp charge(float limit);
    static const Ramp& rmsf();
    static const Ramp& occupancy();
    static const Ramp& categorical();
    static const Ramp& rainbow();

    // In catalogue order, the charge ramp at limit 1.
    static const std::vector<Ramp>& all();
    // The ramp of the colour-by scheme a word names, compared lower-cased and
    // untrimmed; each scheme says its own.
    static std::optional<Ramp> defaultFor(std::string_view word);
};

} // namespace quib
