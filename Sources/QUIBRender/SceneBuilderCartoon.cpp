// The one polymer style of the figure: the ribbon, what is appended to its
// mesh, the visibility it changes and the nucleic-acid ladder.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBRender/MapIsosurface.hpp"
#include "QUIBRender/RibbonBuilder.hpp"
#include "QUIBRender/SceneBuild.hpp"
#include "QUIBStyle/Decoration.hpp"

namespace quib::scenebuild {

namespace {

// Gives a style only for a `show ... as <style>` statement whose word is a known style of the
// polymer group; every other statement gives none and is skipped by the scan in polymerStyle.
std::optional<Style> polymerStyleOf(const Statement& statement) {
    if (statement.verb != Verb::show) return std::nullopt;
    const auto word = statement.firstOperand(Modifier::Kind::asStyle);
    if (!word) return std::nullopt;
    const auto style = Style::fromRawValue(*word);
    if (!style || style->group() != StyleGroup::polymer) return std::nullopt;
    return style;
}

// Tries the operands first, then the canonical phrase, then that phrase without its leading "with
// ", which is the five characters removed. The first word recognised wins.
std::optional<Decoration> decorationOf(const Modifier& modifier) {
    for (const std::string& operand : modifier.operands)
        if (auto d = Decoration::fromDecorationWord(operand)) return d;
    if (auto d = Decoration::fromDecorationWord(modifier.canonical)) return d;
    std::string_view text = modifier.canonical;
    if (text.starts_with("with ")) text.remove_prefix(5);
    return Decoration::fromDecorationWord(text);
}

// Collects the decorations in the order written and passes over those that are not recognised.
RibbonOptions optionsOf(const Statement& statement) {
    std::vector<Decoration> decorations;
    for (const Modifier& m : statement.modifiers)
        if (m.kind == Modifier::Kind::withDecoration)
            if (auto d = decorationOf(m)) decorations.push_back(*d);
    return RibbonOptions::fromDecorations(decorations);
}

// The style line that won the scan. `residues` has three meanings: none leaves the style open to
// the whole structure, a filled set limits it to those residues, and an empty set means the line
// matched nothing, so no residue is drawn.
struct Choice {
    Style style = Style::cartoon;
    RibbonOptions options;
    std::optional<std::set<std::int64_t>> residues;
};

float distance(Vec3 a, Vec3 c) {
    const float dx = a.x - c.x, dy = a.y - c.y, dz = a.z - c.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// RibbonGeometry::onBackbone answered from an index of the samples by
// residue, so a ladder of thousands of rungs never scans every sample per rung.
class BackboneIndex {
public:
    // Keeps a reference, so the geometry must outlive the index and its samples must not change.
    // Each residue's list holds sample numbers in ascending order.
    explicit BackboneIndex(const RibbonGeometry& geometry) : geometry_(geometry) {
        for (std::size_t i = 0; i < geometry.samples.size(); ++i)
            byResidue_[geometry.samples[i].residueIndex].push_back(i);
    }

    // Looks at the samples of the residue and its two neighbours, and scans all samples only if
    // those three have none. The nearest sample is then the starting point for refinedNear.
    // Without samples the point comes back unchanged.
    Vec3 onBackbone(Vec3 point, std::int32_t residue) const {
        const auto& samples = geometry_.samples;
        if (samples.empty()) return point;
        // The sample count is no valid index, so it stands for "nothing found yet".
        std::size_t nearest = samples.size();
        float best = 0;
        // Ties go to the earlier sample, as in a scan in sample order.
        auto consider = [&](std::size_t i) {
            const float d = squared(samples[i].position, point);
            // The index comparison is needed because samples are visited residue by residue, which
            // need not be sample order.
            if (nearest == samples.size() || d < best || (d == best && i < nearest)) nearest = i, best = d;
        };
        // Counted in 64 bits so that adding or subtracting one cannot overflow at the ends of the
        // 32-bit range.
        for (std::int64_t r = std::int64_t(residue) - 1; r <= std::int64_t(residue) + 1; ++r)
            if (const auto found = byResidue_.find(std::int32_t(r)); found != byResidue_.end())
                for (std::size_t i : found->second) consider(i);
        if (nearest == samples.size())
            for (std::size_t i = 0; i < samples.size(); ++i) consider(i);
        return geometry_.refinedNear(point, nearest);
    }

private:
    // Squared distances order points as true distances do, so the square root can be spared.
    static float squared(Vec3 a, Vec3 c) {
        const float dx = a.x - c.x, dy = a.y - c.y, dz = a.z - c.z;
        return dx * dx + dy * dy + dz * dz;
    }
    const RibbonGeometry& geometry_;
    std::unordered_map<std::int32_t, std::vector<std::size_t>> byResidue_;
};

// Adds one line on the bases, after the style's own line. It only reads the geometry; with no
// rungs or with hidden bases nothing is reported.
void reportLadder(Build& b, const RibbonGeometry& geometry, const RibbonOptions& options) {
    if (geometry.rungs.empty() || options.bases == BaseStyle::hidden) return;
    const BackboneIndex backbone(geometry);
    std::int64_t purines = 0, ribose = 0;
    float widest = 0;
    const bool filled = options.bases.fillsRings();
    for (const RibbonRung& rung : geometry.rungs) {
        // A purine's fused rings have nine atoms; every other rung is counted as a pyrimidine by
        // subtraction, so 12 rungs with 5 purines report 7 pyrimidines.
        if (rung.base.ring.size() == 9) ++purines;
        if (rung.sugar) ++ribose;
        // q is the rung's end put onto the backbone. The gap is how far a second onBackbone call
        // moves q, and the largest over all rungs is reported.
        const Vec3 q = backbone.onBackbone(rung.backbonePoint(filled), rung.residueIndex);
        widest = std::max(widest, distance(q, backbone.onBackbone(q, rung.residueIndex)));
    }
    const std::int64_t rungs = std::int64_t(geometry.rungs.size());
    const std::string extra = options.bases == BaseStyle::filled ? " + " + std::to_string(ribose) + " ribose" : "";
    b.report(tag("ladder") + std::to_string(rungs) + " bases " + std::string(options.bases.describing()) + extra +
             " (" + std::to_string(purines) + " purine, " + std::to_string(rungs - purines) +
             " pyrimidine), joined to the strand, widest gap " + numbers::fixed(widest, 3) + " Å");
}

} // namespace

namespace {

// The marked indices as a set, filled in order so each insertion is constant time.
std::set<std::int64_t> markedSet(const std::vector<char>& marked) {
    std::set<std::int64_t> out;
    for (std::size_t k = 0; k < marked.size(); ++k)
        if (marked[k]) out.insert(out.end(), std::int64_t(k));
    return out;
}

} // namespace

bool showsPolymerStyle(const Statement& statement) { return polymerStyleOf(statement).has_value(); }

// Picks one style line, builds the ribbon for the residues it covers and the script shows, then
// appends the other geometry and uploads the mesh. Afterwards it settles which atoms stay visible
// beside the ribbon. It reads the shown flags, colour slots, surface and map mesh already held in
// the build, so those must be filled in before the call. A script without a polymer style line
// leaves the build untouched.
void polymerStyle(Build& b) {
    std::optional<Choice> chosen;
    std::vector<std::string> unmatched;
    const auto& lines = b.parsedScript();
    // Read from the last line back, so the latest style that matches wins. If the last line
    // matches no residue, the scan notes its text and goes on to earlier ones.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const Statement& statement = line->statement;
        const auto style = polymerStyleOf(statement);
        if (!style) continue;
        const std::optional<Selection> selection =
            statement.object ? b.resolveObject(*statement.object) : std::optional<Selection>();
        // A line without an object, or whose object resolves to no selection, sets no residue
        // limit and ends the scan.
        if (!selection) {
            chosen = Choice{*style, optionsOf(statement), std::nullopt};
            break;
        }
        // Flags absorb the many atoms of one residue cheaply; the ordered set is made from them
        // once.
        std::vector<char> marked(b.structure.residues.size(), 0);
        forEachAtom(*selection, b.n, [&](std::int64_t i) {
            const std::int32_t r = b.structure.atoms.residueIndex[i];
            if (r >= 0 && std::size_t(r) < marked.size()) marked[std::size_t(r)] = 1;
        });
        std::set<std::int64_t> residues = markedSet(marked);
        if (residues.empty()) {
            unmatched.push_back(statement.object->text());
            // Kept as a fallback in case no earlier line matches. Only the first such line met,
            // the latest in the script, is stored.
            if (!chosen) chosen = Choice{*style, optionsOf(statement), std::set<std::int64_t>()};
            continue;
        }
        chosen = Choice{*style, optionsOf(statement), std::move(residues)};
        break;
    }
    if (!chosen) return;
    // With an empty set no earlier style took over, so the sentence below would not be true and is
    // not reported.
    if (chosen->residues && !chosen->residues->empty())
        for (const std::string& text : unmatched)
            b.report(tag("show") + text + " as a polymer style matched nothing here; the earlier polymer style stands");

