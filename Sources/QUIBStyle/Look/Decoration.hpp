#pragma once

// A clause a `show` statement carries after "with" or "without".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QUIBStyle/Look/Lighting.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {

// A clause a `show` statement carries after "with" or "without". A kind and
// its payload: the carbons' colour word, the lighting preset, or the measure
// (carve and probe radii in ångström, transparency as a fraction 0...1).
// Fields a kind does not use stay at their defaults, so equality and the
// hash, which read the kind and then every payload, see only what it holds.
class Decoration {
public:
    enum class Kind : std::uint8_t {
        carbons,
        hydrogens,
        labels,
        sidechains,
        outlines,
        hatching,
        halftone,
        flatColour,
        wash,
        shadows,
        ambientOcclusion,
        lighting,
        flatSheets,
        withoutArrows,
        filledBases,
        baseBlocks,
        baseLadder,
        withoutBases,
        carve,
        probe,
        transparency,
    };

    // The kinds without a payload; the others come from the named makers.
    explicit Decoration(Kind kind);
    static Decoration carbons(std::string colourWord);
    static Decoration lighting(Lighting preset);
    static Decoration carve(float radius);
    static Decoration probe(float radius);
    static Decoration transparency(float fraction);

    // The base and arrow decorations named by a free word, matched by
    // substring after lower-casing ("base slabs", "ladder rungs"); none for
    // any other word.
    static std::optional<Decoration> fromDecorationWord(std::string_view word);

    Kind kind() const { return kind_; }
    const std::string& colourWord() const { return colourWord_; }
    Lighting lightingPreset() const { return lighting_; }
    float measure() const { return measure_; }

    // The clause as a sentence fragment ("with shadows", "with a 1.4 Å probe").
    std::string describing() const;
    bool applies(Style style) const;

    friend bool operator==(const Decoration&, const Decoration&) = default;

private:
    Decoration(Kind kind, std::string colourWord, Lighting lighting, float measure);

    Kind kind_;
    std::string colourWord_;
    Lighting lighting_ = Lighting::defaultCase();
    float measure_ = 0;
};

} // namespace quib

template <>
struct std::hash<quib::Decoration> {
    size_t operator()(const quib::Decoration& d) const noexcept;
};
