/*
 * Builds decorations, puts them into words and tells which styles they suit. A decoration is a
 * kind plus a colour word, a lighting preset and a number, of which a kind uses one at most. The
 * factories fill the payloads a kind does not use with fixed values, so that two decorations
 * stating the same thing compare and hash alike. A new kind needs a phrase in describing and,
 * unless it suits every style, a case in applies.
 */
#include "QUIBStyle/Look/Decoration.hpp"

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

using Kind = Decoration::Kind;

} // namespace

Decoration::Decoration(Kind kind) : kind_(kind) {}

Decoration::Decoration(Kind kind, std::string colourWord, Lighting lighting, float measure)
    : kind_(kind), colourWord_(std::move(colourWord)), lighting_(lighting), measure_(measure) {}

Decoration Decoration::carbons(std::string colourWord) {
    return Decoration(Kind::carbons, std::move(colourWord), Lighting::defaultCase(), 0);
}
Decoration Decoration::lighting(Lighting preset) { return Decoration(Kind::lighting, {}, preset, 0); }
// The radius is stored as given, with no range check; describing prints it in ångström.
Decoration Decoration::carve(float radius) { return Decoration(Kind::carve, {}, Lighting::defaultCase(), radius); }
Decoration Decoration::probe(float radius) { return Decoration(Kind::probe, {}, Lighting::defaultCase(), radius); }
Decoration Decoration::transparency(float fraction) {
    return Decoration(Kind::transparency, {}, Lighting::defaultCase(), fraction);
}

// Matches by substring in lower case, so "Filled bases" and "filled base" both work. None means
// the phrase is not one of these cartoon decorations.
std::optional<Decoration> Decoration::fromDecorationWord(std::string_view word) {
    const std::string lower = text::lowercased(word);
    // Must come before the other tests: "without filled bases" also contains "filled base" and
    // would otherwise switch on what it asks to remove. An unknown "without" phrase ends here for
    // the same reason.
    if (lower.starts_with("without ")) {
        if (text::contains(lower, "arrows")) return Decoration(Kind::withoutArrows);
        if (text::contains(lower, "base")) return Decoration(Kind::withoutBases);
        return std::nullopt;
    }
    if (text::contains(lower, "filled base") || text::contains(lower, "ring fill"))
        return Decoration(Kind::filledBases);
    if (text::contains(lower, "base block") || text::contains(lower, "base slab")) return Decoration(Kind::baseBlocks);
    if (text::contains(lower, "base ladder") || text::contains(lower, "ladder rung"))
        return Decoration(Kind::baseLadder);
    return std::nullopt;
}

// The switch has no default, which lets a compiler warn when a new kind lacks its phrase.
std::string Decoration::describing() const {
    switch (kind_) {
    case Kind::carbons: return "with " + colourWord_ + " carbons";
    case Kind::hydrogens: return "with hydrogens";
    case Kind::labels: return "with labels";
    case Kind::sidechains: return "with sidechains";
    case Kind::outlines: return "with outlines";
    case Kind::hatching: return "with hatching";
    case Kind::halftone: return "with halftone";
    case Kind::flatColour: return "with flat colour";
    case Kind::wash: return "with a wash";
    case Kind::shadows: return "with shadows";
    case Kind::ambientOcclusion: return "with ambient occlusion";
    case Kind::lighting: return "with " + std::string(lighting_.rawValue()) + " lighting";
    case Kind::flatSheets: return "with flat sheets";
    case Kind::withoutArrows: return "without arrows";
    case Kind::filledBases: return "with filled bases";
    case Kind::baseBlocks: return "with base blocks";
    case Kind::baseLadder: return "with a base ladder";
    case Kind::withoutBases: return "without bases";
    case Kind::carve: return "with " + numbers::general(measure_) + " \u00c5 carve";
    case Kind::probe: return "with a " + numbers::general(measure_) + " \u00c5 probe";
    // Scaled in single precision, so 0.3 reads "30", not "30.0000011920929".
    case Kind::transparency: return numbers::general(float(measure_ * 100.0f)) + "% transparent";
    }
    return {};
}

// Only tells whether the decoration suits the style; nothing is dropped or changed here.
bool Decoration::applies(Style style) const {
    switch (kind_) {
    case Kind::carbons:
    case Kind::hydrogens: return style.group() == StyleGroup::atomic;
    case Kind::sidechains: return style.group() == StyleGroup::polymer;
    case Kind::flatSheets:
    case Kind::withoutArrows: return style == Style::cartoon;
    case Kind::filledBases:
    case Kind::baseBlocks:
    case Kind::baseLadder:
    case Kind::withoutBases: return style == Style::cartoon || style == Style::ribbon;
    case Kind::carve:
    case Kind::probe: return style == Style::surface || style == Style::mesh;
    // Kinds not listed above, such as outlines, shadows and transparency, suit every style, and so
    // will a new kind until it gets a case.
    default: return true;
    }
}

} // namespace quib

size_t std::hash<quib::Decoration>::operator()(const quib::Decoration& d) const noexcept {
    // The kind, then each payload, as the equality compares them.
    size_t h = std::hash<std::uint8_t>()(std::uint8_t(d.kind()));
    // Each step depends on the hash so far, so the order of the calls matters and must stay fixed.
    const auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(d.colourWord()));
    mix(std::hash<quib::Lighting>()(d.lightingPreset()));
    // +0 and -0 compare equal and must hash alike.
    mix(std::hash<float>()(d.measure() == 0 ? 0.0f : d.measure()));
    return h;
}
