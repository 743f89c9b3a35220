// Atom surfaces (meshed or raymarched), the map drawn as a surface, carving
// and surface transparency.

#include <cstdio>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/SurfaceCoverage.hpp"
#include "QUIBRender/Geometry/MapIsosurface.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"
#include "QUIBRender/Geometry/SurfaceBuilder.hpp"

namespace quib::scenebuild {

namespace {

constexpr float mapVoxelSize = 0.6f;
// Cell size handed to the atom colour field that meshMode uses to colour the surface.
constexpr float colourCell = 6.0f;

// Lowercases first, since containsWord is case-sensitive: "The Map" matches, "bitmap" does not.
bool namesTheMap(std::string_view subject) { return containsWord(text::lowercased(subject), "map"); }

bool isSurfaceWord(std::string_view word) {
    // A word that is no known style gives an empty result and counts as not a surface.
    const auto style = Style::fromRawValue(word);
    return style && style->group() == StyleGroup::surface;
}

std::vector<Vec3> positionsOf(const Build& b, const Selection& selection) {
    std::vector<Vec3> points;
    forEachAtom(selection, b.n, [&](std::int64_t i) {
        points.push_back({b.structure.atoms.x[i], b.structure.atoms.y[i], b.structure.atoms.z[i]});
    });
    return points;
}

std::string carveLine(const std::string& key, float radius, const std::string& around, std::int64_t before,
                      std::int64_t after) {
    return tag("carve") + key + " to " + numbers::fixed(radius, 1) + " Å around " + around + " · " +
           std::to_string(before) + " → " + std::to_string(after) + " triangles";
}

// Builds one mesh over all surfaced atoms, carves it, uploads it, and only then changes the scene
// state and hides the atoms. Any return before that point leaves the atoms visible.
void meshMode(Build& b, const std::vector<std::pair<std::string, std::string>>& subjects, std::uint8_t fallback) {
    const auto& surfaced = b.state.surfacedAtoms;
    std::vector<Vec3> positions;
    std::vector<std::uint8_t> colours;
    positions.reserve(surfaced.size());
    colours.reserve(surfaced.size());
    // The two arrays run in parallel: colours[k] is the palette slot of the atom at positions[k].
    for (std::int64_t i : surfaced) {
        positions.push_back({b.structure.atoms.x[i], b.structure.atoms.y[i], b.structure.atoms.z[i]});
        colours.push_back(b.slots[std::size_t(i)]);
    }
    InterleavedMesh working;
    if (!surfaced.empty()) {
        const SurfaceBuilder::AtomColourField field(std::move(positions), std::move(colours), colourCell, fallback);
        working =
            SurfaceBuilder::mesh(b.structure, surfaced, SurfaceBuilder::Parameters{}, b.options.measureSurfaces, field)
                .mesh;
    }
    // Carves and transparencies are stored by subject, and this set limits them to subjects that
    // are drawn as surfaces.
    std::set<std::string, std::less<>> keys;
    for (const auto& [subject, word] : subjects) keys.insert(subject);
    for (const auto& [key, carve] : b.scene.inOrder(b.scene.carve)) {
        if (!keys.contains(key)) continue;
        if (carve.around.empty()) {
            b.report(tag("carve") + key + ": `with " + floatText(carve.radius) +
                     " Å carve` names nothing to carve around — say `around <selection>`");
            continue;
        }
        const auto around = b.resolveSubject(carve.around);
        if (!around) {
            b.report(tag("carve") + carve.around + ": " + b.failureText(carve.around));
            continue;
        }
        const std::int64_t before = working.triangleCount();
        // Each carve cuts what the previous one left. The mesh joins the atoms of all surfaced
        // subjects, so a carve keyed to one subject acts on the whole of it.
        working = SurfaceBuilder::carve(working, positionsOf(b, *around), carve.radius);
        b.report(carveLine(key, carve.radius, carve.around, before, working.triangleCount()));
    }
    // Covers both no surfaced atoms and a carve that removed everything. The carve reports have
    // been made by now, but no atom has been hidden.
    if (working.vertices.empty()) return;
    std::shared_ptr<RibbonMesh> uploaded;
    std::shared_ptr<RibbonMeshBuffers> buffers;
    try {
        uploaded = std::make_shared<RibbonMesh>();
        buffers = std::make_shared<RibbonMeshBuffers>(b.device);
        // The mesh and its buffers must both upload before anything is stored, so a failure cannot
        // hide the atoms with no surface to replace them.
        if (!uploaded->upload(working.vertices, working.indices) || !buffers->upload(*uploaded)) return;
    } catch (const Error&) {
        return;
    }
    auto mesh = std::make_shared<const InterleavedMesh>(std::move(working));
    b.state.surfaceMesh = mesh;
    b.state.surfacePaletteIndex = fallback;
    // The surface now stands in for these atoms, so their own drawing is switched off.
    for (std::int64_t i : surfaced) b.visible[std::size_t(i)] = false;
    std::optional<float> transparency;
    // There is one mesh and so one transparency: the first entry in scene order that names a
    // surfaced subject decides for all of them.
    for (const auto& [key, value] : b.scene.inOrder(b.scene.transparency))
        if (keys.contains(key)) {
            transparency = value;
            break;
        }
    // Only values strictly between 0 and 1 are blended. A transparency of 0.3 becomes an alpha of
    // 0.7.
    const bool transparent = transparency && *transparency > 0 && *transparency < 1;
    if (transparent) {
        b.state.surfaceAlpha = 1 - *transparency;
        // Handed on to transparentSurface, which makes the upload that is drawn blended; it
        // therefore has to run after this function.
        b.transparentMesh = mesh;
    }
    const bool polymer = showsPolymerStyle(b);
    const std::string counts = tag("surface") + std::to_string(mesh->vertexCount()) + " vertices, " +
                               std::to_string(mesh->triangleCount()) + " triangles, " +
                               std::to_string(SurfaceBuilder::distinctColours(*mesh)) + " colours";
    // With a polymer style shown the model keeps the ribbon slot and the surface is stored beside
    // it. Without one, an opaque surface takes the ribbon slot itself. A transparent surface never
    // takes that slot and is left to transparentSurface.
    if (polymer) {
        b.state.surfaceOverModel = mesh;
        if (!transparent) b.surfaceForRibbon = mesh;
        b.report(counts + " — drawn over the polymer style rather than replacing it");
    } else if (!transparent) {
        b.state.ribbon = std::move(uploaded);
        b.state.ribbonBuffers = std::move(buffers);
        b.state.surfaceInRibbon = true;
        b.report(counts);
    }
}

void raymarchMode(Build& b, bool mapTookTheSlot, std::uint8_t fallback, const std::set<std::uint8_t>& distinct) {
    const auto& surfaced = b.state.surfacedAtoms;
    // There is one surfaceField, and the map is already in it. Returning here keeps the map and
    // leaves the atoms visible, as they are hidden only further down.
    if (mapTookTheSlot && !surfaced.empty()) {
        b.report(tag("mesh") + "the map and an atom surface both asked for the surface slot; the map is drawn and the "
                               "atom surface is not — say one or the other");
        return;
    }
    // Slot 0 counts as a colour too, so atoms with slots 0 and 5 are enough to bring up this
    // notice.
    if (distinct.size() >= 2)
        b.report(tag("surface") + "DRAWN IN ONE COLOUR. The colouring has " + std::to_string(distinct.size()) +
                 " over these atoms and the interactive surface carries one, so the legend describes the atoms and "
                 "NOT the surface you are looking at. Export the figure to get the real thing: the exported mesh is "
                 "coloured per vertex.");
    if (surfaced.empty()) return;
    SurfaceBuilder::FieldOutcome outcome = SurfaceBuilder::field(b.structure, surfaced, SurfaceBuilder::Parameters{});
    // Without a field there is nothing to march, so the atoms stay visible.
    if (!outcome.field) return;
    auto field = std::make_shared<const SparseSDF>(std::move(*outcome.field));
    b.state.surfaceField = field;
    b.state.surfacePaletteIndex = fallback;
    for (std::int64_t i : surfaced) b.visible[std::size_t(i)] = false;
    // The division is between integers and drops the remainder: 1535 bytes are reported as 1 KB.
    b.report(tag("surface") + std::to_string(field->brickCount()) + " bricks, " +
             std::to_string(field->storedBytes() / 1024) + " KB — raymarched");
}

} // namespace

// Finds word only where it stands alone. In "remap map" the hit at 2 fails because a letter
// precedes it, and the search goes on to the one at 6, which passes. The comparison is
// case-sensitive.
bool containsWord(std::string_view text, std::string_view word) {
    // Digits, the underscore and bytes from 0x80 up count as letters. Those bytes make up the
    // non-ASCII characters of UTF-8, so a word touching an accented letter is not taken as
    // separate.
    auto isLetter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               (static_cast<unsigned char>(c) >= 0x80);
    };
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isLetter(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool endsWord = end == text.size() || !isLetter(text[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Gathers the atoms of every subject styled as a surface, or the map's field, then hands over to
// meshMode or raymarchMode. The atom colours in b.slots must be settled before this runs, since
// both modes take theirs from there.
void surfaces(Build& b) {
    std::vector<std::pair<std::string, std::string>> subjects;
    for (auto& entry : b.scene.inOrder(b.scene.styles))
        if (isSurfaceWord(entry.second)) subjects.push_back(std::move(entry));
    if (subjects.empty()) return;
    bool mapTookTheSlot = false;
    for (const auto& [subject, word] : subjects) {
        // Atoms are tried first: a subject that resolves to a selection is never read as the map,
        // even if it contains that word.
        if (const auto selection = b.resolveSubject(subject)) {
            std::vector<std::int64_t> atoms;
            forEachAtom(*selection, b.n, [&](std::int64_t i) { atoms.push_back(i); });
            // Narrows the selection to what a surface should cover. The counts of what was left
            // out feed the report, so that the user learns why some selected atoms have no
            // surface.
            const SurfaceCoverage::Result covered = SurfaceCoverage::atoms(atoms, b.structure);
            if (covered.watersLeftOut + covered.othersLeftOut >= 1) {
                std::vector<std::string> parts;
                if (covered.watersLeftOut >= 1) parts.push_back(std::to_string(covered.watersLeftOut) + " water atoms");
                if (covered.othersLeftOut >= 1)
                    parts.push_back(std::to_string(covered.othersLeftOut) + " ion and small-molecule atoms");
                b.report(tag("surface") + subject + ": built over " + std::to_string(covered.atoms.size()) +
                         " atoms; " + text::join(parts, " and ") +
                         " left out, because a surface covers the macromolecule. `show water as surface` or `show the "
                         "ligand as surface` surfaces those.");
            }
            b.state.surfacedAtoms.insert(b.state.surfacedAtoms.end(), covered.atoms.begin(), covered.atoms.end());
        } else if (namesTheMap(subject)) {
            if (!b.options.map) {
                b.report(tag("mesh") + "the map: no volume was loaded. `load refine.mtz as the map` first");
                continue;
            }
            std::optional<MapIsosurface::ContourField> contour;
            try {
                contour = std::move(MapIsosurface::field(*b.options.map, b.options.mapSigma, mapVoxelSize).result);
            } catch (const Error&) {
                contour.reset();
            }
            if (contour) {
                // The map's contour goes straight into the state here, while atom surfaces wait
                // until all subjects have been read. The flag set below tells raymarchMode that
                // the slot is taken.
                b.state.surfaceField = std::make_shared<const SparseSDF>(std::move(contour->field));
                b.state.surfacePaletteIndex = 0;
                mapTookTheSlot = true;
                b.report(tag("mesh") + "the map at " + contour->contour.describe());
            } else {
                b.report(tag("mesh") + "the map has no contour: σ is " + floatText(b.options.map->sigma()) +
                         ", so no level is meaningful");
            }
        } else {
            b.report(tag("surface") + subject + ": " + b.failureText(subject));
        }
    }
    std::uint8_t fallback = 0;
    std::set<std::uint8_t> distinct;
    for (std::int64_t i : b.state.surfacedAtoms) {
        const std::uint8_t slot = b.slots[std::size_t(i)];
        // Keeps the first nonzero slot as the single colour: slots 0, 0, 5, 3 give 5. It stays 0
        // when no atom has another slot.
        if (fallback == 0 && slot != 0) fallback = slot;
        distinct.insert(slot);
    }
    if (b.options.surfaces == SceneRenderer::SurfaceMode::mesh)
        meshMode(b, subjects, fallback);
    else
        raymarchMode(b, mapTookTheSlot, fallback, distinct);
}

void transparentSurface(Build& b) {
    if (!b.transparentMesh) return;
    try {
        auto mesh = std::make_shared<RibbonMesh>();
        auto buffers = std::make_shared<RibbonMeshBuffers>(b.device);
        if (!mesh->upload(b.transparentMesh->vertices, b.transparentMesh->indices) || !buffers->upload(*mesh)) return;
        // Stored only after both uploads succeeded, so the mesh and its buffers are set together
        // or not at all.
        b.state.transparentSurface = std::move(mesh);
        b.state.transparentSurfaceBuffers = std::move(buffers);
    } catch (const Error&) {}
}

} // namespace quib::scenebuild
