// What figure export takes from the live canvas: the still camera of the whole structure, and the ligand weight note.

#include <cstdio>

#include "QUIBApp/Canvas/CanvasEngine.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/RenderAttributes.hpp"
#include "QUIBData/Chemistry/ChemicalFormula.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"

namespace quib {

// With no last structure the sphere list stays empty, and the still is framed from the live
// camera, aspect and padding alone. The live camera itself is not changed, because the method is
// const and hands back a new one.
Camera CanvasEngine::exportCamera() const {
    const VisibleFrame frame = visibleFrame();
    std::vector<Vec4> spheres;
    if (lastStructure_) {
        const RenderAttributes attributes = RenderAttributes::make(*lastStructure_, std::nullopt, 1.0f);
        spheres.reserve(attributes.positionRadius.size());
        for (const PositionRadius& p : attributes.positionRadius) spheres.push_back({p.x, p.y, p.z, p.radius});
    }
    return CanvasWorkspace::still(camera_, spheres, frame.aspect, frame.padding);
}

std::optional<std::string> CanvasWorkspace::weightNote(std::int64_t index, const Structure& structure) {
    if (index < 0 || index >= std::int64_t(structure.residues.size())) return std::nullopt;
    const Residue& residue = structure.residues[std::size_t(index)];
    // Upper-casing serves the water test only; the component lookup below uses the residue's code
    // as it is written.
    if (ComponentCodes::isWater(text::uppercased(residue.compID)) || structure.inPolymer(index)) return std::nullopt;
    const auto component = structure.components.find(residue.compID);
    if (component == structure.components.end()) return std::nullopt;
    // A weight stated by the component wins. The formula is parsed only when none is stated, and
    // one that cannot be parsed leaves the weight empty.
    std::optional<double> weight = component->second.formulaWeight;
    if (!weight && component->second.formula)
        if (const auto formula = ChemicalFormula::parse(*component->second.formula))
            weight = formula->molecularWeight();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // weights.
    if (!weight || !(*weight > 0)) return std::nullopt;
    char note[64];
    // Two decimals: a weight of 180.156 reads "180.16 Da" after the dot. snprintf cuts at the
    // buffer's size, so an absurdly large weight cannot overrun it.
    std::snprintf(note, sizeof note, " \u00b7 %.2f Da", *weight);
    return std::string(note);
}

} // namespace quib
