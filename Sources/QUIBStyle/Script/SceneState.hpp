#pragma once

// The figure as statements left it, keyed by subject text, and what each applied statement did.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBData/Model/VolumeMap.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBGrammar/ScriptLocale.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// What one applied statement did. Verb, line and count are fixed once made;
// the command layer fills in the bindings shown with it.
class SceneEffect {
public:
    SceneEffect(Verb verb, std::string line, std::optional<std::int64_t> atomsAffected,
                std::vector<FreezeBinding> bindings = {})
        : bindings(std::move(bindings)), verb_(verb), line_(std::move(line)), atomsAffected_(atomsAffected) {}

    Verb verb() const noexcept { return verb_; }
    const std::string& line() const noexcept { return line_; }
    std::optional<std::int64_t> atomsAffected() const noexcept { return atomsAffected_; }

    std::vector<FreezeBinding> bindings;

    friend bool operator==(const SceneEffect& a, const SceneEffect& b) = default;

private:
    Verb verb_;
    std::string line_;
    std::optional<std::int64_t> atomsAffected_;
};

struct CarveSetting {
    float radius = 0;
    std::string around;
    friend bool operator==(const CarveSetting& a, const CarveSetting& b) = default;
};

// Both ends included; lower < upper wherever the scene stores one.
struct ClosedFloatRange {
    float lower = 0;
    float upper = 0;
    friend bool operator==(const ClosedFloatRange& a, const ClosedFloatRange& b) = default;
};

// The figure as statements left it: words keyed by the text of each subject,
// never atoms, so the scene builder resolves subjects afresh on every build.
// A plain value: a copy is a snapshot. Only apply and the camera-line
// operations change it; revision rises with every change, figureRevision
// with every change to what the figure is drawn from (see drawsSameFigure).
class SceneState {
public:
    template <class V>
    using Keyed = std::map<std::string, V, std::less<>>;

    SceneState() = default;

    std::int64_t revision = 0;
    // Rises with every apply that changes a value drawsSameFigure compares, so
    // a long script asks whether a line changed the figure without a copy.
    std::int64_t figureRevision = 0;
    // Statement lines in order of application, each followed by its binding lines ("  " + binding).
    std::vector<std::string> script;
    // The statement of each statement line of script, in the same order: what
    // readers of the script take instead of parsing its lines again.
    std::vector<Statement> statements;
    std::optional<std::string> ground;
    std::optional<double> symmetryMateRadius;
    Keyed<std::string> frozen; // keyed by the lower-cased subject
    bool mapShown = false;
    bool unitCellShown = false;
    bool ramachandranShown = false;
    MapKind mapKind = MapKind::twoFoFc;
    float mapSigma = MapKind(MapKind::twoFoFc).defaultSigma();
    float mapSharpenB = 0;
    std::optional<std::string> mapSliceThrough;
    Keyed<std::string> rankingBy;
    Keyed<std::int64_t> assertionOrder;
    std::vector<SceneEffect> effects;
    Keyed<std::string> styles;
    Keyed<std::string> colours;
    Keyed<std::string> names; // name given by `call` → the subject it stands for
    std::optional<std::string> lastSelection;
    std::optional<std::string> selected;
    std::vector<std::string> labelled;
    Keyed<std::string> carbonColour;
    Keyed<std::set<std::string, std::less<>>> decorations;
    Keyed<CarveSetting> carve;
    // Where the map is drawn: the region of the latest `show` of the map that
    // gave one, by a carve clause or a within filter; it holds, as the level
    // does, through later lines that give none. None: around the whole model.
    std::optional<CarveSetting> mapRegion;
    Keyed<float> transparency;
    std::set<std::string, std::less<>> labelEachResidue;
    Keyed<std::string> materials;
    Keyed<ClosedFloatRange> colourRanges;
    Keyed<std::string> colourSchemes;
    std::set<std::string, std::less<>> hidden;
    // Every subject text a statement gave, object or clause, as the selection
    // `show <text>` reads as; a text that reads as none is absent. What the
    // scene builder resolves a subject from, so it never reads text again.
    Keyed<ObjectPhrase> subjects;

    // Statement lines, without their binding lines.
    std::int64_t statementCount() const;

    // True when two scenes draw the same figure: equal in every value but the
    // revisions, the script (its lines, statements and the subjects they read
    // as) and the effects, which move with every statement whether it changed
    // the figure or not. Compares in place, copying nothing.
    static bool drawsSameFigure(const SceneState& a, const SceneState& b);