    const std::int64_t residueCount = std::int64_t(b.structure.residues.size());
    std::vector<char> shown(std::size_t(residueCount), 0);
    for (std::int64_t i = 0; i < b.n; ++i) {
        // One shown atom is enough to draw its whole residue.
        if (!b.shownByScript[std::size_t(i)]) continue;
        const std::int32_t r = b.structure.atoms.residueIndex[i];
        if (r >= 0 && r < residueCount) shown[std::size_t(r)] = 1;
    }
    // Narrows the shown residues to the chosen ones. An empty set clears them all; no set leaves
    // them as they are.
    if (chosen->residues)
        for (std::size_t r = 0; r < shown.size(); ++r)
            if (shown[r] && !chosen->residues->contains(std::int64_t(r))) shown[r] = 0;
    const std::set<std::int64_t> draw = markedSet(shown);
    auto geometry = std::make_shared<RibbonGeometry>(RibbonBuilder::build(b.structure, std::nullopt, draw));
    std::vector<std::uint8_t> colours(std::size_t(residueCount), 0);
    // Ribbon colours apply only if there is one for each entry of the atom slots; otherwise the
    // atoms' own slots are used.
    const std::vector<std::uint8_t>& slots = b.ribbonSlots.size() == b.slots.size() ? b.ribbonSlots : b.slots;
    for (std::int64_t i = 0; i < b.n; ++i) {
        const std::int32_t r = b.structure.atoms.residueIndex[i];
        // Slot 0 counts as not yet coloured, so the first non-zero slot in atom order colours the
        // residue: atoms with 0, 4 and 7 give 4.
        if (r >= 0 && r < residueCount && colours[std::size_t(r)] == 0) colours[std::size_t(r)] = slots[std::size_t(i)];
    }
    auto mesh = std::make_shared<RibbonMesh>();
    // The callbacks give each residue's colour slot, whether it is selected, and the index of its
    // first atom. Out-of-range residues get slot 0 and atom -1.
    const bool built = mesh->build(
        *geometry, chosen->style, chosen->options,
        [&](std::int32_t r) -> std::uint8_t { return r >= 0 && r < residueCount ? colours[std::size_t(r)] : 0; },
        [&](std::int32_t r) { return b.selectedResidues.contains(r); },
        [&](std::int32_t r) -> std::int64_t { return r >= 0 && r < residueCount ? b.structure.residues[r].atoms.lower : -1; });
    // Surface, map wires and unit cell must be appended before the upload, which sends the mesh as
    // it stands at that moment.
    if (built) {
        if (b.surfaceForRibbon && !b.surfaceForRibbon->vertices.empty())
            b.state.surfaceInRibbon = mesh->append(b.surfaceForRibbon->vertices, b.surfaceForRibbon->indices);
        if (b.state.mapMesh && !b.state.mapMesh->vertices.empty())
            mesh->appendLines(b.state.mapMesh->vertices, MapIsosurface::wireIndices(b.state.mapMesh->indices, true));
        appendUnitCell(b, *mesh);
        // The mesh and its buffers enter the state together, and only after a successful upload.
        // An Error thrown here leaves both unset and the build goes on without a ribbon.
        try {
            auto buffers = std::make_shared<RibbonMeshBuffers>(b.device);
            if (buffers->upload(*mesh)) {
                b.state.ribbon = mesh;
                b.state.ribbonBuffers = std::move(buffers);
            }
        } catch (const Error&) {
        }
    }
    // The flag was set when the surface was appended, before the upload could fail. It is cleared
    // here so that it never refers to a mesh the state does not hold.
    if (!b.state.ribbon) b.state.surfaceInRibbon = false;
    b.state.ribbonGeometry = geometry;
    b.state.ribbonResidueColours = std::move(colours);

