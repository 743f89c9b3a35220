#pragma once
// The canvas's display-free functions that figure export uses: the export
// camera, the first orientation, the decoration words a script asks for and
// where the figure's ink goes.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBData/Analysis/Measurements.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Export/LegendRenderer.hpp"
#include "QUIBRender/Scene/Camera.hpp"
#include "QUIBStyle/Colour/Colour.hpp"
#include "QUIBStyle/Colour/Legend.hpp"
#include "QUIBStyle/Look/Material.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"
#include "QUIBStyle/Script/SceneState.hpp"

namespace quib {

struct CanvasWorkspace {
    CanvasWorkspace() = delete;

    // The hover text of a residue ("K45 of chain A", "not modelled" when
    // unobserved); none for an index outside the residue table.
    static std::optional<PointedText> pointed(std::int64_t residue, const Structure& structure);

    // The CPU pen passes, in the order export runs and reports them.
    static constexpr std::array<std::string_view, 5> penPasses = {"hatching", "halftone", "flat colour", "wash",
                                                                  "outlines"};

    // The camera an export starts from when there is no live view: target at
    // the origin, distance 50, no turn, 30° field of view, perspective.
    static Camera defaultExportCamera();
    // A live camera made into a still of the whole structure: refitted to the
    // spheres (x, y, z, radius) in its own orientation when that frames them
    // more tightly, the viewport shift cleared.
    // A perspective still is then brought as close as the spheres' outlines
    // allow inside the padded frame: the box fit puts the box's front face at
    // the edge, where the molecule's middle fills only three quarters of it.
    static Camera still(const Camera& live, const std::vector<Vec4>& spheres, float aspect, float padding);
    // Turns the camera as a newly loaded structure is first seen, in the
    // window and in a batch figure alike: along the principal axes of all its
    // atoms, the structure's up direction (LoadOrientation) screen-up when it
    // has one. Fewer than three atoms leave the camera as it is.
    static void orientAsLoaded(Camera& camera, const Structure& structure);

    // The note after a selected ligand residue: " · 180.16 Da" from the
    // component's formula weight, else the weight of its formula; none for an
    // index out of range, a water, a residue of a polymer entity, or no weight.
    static std::optional<std::string> weightNote(std::int64_t residue, const Structure& structure);

    // The first operand of every `with …` decoration of the script's statements.
    static std::set<std::string> decorationWords(const std::vector<Statement>& statements);
    // A pass is asked when the words hold it, or a phrase ending in a space and it.
    static bool asked(std::string_view word, const std::set<std::string>& words);
    // Whether the words ask for any pen pass, the only readers of a figure's depth.
    static bool asksPenPass(const std::set<std::string>& words);

    // The pixels each pen pass changed, in the order of `penPasses`; 0 for a pass not asked.
    using PenCounts = std::array<std::int64_t, 5>;
    // Runs the asked pen passes over a finished frame in their fixed order.
    // With two or more of the colour passes asked they all read the picture
    // as it was before the first of them.
    static PenCounts applyPenPasses(std::vector<std::uint8_t>& bgra, const std::vector<float>& depth, int width,
                                    int height, int dpi, const std::set<std::string>& words);
    // "Pen passes applied to the exported figure: …", or none when no pass changed a pixel.
    static std::optional<std::string> penPassNote(const PenCounts& counts);

    // The distinct residues of every labelled subject (through the scene's
    // names), ascending; subjects that do not parse or resolve are skipped.
    static std::vector<std::int64_t> labelledResidues(const SceneState& scene, const Structure* structure);
    // How many points one ångström spans in a figure `height` pixels high at
    // `dpi`, seen through `camera`; 0 when the camera gives no scale.
    static double pointsPerAngstrom(const Camera& camera, int height, int dpi);

    // The 2-D ink an exported raster figure carries over its pixels, drawn in
    // this order at 7 points: measurement lines, residue labels, the scale
    // bar in the bottom-right corner, then the legend in the bottom-left,
    // where the vector figure draws it too.
    struct Ink {
        const Structure* structure = nullptr;
        std::vector<MeasureResult> measurements;
        std::vector<std::int64_t> labelled;
        std::optional<Legend> legend;
    };
    static constexpr double inkPoints = 7;
    static constexpr LegendRenderer::Placement legendPlacement = LegendRenderer::Placement::bottomLeft;
    static void drawInk(const Ink& ink, std::vector<std::uint8_t>& bgra, int width, int height, int dpi,
                        const Camera& camera, const Colour& ground);
    // A perspective still of the spheres moved only as far as it must be so
    // that on a figure `width` × `height` at `dpi` they leave the scale bar's
    // corner and the legend's clear, with a quarter of the type size to
    // spare: the still itself when they already do, else whichever is closer
    // of the still drawn straight back and the spheres fitted (inside the
    // padding) into the part of the picture beside the ink, never nearer
    // than the still unless `mayComeCloser`. An orthographic camera is left
    // as it is.
    static Camera roomForInk(const Camera& still, const std::vector<Vec4>& spheres, const std::optional<Legend>& legend,
                             int width, int height, int dpi, float padding, bool mayComeCloser = true);
};

} // namespace quib
