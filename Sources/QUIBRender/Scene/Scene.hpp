#pragma once

// What a script displays: the scene's ordered layers over one structure, and their resolution.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Analysis/SASA.hpp"
#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Look/Appearance.hpp"

namespace quib {

// Why a statement could not be applied to a Scene; the description is the message.
class SceneError : public Error {
public:
    enum class Kind : std::uint8_t { unknownStyle, unknownRamp, verbNotDisplay, noStructure };

    static SceneError unknownStyle(std::string name);
    static SceneError unknownRamp(std::string name);
    static SceneError verbNotDisplay(std::string verb);
    static SceneError noStructure();

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    friend bool operator==(const SceneError& a, const SceneError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

private:
    SceneError(Kind kind, std::string text, std::string message)
        : Error(std::move(message)), kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

struct SceneLayer {
    enum class Kind : std::uint8_t { show, hide, recolour };
    Kind kind = Kind::show;
    Selection selection;
    Appearance appearance;
    // The statement's canonical text in British spelling.
    std::string source;
};

// Per atom slot: the style it is drawn in (none: not displayed), its colour,
// material, transparency and the ramp that coloured it.
struct ResolvedScene {
    std::vector<std::optional<Style>> style;
    std::vector<Colour> colour;
    std::vector<Material> material;
    std::vector<float> transparency;
    std::vector<std::optional<std::string>> rampName;

    std::int64_t visibleCount() const;
    std::vector<std::int64_t> atomsVisible(Style as) const;
    // Distinct ramp names in order of the lowest atom that carries each.
    std::vector<std::string> rampsInUse() const;
};

// What a script displays, as an ordered list of layers over one structure:
// each layer keeps the atoms its statement selected when it was applied and
// the appearance its modifiers ask for. A model of its own, beside the scene
// state and the scene builder; it only grows.
class Scene {
public:
    explicit Scene(Structure structure, std::optional<SecondaryStructure> secondary = std::nullopt,
                   std::optional<SASA> sasa = std::nullopt);

    const Structure& structure() const noexcept { return structure_; }
    const std::vector<SceneLayer>& layers() const noexcept { return layers_; }
    const std::map<std::string, Selection>& named() const noexcept { return named_; }

    // True for show, hide, colour and call; false, changing nothing, for any
    // other verb. Throws SceneError, the selection engine's refusal or the
    // colour parser's error, leaving the scene as it was.
    bool apply(const Statement& statement);
    // Parses and applies in order; the first error is thrown, the layers
    // before it stay.
    void apply(std::string_view script);
    ResolvedScene resolved() const;
    // One canonical line per layer, joined by line feeds.
    std::string script() const;

    static std::vector<Decoration> decorations(const Modifier& modifier);
    // A categorical ramp's colour for an atom of the given chain: stop number
    // chain mod stops; none for a ramp without stops, whose atoms keep their colour.
    static std::optional<Colour> categoricalColour(const Ramp& ramp, std::int64_t chainIndex);

private:
    Selection resolve(const Statement& statement) const;
    Appearance appearance(const std::vector<Modifier>& modifiers) const;
    std::optional<Style> lastStyleShown(const Selection& selection) const;

    Structure structure_;
    std::optional<SecondaryStructure> secondary_;
    std::optional<SASA> sasa_;
    std::vector<SceneLayer> layers_;
    std::map<std::string, Selection> named_;
};

} // namespace quib