    // Hides the atoms of every subject with a polymer style, not just the chosen line's. This must
    // run before the loop below, which would otherwise have its atoms hidden again.
    for (const auto& [subject, word] : b.scene.styles) {
        const auto style = Style::fromRawValue(word);
        if (!style || style->group() != StyleGroup::polymer) continue;
        if (const auto selection = b.resolveSubject(subject))
            forEachAtom(*selection, b.n, [&](std::int64_t i) { b.visible[std::size_t(i)] = false; });
    }
    // Atom styles show their atoms again over the cartoon, but never an atom
    // the script hid or the build's restriction or exclusion keeps out.
    const auto mayShow = [&b](std::int64_t i) { return bool(b.shownByScript[std::size_t(i)]); };
    for (const auto& [subject, word] : b.scene.styles) {
        const auto style = Style::fromRawValue(word);
        // Polymer and surface styles do not bring atoms back. A word that is no known style passes
        // this test, so its subject is treated like one with an atom style.
        if (style && (style->group() == StyleGroup::polymer || style->group() == StyleGroup::surface)) continue;
        if (const auto selection = b.resolveSubject(subject))
            forEachAtom(*selection, b.n, [&](std::int64_t i) {
                if (mayShow(i)) b.visible[std::size_t(i)] = true;
            });
    }

    b.state.ribbonStyle = chosen->style;
    b.state.ribbonOptions = chosen->options;
    // The counts come from the geometry, so the line appears even when no mesh was kept.
    b.report(std::string(chosen->style.rawValue()) + "   " + std::to_string(geometry->samples.size()) + " samples, " +
             std::to_string(geometry->segments.size()) + " segments");
    reportLadder(b, *geometry, chosen->options);
}

} // namespace quib::scenebuild
