/*
 * Assigns a material to each atom and composes one frame out of several draws. An empty per-atom
 * vector means that no material applies, and the other functions depend on that sign. render()
 * draws the rest's material first, reads that frame's IDs to decide which material owns each
 * pixel, then draws the further owned materials and copies their pixels over.
 */
#include "QUIBRender/Figure/SubjectMaterials.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "QUIBRender/Figure/TransparentFigure.hpp"

namespace quib {

std::vector<Material> SubjectMaterials::perAtom(const SceneState& scene, const Structure& structure,
                                                const std::optional<std::string>& selfName,
                                                const std::optional<StructureSet>& peers) {
    std::vector<Material> materials;
    for (const auto& [subject, word] : scene.inOrder(scene.materials)) {
        const auto material = Material::fromRawValue(word);
        if (!material) continue;
        const auto atoms = TransparentFigure::resolve(scene, structure, subject, selfName, peers);
        if (!atoms) continue;
        // Filled only once a subject has both a known material and a resolved selection, so a
        // scene without one returns the empty vector.
        if (materials.empty()) materials.assign(std::size_t(structure.atomCount()), Material::matte);
        for (const std::int64_t i : atoms->atomIndices())
            if (i >= 0 && std::size_t(i) < materials.size()) materials[std::size_t(i)] = *material;
    }
    return materials;
}

std::optional<Material> SubjectMaterials::commonest(const std::vector<Material>& perAtom,
                                                   const std::vector<std::int64_t>& atoms) {
    if (perAtom.empty()) return std::nullopt;
    std::array<std::int64_t, Material::caseCount> counts{};
    for (const std::int64_t i : atoms)
        if (i >= 0 && std::size_t(i) < perAtom.size()) ++counts[std::size_t(Material::Value(perAtom[std::size_t(i)]))];
    // max_element returns the first of equal maxima: counts of 2, 5, 5 give case 1.
    const auto most = std::max_element(counts.begin(), counts.end());
    // All counts are also zero when the given indices all lie outside the per-atom vector.
    if (*most == 0) return std::nullopt;
    return Material(Material::Value(most - counts.begin()));
}

Material SubjectMaterials::rest(const std::vector<Material>& perAtom) {
    if (perAtom.empty() || std::find(perAtom.begin(), perAtom.end(), Material::matte) != perAtom.end())
        return Material::matte;
    return *std::min_element(perAtom.begin(), perAtom.end(),
                             [](Material a, Material b) { return Material::Value(a) < Material::Value(b); });
}

Frame SubjectMaterials::render(const std::vector<Material>& perAtom, const std::function<Frame(Material)>& draw,
                               std::optional<Material> unnamed) {
    if (perAtom.empty()) return draw(Material::matte);
    const std::set<Material::Value> used = [&] {
        std::set<Material::Value> all;
        for (const Material m : perAtom) all.insert(Material::Value(m));
        return all;
    }();
    const Material rest = SubjectMaterials::rest(perAtom);
    Frame frame = draw(rest);
    // One material needs no second draw, and without IDs no pixel can be given to an atom.
    if (used.size() < 2 || frame.ids.empty()) return frame;

    const std::size_t pixels = std::min(frame.ids.size(), frame.colour.size() / 4);
    std::vector<std::uint8_t> own(pixels, std::uint8_t(Material::Value(rest)));
    std::set<Material::Value> shown;
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint32_t id = frame.ids[p];
        const auto atom = Frame::marking(id);
        // A pixel counts as drawn when it belongs to a bond or its depth is nearer than the far
        // value 1, so empty background does not take the unnamed material.
        const bool drawn = id == Frame::bondSentinel || (p < frame.depth.size() && frame.depth[p] < 1.0f);
        if ((!atom || *atom < 0) && !(unnamed && drawn)) continue;
        // With 100 atoms, an ID naming atom 230 reads entry 30.
        const Material m = atom && *atom >= 0 ? perAtom[std::size_t(*atom) % perAtom.size()] : *unnamed;
        own[p] = std::uint8_t(Material::Value(m));
        if (m != rest) shown.insert(Material::Value(m));
    }
    for (const Material::Value value : shown) {
        const Frame other = draw(Material(value));
        // A draw of another size cannot be matched pixel by pixel, so its pixels keep the colour
        // of the rest's render.
        if (other.width != frame.width || other.height != frame.height || other.colour.size() < 4 * pixels) continue;
        // Only colour is copied; IDs and depth stay those of the first draw.
        for (std::size_t p = 0; p < pixels; ++p)
            if (own[p] == std::uint8_t(value))
                std::copy_n(other.colour.begin() + std::ptrdiff_t(4 * p), 4, frame.colour.begin() + std::ptrdiff_t(4 * p));
    }
    return frame;
}

} // namespace quib
