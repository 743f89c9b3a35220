#pragma once

// The unattended script run: each statement reported, the figure file settled and written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QUIBApp/Batch/UnattendedRuns.hpp"
#include "QUIBApp/Export/FigureExport.hpp"
#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBRender/Scene/SceneGPUState.hpp"
#include "QUIBStyle/Script/ScriptReport.hpp"

namespace quib {

// A script run unattended in one pass on the main actor: each statement
// reported, the figure's geometry counted, the figure written, and the
// status that ends the process. Output goes to the given streams so the
// same run can be read back by a test.
struct BatchRun {
    BatchRun() = delete;

    // The argument after the first "--script"; none when absent or last.
    static std::optional<std::string> scriptPath(const std::vector<std::string>& arguments);

    // Reads and runs the script, then the summary, the geometry line and,
    // with "--out" PATH in the arguments, the figure. Returns the status the
    // process ends with: 2 for an unreadable script or a figure not written,
    // 1 when some statement changed nothing and said nothing, else 0.
    static int runScriptFile(ScriptSession& view, const std::filesystem::path& path,
                             const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

    // What a statement can change in the figure outside the scene state
    // (the open map, measurements, spin, alignments, members), as one text;
    // only the equality of two fingerprints of one run means anything.
    static std::string sceneFingerprint(const ScriptSession& view);
    // True when two scene states draw the same figure: equal in every value
    // but the revision, the script and the effects.
    static bool sameFigure(const SceneState& a, const SceneState& b);
    // The geometry line of the report, counted on a scene built in plain memory.
    static ScriptReport::Geometry scriptGeometry(const ScriptSession& view);
    // The same for the figure's own built scene, so it is built once.
    static ScriptReport::Geometry scriptGeometry(const ScriptSession& view, const SceneGPUState& figure);

    // The standard-output lines of a figure written: "figure    wrote <path>",
    // then each of its notes.
    static std::string writtenLines(const std::string& path, const std::vector<std::string>& notes);
    // The standard-error line of a figure not written: the write and its
    // cause for a file error, else what kept it from being rendered.
    static std::string failureLine(const std::string& path, const std::exception& error);
    // The figure asked for with --out alone: writeScriptFigure, then its
    // written lines on `out` and status 0, or its failure line on `err` and
    // status 2. The standard streams are flushed either way.
    static int writeFigureFile(ScriptSession& view, const std::string& path, std::ostream& out, std::ostream& err);
    // What the launch sequence runs for --out and --script.
    static UnattendedRuns unattendedRuns();
};

} // namespace quib
