// The polymer styles of the figure, each subject's with its own options: the
// ribbon, what is appended to its mesh, the visibility it changes and the
// nucleic-acid ladders.

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"
#include "QUIBStyle/Look/Decoration.hpp"

namespace quib::scenebuild {

namespace {

// Turns the script's polymer-style lines into one merged ribbon mesh. polymerStyle walks the
// parsed statements in order and gives each residue an index into a list of style-and-options
// groups, skipping the show lines that takenBackStyles marks as undone by a later hide. Chains
// buried in spheres are then dropped, each residue gets a colour, and each group that still has
// residues is built separately and appended to the shared geometry and mesh. The atom colours,
// atom styles and visibility held in Build must be filled in beforehand; visibility is rewritten
// near the end, after the buried-chain test has read it.
std::optional<Style> polymerStyleOf(const Statement& statement) {
    if (statement.verb != Verb::show) return std::nullopt;
    const auto word = statement.firstOperand(Modifier::Kind::asStyle);
    if (!word) return std::nullopt;
    const auto style = Style::fromRawValue(*word);
    if (!style || style->group() != StyleGroup::polymer) return std::nullopt;
    return style;
}

// Tries the operands first, then the whole canonical text, then that text without its leading
// "with ", whose five characters are cut off, so "with arrows" is looked up last as "arrows". The
// first match wins, and nullopt means none of the three is a known decoration.
std::optional<Decoration> decorationOf(const Modifier& modifier) {
    for (const std::string& operand : modifier.operands)
        if (auto d = Decoration::fromDecorationWord(operand)) return d;
    if (auto d = Decoration::fromDecorationWord(modifier.canonical)) return d;
    std::string_view text = modifier.canonical;
    if (text.starts_with("with ")) text.remove_prefix(5);
    return Decoration::fromDecorationWord(text);
}

float distance(Vec3 a, Vec3 c) {
    const float dx = a.x - c.x, dy = a.y - c.y, dz = a.z - c.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// RibbonGeometry::onBackbone answered from an index of the samples by
// residue, so a ladder of thousands of rungs never scans every sample per rung.
class BackboneIndex {
public:
    // Samples are filed in ascending order under their residue. The index keeps a reference to the
    // geometry and positions into its samples, so the geometry must outlive it and its samples
    // must not change meanwhile.
    explicit BackboneIndex(const RibbonGeometry& geometry) : geometry_(geometry) {
        for (std::size_t i = 0; i < geometry.samples.size(); ++i)
            byResidue_[geometry.samples[i].residueIndex].push_back(i);
    }

    // Looks at the samples of the residue and its two neighbours, falls back to a scan of them all
    // when those three have none, and lets refinedNear work out the final point from the nearest
    // sample. With no samples at all the point comes back unchanged.
    Vec3 onBackbone(Vec3 point, std::int32_t residue) const {
        const auto& samples = geometry_.samples;
        if (samples.empty()) return point;
        std::size_t nearest = samples.size();
        float best = 0;
        // Ties go to the earlier sample, as in a scan in sample order.
        auto consider = [&](std::size_t i) {
            const float d = squared(samples[i].position, point);
            // A nearest equal to samples.size() means nothing has been found yet, so the starting
            // 0 in best is not compared. The index test on equal distances is needed because
            // candidates arrive residue by residue, which need not be sample order.
            if (nearest == samples.size() || d < best || (d == best && i < nearest)) nearest = i, best = d;
        };
        // The bounds are worked out in 64 bits, so stepping one below or above an extreme residue
        // index does not overflow.
        for (std::int64_t r = std::int64_t(residue) - 1; r <= std::int64_t(residue) + 1; ++r)
            if (const auto found = byResidue_.find(std::int32_t(r)); found != byResidue_.end())
                for (std::size_t i : found->second) consider(i);
        if (nearest == samples.size())
            for (std::size_t i = 0; i < samples.size(); ++i) consider(i);
        return geometry_.refinedNear(point, nearest);
    }

private:
    // Ranking by squared distance gives the same nearest sample as the true distance and saves a
    // square root per candidate.
    static float squared(Vec3 a, Vec3 c) {
        const float dx = a.x - c.x, dy = a.y - c.y, dz = a.z - c.z;
        return dx * dx + dy * dy + dz * dz;
    }
    const RibbonGeometry& geometry_;
    std::unordered_map<std::int32_t, std::vector<std::size_t>> byResidue_;
};

// Counts the bases and measures how closely the rungs meet the strand. It takes one part's
// geometry with that part's own options, and says nothing when there are no rungs or the bases are
// hidden.
void reportLadder(Build& b, const RibbonGeometry& geometry, const RibbonOptions& options) {
    if (geometry.rungs.empty() || options.bases == BaseStyle::hidden) return;
    const BackboneIndex backbone(geometry);
    std::int64_t purines = 0, ribose = 0;
    float widest = 0;
    const bool filled = options.bases.fillsRings();
    for (const RibbonRung& rung : geometry.rungs) {
        // A purine's fused rings have nine atoms, and any other ring size is counted as
        // pyrimidine: 10 rungs of which 4 have nine atoms are reported as 4 purine, 6 pyrimidine.
        if (rung.base.ring.size() == 9) ++purines;
        if (rung.sugar) ++ribose;
        const Vec3 q = backbone.onBackbone(rung.backbonePoint(filled), rung.residueIndex);
        // The gap of a rung is how far its backbone point q moves when it is put on the backbone a
        // second time; the largest over the rungs is reported.
        widest = std::max(widest, distance(q, backbone.onBackbone(q, rung.residueIndex)));
    }
    const std::int64_t rungs = std::int64_t(geometry.rungs.size());
    const std::string extra = options.bases == BaseStyle::filled ? " + " + std::to_string(ribose) + " ribose" : "";
    b.report(tag("ladder") + std::to_string(rungs) + " bases " + std::string(options.bases.describing()) + extra +
             " (" + std::to_string(purines) + " purine, " + std::to_string(rungs - purines) +
             " pyrimidine), joined to the strand, widest gap " + numbers::fixed(widest, 3) + " Å");
}

// The options a show statement's decorations set, starting from `options`:
// "without arrows" and the base styles as RibbonOptions reads them, and
// "with arrows" turning arrows back on.
RibbonOptions withDecorations(RibbonOptions options, const Statement& statement) {
    // Modifiers are applied in order, each starting from the options the one before it left, so a
    // later decoration wins over an earlier one on the same setting.
    for (const Modifier& m : statement.modifiers) {
        if (m.kind != Modifier::Kind::withDecoration) continue;
        if (const auto d = decorationOf(m)) {
            options = RibbonOptions::fromDecorations({*d}, options);
            continue;
        }
        const std::string text = text::lowercased(m.canonical);
        // Reached only for wording decorationOf does not know. The "without" test keeps an
        // unrecognised phrase such as "without any arrows" from switching arrows on.
        if (!text.starts_with("without") && text.find("arrow") != std::string::npos) options.arrows = true;
    }
    return options;
}

// Tries the decorations from two opposite starting points, because one alone would miss a
// decoration that sets what is already there: "with arrows" changes nothing from arrows on, but
// shows up from arrows off.
bool changesRibbonOptions(const Statement& statement) {
    return withDecorations(RibbonOptions(true, BaseStyle::filled), statement) !=
               RibbonOptions(true, BaseStyle::filled) ||
           withDecorations(RibbonOptions(false, BaseStyle::hidden), statement) !=
               RibbonOptions(false, BaseStyle::hidden);
}

// Residues share a group when both style and options are equal; its position in the groups list is
// the number stored per residue.
struct Group {
    Style style;
    RibbonOptions options;
};

} // namespace

namespace {

// A chain whose every heavy atom is drawn as an opaque full-size sphere holds
// its whole ribbon inside them: the ribbon is not built for it, so nothing is
// meshed, traced or kept in memory for a picture that cannot show it.
void hideBuriedChains(Build& b, const std::vector<int>& assigned, std::vector<char>& shown) {
    // Any transparency in the scene turns this shortcut off, since a ribbon could then show
    // through the spheres.
    if (!b.scene.transparency.empty()) return;
    const Structure& s = b.structure;
    const auto buriedAtom = [&](std::int64_t i) {
        const std::size_t k = std::size_t(i);
        // Hydrogens count as buried whatever their style or visibility, so a hidden or unstyled
        // hydrogen does not bring the ribbon back.
        if (s.atoms.elementZ[i] == 1) return true;
        if (k >= b.visible.size() || !b.visible[k] || k >= b.atomStyle.size() || !b.atomStyle[k]) return false;
        const std::optional<float> scale = b.atomStyle[k]->sphereRadiusScale();
        // Ball-and-stick fails here through its smaller scale or its bonds, either of which would
        // leave the ribbon in view.
        return scale && *scale >= 1.0f && !b.atomStyle[k]->drawsBonds();
    };
    // Each chain starts as buried and loses that at its first exposed atom. The separate drawn
    // flag keeps a chain with no ribbon residues, which would stay "buried" untested, out of the
    // count and the report.
    std::vector<char> chainBuried(s.chains.size(), 1), chainDrawn(s.chains.size(), 0);
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        const Residue& residue = s.residues[r];
        if (residue.chainIndex < 0 || std::size_t(residue.chainIndex) >= s.chains.size()) continue;
        // Only residues that would draw a ribbon are tested: if 60 of a chain's 100 residues are
        // shown in a polymer style, the atoms of the other 40 have no say.
        if (assigned[r] < 0 || !shown[r]) continue;
        const std::size_t c = std::size_t(residue.chainIndex);
        chainDrawn[c] = 1;
        for (std::int64_t i = residue.atoms.lower; i < residue.atoms.upper && chainBuried[c]; ++i)
            if (!buriedAtom(i)) chainBuried[c] = 0;
    }
    std::size_t buried = 0;
    for (std::size_t c = 0; c < s.chains.size(); ++c) buried += chainDrawn[c] && chainBuried[c] ? 1 : 0;
    if (buried == 0) return;
    for (std::size_t r = 0; r < s.residues.size(); ++r) {
        const std::int32_t c = s.residues[r].chainIndex;
        if (c >= 0 && std::size_t(c) < s.chains.size() && chainDrawn[std::size_t(c)] && chainBuried[std::size_t(c)])
            shown[r] = 0;
    }
    b.report(tag("ribbon") + std::to_string(buried) +
             (buried == 1 ? " chain lies wholly inside its full-size spheres: no ribbon is built for it"
                          : " chains lie wholly inside their full-size spheres: no ribbon is built for them"));
}

} // namespace

// Marks the show lines whose style a later hide names. For "show as cartoon", "hide cartoon",
// "show as cartoon" the result is true, false, false: the hide reaches back only to the lines
// before it, and the last show stands.
std::vector<bool> takenBackStyles(Build& b) {
    const auto& lines = b.parsedScript();
    std::vector<bool> takenBack(lines.size(), false);
    std::map<std::string, std::vector<std::size_t>, std::less<>> pending;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Statement& statement = lines[k].statement;
        if (statement.verb == Verb::show) {
            if (const auto word = statement.firstOperand(Modifier::Kind::asStyle)) pending[*word].push_back(k);
        } else if (statement.verb == Verb::hide && statement.object) {
            // A hide whose object is not a style word is about atoms and takes back no show line.
            if (const auto word = SceneState::namesAStyle(statement.object->text())) {
                const auto found = pending.find(*word);
                if (found == pending.end()) continue;
                for (std::size_t j : found->second) takenBack[j] = true;
                // Forgetting the lines already taken back lets the same style collect afresh from
                // the next show.
                pending.erase(found);
            }
        }
    }
    return takenBack;
}

