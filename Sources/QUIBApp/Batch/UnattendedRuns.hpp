#pragma once

// The unattended runs a launch option starts, handed to the launch sequence as calls.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quib {

class ScriptSession;

// The unattended runs a launch option starts, handed to the launch sequence
// by the application (the batch runner's), so the sequence itself knows
// nothing of how a figure is drawn. Each gives the status the process ends with.
struct UnattendedRuns {
    // "--out" PATH without "--script": the session's figure, its lines said on `out`, or why not on `err`.
    std::function<int(ScriptSession& view, const std::string& path, std::ostream& out, std::ostream& err)> writeFigure;
    // "--script" FILE: the script run in one pass, with the whole argument vector.
    std::function<int(ScriptSession& view, const std::filesystem::path& file, const std::vector<std::string>& arguments,
                      std::ostream& out, std::ostream& err)>
        runScript;
};

} // namespace quib
