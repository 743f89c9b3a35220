#pragma once

// Residue labels and annotation texts placed over the view from the renderer's camera.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/Camera.hpp"

namespace quib {

// Residue labels and annotation texts placed over the view from the camera
// the renderer uses. Positions are fractions of the view, y down from the top.
// Indices out of range are skipped, never an error.
struct ViewportLabels {
    struct Placed {
        std::string text;
        double x = 0, y = 0;
        double depth = 0;
        std::int64_t residue = 0;
        friend bool operator==(const Placed&, const Placed&) = default;
    };
    struct Annotation {
        std::string text;
        std::vector<std::int64_t> residues;
    };

    // In the order given, then farthest (largest clip w) first, stably; a
    // label beside the view is kept, one nearer than the near plane or
    // beyond the far plane dropped.
    static std::vector<Placed> place(const std::vector<std::int64_t>& residues, const Structure& structure,
                                     const Camera& camera, float aspect);
    // Each at the anchor nearest its residues' centroid, dropped more than 2 %
    // outside the view, sorted by normalised device depth, largest first.
    static std::vector<Placed> placeAnnotations(const std::vector<Annotation>& annotations, const Structure& structure,
                                                const Camera& camera, float aspect);
    // The residue's CA, else the mean of its atoms; none for an unobserved residue.
    static std::optional<Vec3> anchor(std::int64_t residue, const Structure& structure,
                                      std::optional<std::int32_t> caID);
    // "LYS48/A", "LYS/A" without a number.
    static std::string label(std::int64_t residue, const Structure& structure);
};

} // namespace quib
