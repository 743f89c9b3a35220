#pragma once

// The 1UBQ cartoon the traced benchmarks draw, framed for a 4:3 picture.

#include <memory>
#include <vector>

#include "QUIBData/Analysis/SecondaryStructure.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBRender/Geometry/RibbonBuilder.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"
#include "QUIBRender/Scene/Camera.hpp"

namespace quib::bench {

// The 1UBQ cartoon in three colours by residue, its camera framing it for a
// 4:3 picture, and the palette; made from the file on first use and kept.
struct UbiquitinCartoon {
    std::shared_ptr<RibbonMesh> mesh = std::make_shared<RibbonMesh>();
    Camera camera{Vec3{0, 0, 0}, 50, Quat::identity(), 30, 1, 1000, false};
    std::vector<Vec4> palette;
};

inline const UbiquitinCartoon& ubiquitinCartoon(const char* cif) {
    static const UbiquitinCartoon made = [cif] {
        UbiquitinCartoon s;
        const Structure structure = StructureFile::read(cif);
        const SecondaryStructure secondary = DSSP::assign(structure);
        const RibbonGeometry geometry = RibbonBuilder::build(structure, secondary, std::nullopt);
        s.mesh->build(
            geometry, Style::cartoon, RibbonOptions(), [](std::int32_t r) { return std::uint8_t(1 + r % 3); },
            [](std::int32_t) { return false; },
            [&](std::int32_t r) { return structure.residues[std::size_t(r)].atoms.lower; });
        std::vector<Vec4> points;
        for (const auto& v : s.mesh->vertices()) points.push_back({v.x, v.y, v.z, 0});
        s.camera.frame(points, 4.0f / 3.0f, 0.06f, 0, Camera::Fit::thisOrientation);
        s.palette = {{0.7f, 0.7f, 0.7f, 1}, {0.9f, 0.3f, 0.2f, 1}, {0.2f, 0.6f, 0.9f, 1}, {0.9f, 0.8f, 0.2f, 1}};
        return s;
    }();
    return made;
}

} // namespace quib::bench
