#pragma once

// The file a batch figure is written as, settled from the script and --out before anything is drawn.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// A figure refused before anything is written: the script and --out disagree,
// or the container is one the batch run cannot write.
class FigureFileRefusal : public Error {
public:
    explicit FigureFileRefusal(std::string reason) : Error(std::move(reason)) {}
};

// The file a batch figure is written as: the script's last `export` statement
// settles container, preset size and resolution; without one, --out's
// extension settles the container at 1500 × 1125.
struct FigureFile {
    // The size without an `export`, and the print resolution.
    static constexpr int defaultWidth = 1500, defaultHeight = 1125;
    static constexpr int printDPI = 300;

    std::string container = "png"; // png, tiff, svg or pdf
    int width = defaultWidth, height = defaultHeight;
    // 0 writes no resolution entry.
    int dpi = 0;
    // Said before the figure is written, as an export says them.
    std::vector<std::string> notes;

    // The container an --out extension names: png, tiff, svg or pdf; none for any other.
    static std::optional<std::string> containerOf(const std::filesystem::path& path);
    // Throws FigureFileRefusal when --out names a container other than the script exports.
    static FigureFile choose(const std::vector<Statement>& statements, const std::filesystem::path& path);
};

} // namespace quib
