// Assembly copies and symmetry mates drawn by instancing, and the unit-cell box.

#include <set>

#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBRender/Scene/PaletteTexture.hpp"
#include "QUIBRender/Scene/SceneBuild.hpp"

namespace quib::scenebuild {

namespace {

// Counts different provenance texts rather than instances, so entries "1", "1", "2" give 2. It
// takes a range so that symmetryMates can leave out its first entry while assemblyCopies counts
// the whole list.
std::int64_t distinctProvenance(std::vector<AssemblyInstance>::const_iterator first,
                                std::vector<AssemblyInstance>::const_iterator last) {
    std::set<std::string> texts;
    for (auto it = first; it != last; ++it) texts.insert(it->provenance);
    return std::int64_t(texts.size());
}

// The renderer draws every atom in every copy, copy 0 untransformed, so an
// assembly is drawn right only when it holds the identity and each of its
// copies moves every chain of the file.
bool copiesAreWhole(const std::vector<AssemblyInstance>& instances, const Structure& structure) {
    // Starts false and needs one identity transform to turn true, so an empty instance list is
    // rejected.
    bool identity = false;
    std::set<std::string, std::less<>> chains;
    for (const Chain& chain : structure.chains) chains.insert(chain.labelAsymID);
    for (const AssemblyInstance& instance : instances) {
        identity = identity || instance.transform.isIdentity();
        // Rebuilt for each instance, because each copy has to move every chain by itself; chains
        // split between two copies do not add up to a whole one. Identifiers an instance names
        // beyond those in the structure are ignored.
        const std::set<std::string, std::less<>> moved(instance.asymIDs.begin(), instance.asymIDs.end());
        for (const std::string& chain : chains)
            if (!moved.contains(chain)) return false;
    }
    return identity;
}

} // namespace

void assemblyCopies(Build& b) {
    std::vector<AssemblyInstance> instances;
    try {
        instances = AssemblyExpander::instances(b.structure);
    } catch (const Error&) {
        return;
    }
    bool moves = false;
    // Stays false for an empty list as well as for one holding only identities. Either way the
    // plain model already shows the whole assembly, so the function ends without a report.
    for (const AssemblyInstance& instance : instances) moves = moves || !instance.transform.isIdentity();
    if (!moves) return;
    if (!copiesAreWhole(instances, b.structure)) {
        b.report(tag("assembly") + "not drawn: its copies are not whole copies of the deposited model");
        return;
    }
    // The identity leads, as instance 0 is drawn untransformed.
    for (std::size_t k = 0; k < instances.size(); ++k)
        if (instances[k].transform.isIdentity()) {
            // Moves the one element at k to the front and shifts those before it back by one,
            // keeping their order: A, B, I, C with the identity at k = 2 becomes I, A, B, C.
            // copiesAreWhole has already established that an identity exists.
            std::rotate(instances.begin(), instances.begin() + std::ptrdiff_t(k),
                        instances.begin() + std::ptrdiff_t(k) + 1);
            break;
        }
    try {
        b.state.instances = std::make_shared<InstanceTransforms>(*b.device, instances);
    } catch (const Error&) {
        return;
    }
    b.report(tag("assembly") + std::to_string(b.state.instances->count()) + " copies (" +
             std::to_string(distinctProvenance(instances.begin(), instances.end())) + " distinct operations)");
}

void symmetryMates(Build& b) {
    if (!b.scene.symmetryMateRadius) return;
    const double radius = *b.scene.symmetryMateRadius;
    // Instances already set here are taken to be the assembly's, so assemblyCopies has to run
    // before this function. The two share one instance slot and the assembly keeps it.
    if (b.state.instances) {
        b.report(tag("symmetry") +
                 "not drawn: this structure already draws its biological assembly, and an assembly operator composed "
                 "with a crystal operator places a copy nowhere the file describes. Hide the assembly first.");
        return;
    }
    std::vector<AssemblyInstance> mates;
    try {
        mates = SymmetryExpander::mates(b.structure, radius, 1);
    } catch (const Error&) {
        mates.clear();
    }
    bool moves = false;
    for (const AssemblyInstance& mate : mates) moves = moves || !mate.transform.isIdentity();
    // A list holding only identities adds nothing to the picture, so no instance buffer is made
    // for it.
    if (moves) {
        try {
            b.state.instances = std::make_shared<InstanceTransforms>(*b.device, mates);
        } catch (const Error&) {
            b.state.instances.reset();
        }
    }
    if (b.state.instances) {
        // The first entry stands for the model itself and is left out of both figures: 5 instances
        // are reported as 4 mates. The size test keeps begin() + 1 inside the list.
        const std::int64_t operations = mates.size() > 1 ? distinctProvenance(mates.begin() + 1, mates.end()) : 0;
        b.report(tag("symmetry") + std::to_string(b.state.instances->count() - 1) + " mate(s) within " +
                 doubleText(radius) + " Å, by " + std::to_string(operations) + " operator-and-translation(s)");
        return;
    }
    b.report(tag("symmetry") + "no mate comes within " + doubleText(radius) + " Å" +
             (b.structure.cell ? "" : " — this file states no unit cell"));
}

void appendUnitCell(Build& b, RibbonMesh& mesh) {
    if (!b.scene.unitCellShown || !b.structure.cell) return;
    const float slot = float(PaletteTexture::greySlot(55).value_or(0));
    std::vector<MeshVertex> vertices;
    // Corners are pushed in the order the cell gives them, because the edge pairs below refer to
    // them by position.
    for (const auto& corner : b.structure.cell->corners())
        vertices.push_back({corner[0], corner[1], corner[2], slot, 0, 0, 1, 0});
    std::vector<std::uint32_t> lines;
    // Each edge adds two consecutive indices, one line segment, counted from 0 within this box's
    // own vertices.
    for (const auto& [from, to] : UnitCell::edges()) {
        lines.push_back(std::uint32_t(from));
        lines.push_back(std::uint32_t(to));
    }
    mesh.appendLines(vertices, lines);
}

} // namespace quib::scenebuild