// Answers from the statements alone, with the same two tests polymerStyle uses, and resolves no
// subject. It is therefore true even when the style's subject matches no atoms.
bool showsPolymerStyle(Build& b) {
    const auto& lines = b.parsedScript();
    const std::vector<bool> takenBack = takenBackStyles(b);
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (!takenBack[k] && polymerStyleOf(lines[k].statement)) return true;
    return false;
}

// Leaves the ribbon, its geometry, residue colours, style and options in b.state and rewrites
// b.visible. When no polymer-style line stands it sets only ribbonHidden and returns, with atom
// visibility untouched.
void polymerStyle(Build& b) {
    const auto& lines = b.parsedScript();
    const std::vector<bool> takenBack = takenBackStyles(b);
    const std::int64_t residueCount = std::int64_t(b.structure.residues.size());

    // Each residue's polymer style and options, as the script's lines in order
    // leave them: a later polymer-style statement takes over the residues it
    // names, and a show statement that only decorates changes the options of
    // the residues it names that a polymer style already draws.
    std::vector<Group> groups;
    // Returns the existing index for an equal style and options, else adds a group. Adding can
    // reallocate the list, so no reference into groups may be held across a call.
    const auto groupOf = [&](Style style, RibbonOptions options) -> int {
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (groups[g].style == style && groups[g].options == options) return int(g);
        groups.push_back({style, options});
        return int(groups.size()) - 1;
    };
    std::vector<int> assigned(std::size_t(residueCount), -1);
    // Keeps two outcomes apart: nullopt when there is no subject or it does not resolve, and an
    // all-zero vector when it resolves but touches no residue. One selected atom is enough to mark
    // its residue.
    const auto residuesOf = [&](const Statement& statement) -> std::optional<std::vector<char>> {
        const std::optional<Selection> selection =
            statement.object ? b.resolveObject(*statement.object) : std::optional<Selection>();
        if (!selection) return std::nullopt;
        std::vector<char> marked(std::size_t(residueCount), 0);
        forEachAtom(*selection, b.n, [&](std::int64_t i) {
            const std::int32_t r = b.structure.atoms.residueIndex[i];
            if (r >= 0 && r < residueCount) marked[std::size_t(r)] = 1;
        });
        return marked;
    };

    // The group of the latest polymer-style statement: the figure's style and options.
    int latest = -1;
    bool anyMatched = false;
    std::vector<std::string> unmatched;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Statement& statement = lines[k].statement;
        if (statement.verb != Verb::show || takenBack[k]) continue;
        if (const auto style = polymerStyleOf(statement)) {
            // Options start from the defaults here, so a new style line does not inherit
            // decorations from an earlier one.
            const int g = groupOf(*style, withDecorations(RibbonOptions(), statement));
            const auto marked = residuesOf(statement);
            if (!marked) {
                // No subject, or one the engine refuses: every visible residue.
                std::fill(assigned.begin(), assigned.end(), g);
                latest = g;
                anyMatched = true;
                continue;
            }
            const bool any = std::find(marked->begin(), marked->end(), 1) != marked->end();
            if (!any) {
                // The object is present here, since residuesOf returns marks only for a statement
                // that has one. The line is noted only when an earlier style line matched and so
                // stays in force.
                if (anyMatched) unmatched.push_back(statement.object->text());
                // A first style line that matches nothing still sets the figure's style, which
                // keeps the function from returning early below and gives the empty geometry a
                // group to use.
                if (latest < 0) latest = g;
                continue;
            }
            for (std::size_t r = 0; r < marked->size(); ++r)
                if ((*marked)[r]) assigned[r] = g;
            latest = g;
            anyMatched = true;
        } else if (!statement.firstOperand(Modifier::Kind::asStyle) && anyMatched && changesRibbonOptions(statement)) {
            const auto marked = residuesOf(statement);
            // Maps each old group to its decorated counterpart, -1 meaning not worked out yet.
            // With all residues in group 0 with arrows, "without arrows" on chain A makes group 1,
            // moves A's residues there and leaves the others in 0.
            std::vector<int> moved(groups.size(), -1);
            for (std::size_t r = 0; r < assigned.size(); ++r) {
                const int g = assigned[r];
                if (g < 0 || (marked && !(*marked)[r])) continue;
                if (moved[std::size_t(g)] < 0) {
                    // Taken by copy because groupOf may grow the list and move its elements.
                    const Group before = groups[std::size_t(g)];
                    moved[std::size_t(g)] = groupOf(before.style, withDecorations(before.options, statement));
                    moved.resize(groups.size(), -1);
                }
                assigned[r] = moved[std::size_t(g)];
            }
            // The figure's style and options follow as soon as some of the latest group's residues
            // moved, even if others stayed behind.
            if (latest >= 0 && std::size_t(latest) < moved.size() && moved[std::size_t(latest)] >= 0)
                latest = moved[std::size_t(latest)];
        }
    }
    if (latest < 0) {
        b.state.ribbonHidden = true;
        return;
    }
    if (anyMatched)
        for (auto text = unmatched.rbegin(); text != unmatched.rend(); ++text)
            b.report(tag("show") + *text +
                     " as a polymer style matched nothing here; the earlier polymer style stands");

    // One atom the script shows is enough for its residue to keep its ribbon.
    std::vector<char> shown(std::size_t(residueCount), 0);
    for (std::int64_t i = 0; i < b.n; ++i) {
        if (!b.shownByScript[std::size_t(i)]) continue;
        const std::int32_t r = b.structure.atoms.residueIndex[i];
        if (r >= 0 && r < residueCount) shown[std::size_t(r)] = 1;
    }

    // Has to come before the loops at the end that rewrite b.visible: once the polymer subjects'
    // atoms are cleared there, the test would no longer see the spheres.
    hideBuriedChains(b, assigned, shown);

    // A residue's ribbon takes the colour of the atom it is drawn through
    // (CA, else P, else C4'), so a colouring of a residue's other atoms
    // leaves its cartoon as it was; a residue without one takes the first
    // colour of its atoms that is not the default.
    std::vector<std::uint8_t> colours(std::size_t(residueCount), 0);
    // Rank of the atom that set each residue's colour; 0 means no guide atom has been met yet.
    std::vector<std::uint8_t> guideRank(std::size_t(residueCount), 0);
    // The ribbon's own slots leave out colouring by element, so a cartoon is not painted by atom
    // type; the plain slots stand in when the sizes differ.
    const std::vector<std::uint8_t>& slots = b.ribbonSlots.size() == b.slots.size() ? b.ribbonSlots : b.slots;
    // The rank of each interned atom name, worked out once rather than per atom.
    std::vector<std::uint8_t> nameRank(b.structure.atomNames.size(), 0);
    for (std::size_t k = 0; k < nameRank.size(); ++k) {
        const std::string& name = b.structure.atomNames[k];
        nameRank[k] = name == "CA" ? 3 : name == "P" ? 2 : name == "C4'" || name == "C4*" ? 1 : 0;
    }
    const auto& nameIDs = b.structure.atoms.nameID;
    for (std::int64_t i = 0; i < b.n; ++i) {
        const std::int32_t r = b.structure.atoms.residueIndex[i];
        if (r < 0 || r >= residueCount) continue;
        const std::int32_t id = std::size_t(i) < nameIDs.size() ? nameIDs[std::size_t(i)] : -1;
        const std::uint8_t slot = slots[std::size_t(i)],
                           rank = id >= 0 && std::size_t(id) < nameRank.size() ? nameRank[std::size_t(id)] : 0;
        std::uint8_t& held = guideRank[std::size_t(r)];
        // With N in slot 5, CA in slot 7 and C in slot 5, the residue goes to 5, then 7, and stays
        // there. The strict comparison keeps the first of two atoms of equal rank, and a guide
        // atom in slot 0 holds its place because its rank is no longer 0.
        if (rank > held || (held == 0 && colours[std::size_t(r)] == 0)) {
            colours[std::size_t(r)] = slot;
            held = rank;
        }
    }

    // One geometry and mesh per group, merged into the figure's one ribbon.
    std::optional<SecondaryStructure> secondary;
    auto geometry = std::make_shared<RibbonGeometry>();
    auto mesh = std::make_shared<RibbonMesh>();
    bool built = false;
    std::vector<std::pair<Style, std::pair<std::size_t, std::size_t>>> counts;
    struct Part {
        Group group;
        RibbonGeometry geometry;
    };
    std::vector<Part> parts;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::set<std::int64_t> draw;
        // Residues come in ascending order, so the end of the set is the right hint for each
        // insertion.
        for (std::size_t r = 0; r < assigned.size(); ++r)
            if (assigned[r] == int(g) && shown[r]) draw.insert(draw.end(), std::int64_t(r));
        if (draw.empty()) continue;
        // Assigned once for the whole structure, on the first group that has something to draw,
        // and shared by the groups after it.
        if (!secondary) secondary = DSSP::assign(b.structure);
        parts.push_back({groups[g], RibbonBuilder::build(b.structure, secondary, draw)});
    }
    if (parts.empty()) {
        // Nothing to draw: the latest style still stands, over an empty geometry.
        b.state.ribbonHidden = true;
        parts.push_back({groups[std::size_t(latest)], RibbonGeometry()});
    }
    for (const Part& part : parts) {
        const RibbonGeometry& own = part.geometry;
        // Segments are index ranges into the samples, so they shift by what is already merged:
        // after a first part of 120 samples, a segment 0 to 40 becomes 120 to 160. The offset must
        // be read before the new samples go in.
        const std::size_t offset = geometry->samples.size();
        geometry->samples.insert(geometry->samples.end(), own.samples.begin(), own.samples.end());
        for (const SampleRange& segment : own.segments)
            geometry->segments.push_back({segment.lower + offset, segment.upper + offset});
        geometry->rungs.insert(geometry->rungs.end(), own.rungs.begin(), own.rungs.end());
        // Counts are kept per style, not per group, so two groups that differ only in options
        // share one report line.
        auto count =
            std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == part.group.style; });
        if (count == counts.end()) count = counts.insert(counts.end(), {part.group.style, {0, 0}});
        count->second.first += own.samples.size();
        count->second.second += own.segments.size();

        RibbonMesh piece;
        const bool pieceBuilt = piece.build(
            own, part.group.style, part.group.options,
            [&](std::int32_t r) -> std::uint8_t { return r >= 0 && r < residueCount ? colours[std::size_t(r)] : 0; },
            [&](std::int32_t r) { return b.selectedResidues.contains(r); },
            [&](std::int32_t r) -> std::int64_t {
                return r >= 0 && r < residueCount ? b.structure.residues[r].atoms.lower : -1;
            });
        // One piece that both builds and appends is enough for the figure to have a ribbon; a
        // piece that fails is left out without stopping the rest.
        if (pieceBuilt && mesh->append(piece.vertices(), piece.indices())) built = true;
    }
    // The surface, map wires and unit cell travel in the ribbon's mesh, so they are added before
    // the upload and only when there is a ribbon to carry them.
    if (built) {
        if (b.surfaceForRibbon && !b.surfaceForRibbon->vertices.empty())
            b.state.surfaceInRibbon = mesh->append(b.surfaceForRibbon->vertices, b.surfaceForRibbon->indices);
        if (b.state.mapMesh && !b.state.mapMesh->vertices.empty())
            mesh->appendLines(b.state.mapMesh->vertices, MapIsosurface::wireIndices(b.state.mapMesh->indices, true));
        appendUnitCell(b, *mesh);
        try {
            auto buffers = std::make_shared<RibbonMeshBuffers>(b.device);
            if (buffers->upload(*mesh)) {
                // Mesh and buffers are stored together after a successful upload, so a failed
                // upload or an Error sets neither.
                b.state.ribbon = mesh;
                b.state.ribbonBuffers = std::move(buffers);
            }
        } catch (const Error&) {}
    }
    // Without a ribbon the surface is not carried by one either, whatever append returned above.
    if (!b.state.ribbon) b.state.surfaceInRibbon = false;
    b.state.ribbonGeometry = geometry;
    b.state.ribbonResidueColours = std::move(colours);

    // Hiding and showing again are two full passes. In a single pass, a polymer subject that comes
    // later in the map would clear atoms an atom style had just shown.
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
        if (style && (style->group() == StyleGroup::polymer || style->group() == StyleGroup::surface)) continue;
        if (const auto selection = b.resolveSubject(subject))
            forEachAtom(*selection, b.n, [&](std::int64_t i) {
                if (mayShow(i)) b.visible[std::size_t(i)] = true;
            });
    }

    // The figure records one style and one set of options, those of the latest group, even when
    // its parts were drawn with several.
    b.state.ribbonStyle = groups[std::size_t(latest)].style;
    b.state.ribbonOptions = groups[std::size_t(latest)].options;
    for (const auto& [style, count] : counts)
        b.report(std::string(style.rawValue()) + "   " + std::to_string(count.first) + " samples, " +
                 std::to_string(count.second) + " segments");
    // The parts' geometries were copied into the merged one, not moved, so their samples and rungs
    // are still whole here.
    for (const Part& part : parts) reportLadder(b, part.geometry, part.group.options);
}

} // namespace quib::scenebuild
