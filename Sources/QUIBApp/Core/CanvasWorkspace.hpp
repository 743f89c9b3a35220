#pragma once
// The canvas's display-free functions that figure export uses: the export
// camera, the figure's material and the decoration words a script asks for.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBRender/Camera.hpp"
#include "QUIBStyle/Material.hpp"
#include "QUIBStyle/SceneState.hpp"

namespace quib {

struct CanvasWorkspace {
    CanvasWorkspace() = delete;

    // The CPU pen passes, in the order export runs and reports them.
    static constexpr std::array<std::string_view, 5> penPasses = {"hatching", "halftone", "flat colour", "wash",
                                                                  "outlines"};

    // The camera an export starts from when there is no live view: target at
    // the origin, distance 50, no turn, 30° field of view, perspective.
    static Camera defaultExportCamera();
    // A live camera made into a still of the whole structure: refitted to the
    // spheres (x, y, z, radius) in its own orientation when that frames them
    // more tightly, the viewport shift cleared.
    static Camera still(const Camera& live, const std::vector<Vec4>& spheres, float aspect, float padding);

    // The material said last, for any subject, in the scene's subject order;
    // matte when none was said or the last word is no material.
    static Material figureMaterial(const SceneState& scene);
    // The first operand of every `with …` decoration of the script's lines
    // that parse.
    static std::set<std::string> decorationWords(const std::vector<std::string>& script);
    // A pass is asked when the words hold it, or a phrase ending in a space and it.
    static bool asked(std::string_view word, const std::set<std::string>& words);

    // The pixels each pen pass changed, in the order of `penPasses`; 0 for a pass not asked.
    using PenCounts = std::array<std::int64_t, 5>;
    // Runs the asked pen passes over a finished frame in their fixed order.
    // With two or more of the colour passes asked they all read the picture
    // as it was before the first of them.
    static PenCounts applyPenPasses(std::vector<std::uint8_t>& bgra, const std::vector<float>& depth, int width,
                                    int height, int dpi, const std::set<std::string>& words);
    // "Pen passes applied to the exported figure: …", or none when no pass changed a pixel.
    static std::optional<std::string> penPassNote(const PenCounts& counts);
};

} // namespace quib