    // "it", "that", "them", "those", "these".
    static const std::set<std::string, std::less<>>& pronouns();
    static bool isPronoun(std::string_view text);
    // "the selection", "my selection" and the like: what `select` chose last.
    static bool namesTheSelection(std::string_view text);
    static bool namesTheLabels(std::string_view text);
    static bool namesTheBackground(std::string_view text);
    static bool namesSymmetryMates(const Statement& statement);
    // The density map, named as a whole word in a subject's head: what
    // `show`, `slice` and `sharpen` act on instead of atoms.
    static bool namesTheMap(std::string_view subject);
    // The unit cell, the Ramachandran plot or the density map: parts of the
    // figure that `show` and `hide` turn on and off, named as whole words in a
    // subject's head.
    static bool namesAFigurePart(std::string_view subject);

    // The stamp line, then every script line as it stands; no final line feed.
    std::string scriptText(std::optional<std::string> authoredWith, ScriptLocale locale) const;
    // Per line of script, the statement the scene holds for it; null for a
    // binding line. Valid while the scene is unchanged.
    std::vector<const Statement*> statementOfEachLine() const;

    // Entries by the order in which their subjects were first named; keys never
    // named come last, in the map's own order.
    template <class Map>
    std::vector<std::pair<std::string, typename Map::mapped_type>> inOrder(const Map& dictionary) const {
        std::vector<std::pair<std::int64_t, std::pair<std::string, typename Map::mapped_type>>> ranked;
        ranked.reserve(dictionary.size());
        for (const auto& [key, value] : dictionary) {
            const auto found = assertionOrder.find(key);
            ranked.push_back({found == assertionOrder.end() ? std::numeric_limits<std::int64_t>::max() : found->second,
                              {key, value}});
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::string, typename Map::mapped_type>> result;
        result.reserve(ranked.size());
        for (auto& entry : ranked) result.push_back(std::move(entry.second));
        return result;
    }

    // The subject a statement said now acts on: for a pronoun the last
    // selection, for a phrase naming the selection the current one, when
    // there are such; else the object's own text; "the scene" with no object.
    std::string subjectOf(const Statement& statement) const;
    // The subject a key stands for: for a name given with `call that`, the
    // subject it names; else the key itself.
    std::string namedSubject(std::string_view key) const {
        const auto named = names.find(key);
        return named != names.end() ? named->second : std::string(key);
    }
    // The statement said now as it acts: when its object stands for another
    // subject, that subject as the grammar read it takes the object's place.
    // What resolves its atoms reads this; what shows its line reads the statement.
    Statement asActing(const Statement& statement) const;
    // Each of `statements` as it acted when applied, in the same order: what
    // replays lines out of the scene (the camera's) resolves.
    std::vector<Statement> statementsAsActed() const;

    // Records one statement and returns what it did; never fails.
    SceneEffect apply(const Statement& statement, ScriptLocale locale = ScriptLocale::enGB,
                      std::optional<std::int64_t> atomsAffected = std::nullopt);

    struct MaterialAndColour {
        std::optional<std::string> material;
        std::optional<std::string> colour;
        friend bool operator==(const MaterialAndColour& a, const MaterialAndColour& b) = default;
    };
    static MaterialAndColour splitMaterial(const std::vector<std::string>& operands);
    // The colour word of a statement's first decoration when it is "with X carbons".
    static std::optional<std::string> carbonColourOf(const Statement& statement);
    static std::optional<std::string> namesAStyle(std::string_view text);
    static std::optional<double> symmetryRadius(const Statement& statement);
    static std::optional<std::string> declaredGround(const Statement& statement);

    // A turn, pan or zoom replaces the latest line of its verb among the
    // camera lines that end the script, or is appended; anything else is
    // returned unapplied.
    SceneEffect replaceTrailingCamera(const Statement& statement);
    SceneEffect replaceTrailingTurn(const Statement& statement) { return replaceTrailingCamera(statement); }
    // Withdraws a trailing turn line; pans and zooms stay.
    void dropTrailingTurn();

    friend bool operator==(const SceneState& a, const SceneState& b) = default;

private:
    // The values drawsSameFigure compares that one apply can change, at the
    // keys it can change them: every other entry of a keyed map stays as it
    // was, and a map it empties or filters changes its size.
    struct Touched;
    Touched touched(const std::string& subject, const std::optional<std::string>& objectText,
                    const std::optional<std::string>& frozenKey) const;

    // Keeps a subject text the statement gave in subjects, as the grammar read it.
    void readSubject(const Statement& statement, const std::string& text);

    // Who a pronoun and the selection stand for as statements go by.
    struct Antecedents {
        std::optional<std::string> last;
        std::optional<std::string> selected;
        std::string subjectOf(const Statement& statement) const;
        // What the statement, acting on `subject`, leaves them as.
        void follow(const Statement& statement, const std::string& subject);
    };
    Statement acting(const Statement& statement, const std::string& subject) const;

    bool mapSigmaChosen = false;
    std::int64_t assertionClock = 0;
};

} // namespace quib
