/*
 * Turns a scene state and a structure into the GPU state a renderer draws, by running a fixed
 * sequence of steps over one shared Build. Each step reads what earlier ones left in the Build and
 * adds its own part, so the order in SceneRenderer::build matters. Build also answers what atoms a
 * subject names and remembers the answer for later steps. The steps defined here are the first,
 * which gathers the selected atoms, and the last, which works out the points, centre and radius
 * the view is framed on.
 */
#include "QUIBRender/Scene/SceneRenderer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"

namespace quib {

namespace scenebuild {

// A word of ten or more characters is kept whole and gets no space after it; "hide" gets six.
std::string tag(std::string_view word) {
    std::string out(word);
    if (out.size() < 10) out.append(10 - out.size(), ' ');
    return out;
}

namespace {

// "3" becomes "3.0", while "1e+10" stays as it is. The 'n' in the set catches "inf" and "nan",
// which must not gain a ".0".
std::string withPoint(std::string text) {
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

} // namespace

std::string floatText(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return withPoint(std::string(buffer, result.ptr));
}

std::string doubleText(double value) { return withPoint(numbers::shortest(value)); }

// Members are initialised in the order the struct declares them, so n must stay declared ahead of
// the vectors sized from it. The scene, structure, options and notify are held by reference and
// must outlive the Build. Each atom starts visible, so a script only has to hide.
Build::Build(const SceneState& scene, const Structure& structure, std::shared_ptr<GPUDevice> device,
             const SceneRenderer::Options& options, const SceneRenderer::Notify& notify)
    : scene(scene), structure(structure), device(std::move(device)), options(options), notify(notify),
      n(structure.atomCount()), engine(structure, {}, options.peers, options.selfName), visible(std::size_t(n), true),
      slots(std::size_t(n), 0), schemePainted(std::size_t(n), false), legendAtoms(std::size_t(n), false) {}

// Failures are cached as well as selections, so a subject is resolved once however many steps ask.
// Map nodes do not move, so a returned reference stays valid while further subjects are added.
const Resolution& Build::resolve(std::string_view key) {
    if (const auto found = resolutions_.find(key); found != resolutions_.end()) return found->second;
    Resolution result;
    const std::string text = scene.namedSubject(key);
    std::optional<std::string> ranking;
    // A ranking stored under the key as given wins over one stored under the text that the key
    // stands for.
    if (const auto r = scene.rankingBy.find(key); r != scene.rankingBy.end())
        ranking = r->second;
    else if (const auto t = scene.rankingBy.find(text); t != scene.rankingBy.end())
        ranking = t->second;
    const auto phrase = scene.subjects.find(text);
    if (phrase == scene.subjects.end()) {
        result.failure = "'" + text + "' does not parse as a selection";
    } else {
        // The engine is copied so that this subject's ranking does not leak into the shared one,
        // which selectedAtoms and resolveObject use.
        SelectionEngine resolver = engine;
        resolver.rankingProperty = ranking;
        std::optional<std::string> record;
        if (const auto f = scene.frozen.find(text::lowercased(text)); f != scene.frozen.end()) record = f->second;
        try {
            result.selection = resolver.resolve(phrase->second, record);
        } catch (const Error& error) {
            result.failure = error.description();
        }
    }
    return resolutions_.emplace(std::string(key), std::move(result)).first->second;
}

std::string Build::failureText(std::string_view key) {
    const Resolution& r = resolve(key);
    return r.failure ? *r.failure : std::string("selects nothing");
}

// Nothing is cached here, and the engine is used without any ranking property.
std::optional<Selection> Build::resolveObject(const ObjectPhrase& object) const {
    std::optional<std::string> record;
    if (const auto f = scene.frozen.find(text::lowercased(object.text())); f != scene.frozen.end()) record = f->second;
    try {
        return engine.resolve(object, record);
    } catch (const Error&) {
        return std::nullopt;
    }
}

const std::vector<Build::Line>& Build::parsedScript() {
    if (!parsed_) {
        parsed_.emplace();
        parsed_->reserve(scene.statements.size());
        const std::vector<const Statement*> each = scene.statementOfEachLine();
        // Script lines without a statement are left out, so an index into the result is not a
        // script line number. Each entry refers to the scene's own text and statement rather than
        // copying them.
        for (std::size_t line = 0; line < each.size(); ++line)
            if (each[line]) parsed_->push_back({scene.script[line], *each[line]});
    }
    return *parsed_;
}

// A subject that has no phrase, or that the engine refuses, leaves the selection empty without a
// report. An atom whose residue index is negative is still selected but adds no residue.
void selectedAtoms(Build& b) {
    if (!b.scene.selected) return;
    const std::string& subject = *b.scene.selected;
    const std::string text = b.scene.namedSubject(subject);
    const auto phrase = b.scene.subjects.find(text);
    if (phrase == b.scene.subjects.end()) return;
    std::optional<std::string> record;
    if (const auto f = b.scene.frozen.find(text::lowercased(text)); f != b.scene.frozen.end()) record = f->second;
    try {
        const Selection selection = b.engine.resolve(phrase->second, record);
        const auto& residueIndex = b.structure.atoms.residueIndex;
        forEachAtom(selection, b.n, [&](std::int64_t i) {
            b.selectedAtoms.push_back(i);
            if (residueIndex[i] >= 0) b.selectedResidues.insert(residueIndex[i]);
        });
    } catch (const Error&) {}
}

// Reads shownByScript rather than visible, so what later steps do to the visible flags does not
// move the view. It has to follow the steps that fill surfacedAtoms and instances.
void framing(Build& b) {
    auto& state = b.state;
    const auto& attributes = b.attributes.positionRadius;
    constexpr float big = std::numeric_limits<float>::max();
    std::array<float, 3> lo{big, big, big}, hi{-big, -big, -big};
    auto take = [&](std::int64_t i) {
        const PositionRadius& p = attributes[std::size_t(i)];
        state.visiblePoints.push_back({p.x, p.y, p.z, p.radius});
        lo = {std::min(lo[0], p.x), std::min(lo[1], p.y), std::min(lo[2], p.z)};
        hi = {std::max(hi[0], p.x), std::max(hi[1], p.y), std::max(hi[2], p.z)};
    };
    const std::int64_t count = std::min<std::int64_t>(std::int64_t(attributes.size()), b.n);
    const std::int64_t shown = std::count(b.shownByScript.begin(), b.shownByScript.end(), true);
    state.visiblePoints.reserve(std::size_t(shown) * std::size_t(std::max(1, state.instanceCount())));
    for (std::int64_t i = 0; i < count; ++i)
        if (b.shownByScript[std::size_t(i)]) take(i);
    // With nothing shown, the whole structure is framed instead, without surface padding or
    // copies.
    if (state.visiblePoints.empty()) {
        for (std::int64_t i = 0; i < std::int64_t(attributes.size()); ++i) take(i);
    } else {
        // Taken before copies are appended, so the loop below moves only the original atoms and
        // never a copy of a copy.
        const std::size_t own = state.visiblePoints.size();
        if (!b.state.surfacedAtoms.empty()) {
            // Surfaced atoms frame with the probe radius added.
            std::vector<bool> surfaced(std::size_t(b.n), false);
            for (std::int64_t a : b.state.surfacedAtoms)
                if (a >= 0 && a < b.n) surfaced[std::size_t(a)] = true;
            // k walks visiblePoints in step with i: the points were added in this same atom order
            // under the same test, so both loops must keep the same condition.
            std::size_t k = 0;
            for (std::int64_t i = 0; i < count; ++i) {
                if (!b.shownByScript[std::size_t(i)]) continue;
                if (surfaced[std::size_t(i)]) state.visiblePoints[k][3] += 1.4f;
                ++k;
            }
        }
        if (state.instances && state.instances->count() >= 2) {
            for (const Transform& transform : state.instances->transforms()) {
                // The points already present stand for the identity copy. Ten shown atoms under
                // three transforms, one of them the identity, give 30 points.
                if (transform.isIdentity()) continue;
                for (std::size_t k = 0; k < own; ++k) {
                    // Copied by value, because push_back may reallocate the vector being read.
                    const auto p = state.visiblePoints[k];
                    const auto moved = transform.apply(p[0], p[1], p[2]);
                    state.visiblePoints.push_back({moved[0], moved[1], moved[2], p[3]});
                }
            }
        }
    }
    // The cell corners join framingPoints only, so showing the unit cell changes neither the
    // centre nor the radius below.
    state.framingPoints = state.visiblePoints;
    if (b.scene.unitCellShown && b.structure.cell) {
        for (const auto& corner : b.structure.cell->corners())
            state.framingPoints.push_back({corner[0], corner[1], corner[2], 0});
    }
    if (state.visiblePoints.empty()) return;
    // The box holds the original atoms only, while the radius reaches over the copies too. Atoms
    // from x = 0 to 10 give a centre at 5; a copy moved by 20 along x then reaches 30 and makes
    // the radius 25.
    state.centre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    float largest = 0;
    for (const auto& p : state.visiblePoints) {
        const float dx = p[0] - state.centre[0], dy = p[1] - state.centre[1], dz = p[2] - state.centre[2];
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
    }
    // A single atom lies at its own centre and would give 0, so the radius is held at 1 or more.
    state.radius = std::max(1.0f, std::sqrt(largest));
}

} // namespace scenebuild

SceneGPUState SceneRenderer::build(const SceneState& scene, const Structure& structure,
                                   std::shared_ptr<GPUDevice> device, const Options& options, const Notify& notify) {
    using namespace scenebuild;
    // The caller names the device: the scene builds on any, GL or not.
    if (!device) throw SceneRenderError::noGeometry();
    // The radius scale and full-size waters must be known before geometry sizes the atoms, and
    // geometry must exist before perAtomWrites fills it. A step that throws ends the build, and no
    // partial state is returned.
    Build b(scene, structure, std::move(device), options, notify);
    selectedAtoms(b);
    visibility(b);
    colours(b);
    radiusScale(b);
    fullSizeWaters(b);
    geometry(b);
    legendCheck(b);
    namedMotifs(b);
    assemblyCopies(b);
    symmetryMates(b);
    densityMap(b);
    surfaces(b);
    polymerStyle(b);
    bonds(b);
    undrawableStyles(b);
    transparentSurface(b);
    perAtomWrites(b);
    framing(b);
    return std::move(b.state);
}

// Only a key that starts with "residue " or "residues ", after trimming and in any case, gives
// false. The trailing space is part of the test, so a longer word with the same beginning does not
// match.
bool SceneRenderer::styleExemptsWater(std::string_view key) {
    const std::string text = text::lowercased(text::trimmed(key));
    return !text.starts_with("residue ") && !text.starts_with("residues ");
}

} // namespace quib
