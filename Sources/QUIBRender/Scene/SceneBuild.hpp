#pragma once

// The working state of one scene build, shared by the step files
// SceneBuilder*.cpp. Internal to the builder: nothing outside them includes it.

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBRender/Scene/SceneRenderer.hpp"
#include "QUIBStyle/Look/Style.hpp"

namespace quib {
class ColourSchemeProvider;
}

namespace quib::scenebuild {

// Calls f(i) for every atom i < n of the selection, in increasing order,
// straight from its words: no index list is made.
template <class F>
void forEachAtom(const Selection& selection, std::int64_t n, F&& f) {
    const std::vector<std::uint64_t>& words = selection.words();
    for (std::size_t w = 0; w < words.size(); ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
            const std::int64_t i = std::int64_t(w) * 64 + std::countr_zero(bits);
            if (i >= n) return;
            f(i);
        }
    }
}

// The ten-character tag column of a report line.
std::string tag(std::string_view word);
// Shortest digits that read back as the same float, always with a point.
std::string floatText(float value);
std::string doubleText(double value);

// A subject resolved once per build, with the sentence that explains an empty answer.
struct Resolution {
    std::optional<Selection> selection;
    std::optional<std::string> failure;
};

struct Build {
    Build(const SceneState& scene, const Structure& structure, std::shared_ptr<GPUDevice> device,
          const SceneRenderer::Options& options, const SceneRenderer::Notify& notify);

    const SceneState& scene;
    const Structure& structure;
    std::shared_ptr<GPUDevice> device;
    const SceneRenderer::Options& options;
    const SceneRenderer::Notify& notify;
    std::int64_t n = 0;
    SelectionEngine engine;

    std::vector<bool> visible;
    // The flags as the visibility step left them: framing and the ribbon read these.
    std::vector<bool> shownByScript;
    std::vector<std::uint8_t> slots;
    // The slots without any painting by element (stick styles, `with …
    // carbons`, a colouring by element): what the cartoon takes, so a side
    // chain's nitrogen, or an opened residue's carbons, never recolour its
    // residue's ribbon.
    std::vector<std::uint8_t> ribbonSlots;
    // The slots the colourings left before stick styles paint by element:
    // a riding hydrogen's half takes these.
    std::vector<std::uint8_t> ownSlots;
    std::vector<std::int64_t> selectedAtoms;
    std::set<std::int64_t> selectedResidues;
    std::set<std::string, std::less<>> hiddenSubjects;
    std::vector<bool> schemePainted;
    std::optional<Legend> legend;
    std::vector<bool> legendAtoms;
    std::int64_t legendAtomCount = 0;
    // The scheme whose own key the legend is, and its asked range: what
    // makes the key again for the atoms its colours still show on.
    const ColourSchemeProvider* legendScheme = nullptr;
    std::optional<Ramp::Domain> legendRange;
    // The atoms a `colour … in <colour>` line painted.
    std::vector<bool> explicitlyPainted;
    std::optional<Ramp> scale;
    std::vector<Legend::Entry> namedMotifs;
    std::optional<Selection> fullSizeWater;
    // The radius scale of atoms that no atomic style names.
    float sphereScale = 1.0f;
    // Each atom's atomic style: that of the last-named subject holding it, so a
    // later line on part of an earlier subject stands for those atoms.
    std::vector<std::optional<Style>> atomStyle;
    RenderAttributes attributes;
    SceneGPUState state;
    // An opaque atom surface the polymer step appends to its mesh.
    std::shared_ptr<const InterleavedMesh> surfaceForRibbon;
    std::shared_ptr<const InterleavedMesh> transparentMesh;

    void report(const std::string& line) const {
        if (notify) notify(line);
    }

    // The atoms a subject names: a named set's text, the subject's ranking,
    // the phrase the scene read it as, resolved honouring the frozen record.
    const Resolution& resolve(std::string_view key);
    std::optional<Selection> resolveSubject(std::string_view key) { return resolve(key).selection; }
    // The failure sentence, or "selects nothing" for a subject that resolved
    // to no atom or was not asked about.
    std::string failureText(std::string_view key);
    // A statement's own object, honouring the frozen record of its text but
    // without name aliasing; none when the engine refuses it.
    std::optional<Selection> resolveObject(const ObjectPhrase& object) const;

    // The script's statement lines, in order, with the statements the scene
    // holds for them; a line holds its statement for as long as the scene lives.
    struct Line {
        const std::string& text;
        const Statement& statement;
    };
    const std::vector<Line>& parsedScript();

private:
    std::map<std::string, Resolution, std::less<>> resolutions_;
    std::optional<std::vector<Line>> parsed_;
};

// The steps, in the order build() runs them.
void selectedAtoms(Build& b);
void visibility(Build& b);
void colours(Build& b);
void radiusScale(Build& b);
void fullSizeWaters(Build& b);
void geometry(Build& b);
void legendCheck(Build& b);
void namedMotifs(Build& b);
void assemblyCopies(Build& b);
void symmetryMates(Build& b);
void densityMap(Build& b);
void surfaces(Build& b);
void polymerStyle(Build& b);
void bonds(Build& b);
void undrawableStyles(Build& b);
void transparentSurface(Build& b);
void perAtomWrites(Build& b);
void framing(Build& b);

// Per line of parsedScript(): whether the line shows a style that a later
// "hide the <style>" took back, so it no longer draws.
std::vector<bool> takenBackStyles(Build& b);
// Whether a line of the script still shows a polymer style.
bool showsPolymerStyle(Build& b);
// The style a word the scene stores names; stored words are exact.
std::optional<Style> styleOf(std::string_view word);
// Whether `word` occurs in `text` as a whole word, not inside another.
bool containsWord(std::string_view text, std::string_view word);
// The unit-cell box lines, appended to a ribbon mesh.
void appendUnitCell(Build& b, RibbonMesh& mesh);

} // namespace quib::scenebuild
