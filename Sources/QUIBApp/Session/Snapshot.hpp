#pragma once

// The headless screenshot's process-wide record: its script, structure, scene and figure image.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Script/JournalledScene.hpp"

namespace quib {

// A figure image as the canvas shows it: premultiplied B,G,R,A bytes, top row first.
struct SnapshotImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};

// The process-wide record of a headless screenshot: written while a
// screenshot mode prepares, read by the window's views in place of the live
// session while `isRenderingSnapshot`. Main actor only.
struct Snapshot {
    Snapshot() = delete;

    static inline bool isRenderingSnapshot = false;
    static inline std::optional<std::vector<std::string>> snapshotScript;
    // The statement each line of `snapshotScript` read as, where it was read;
    // none for a line that does not read.
    static inline std::optional<std::vector<std::optional<Statement>>> snapshotStatements;
    static inline std::optional<Structure> snapshotStructure;
    static inline std::optional<JournalledScene> snapshotScene;
    static inline std::optional<SnapshotImage> snapshotFigure;
    static inline std::optional<std::string> snapshotUtterance;
    static inline double snapshotRadius = 0;
    static inline double snapshotPointsPerAngstrom = 0;

    // The store shot's own script, and where its sample structure lives.
    static const std::vector<std::string>& storeShotScript();
    static constexpr std::string_view storeShotStructure = "fixtures/cif/1ubq.cif";
    // Points, rendered at scale 2.
    static constexpr double defaultWidth = 1100, defaultHeight = 720;

    // The kept lines of a script file: split at "\n", dropping pieces that
    // are empty or only white space (a carriage return is not white space);
    // the others exactly as they are. None when the file cannot be read as UTF-8.
    static std::optional<std::vector<std::string>> scriptLines(const std::filesystem::path& file);
    static std::vector<std::string> keptLines(std::string_view text);

    // Parses and applies the lines, reading the first loadable `load` into
    // `snapshotStructure`, then the opening look of that structure. With
    // `read`, the statement of each line (none for one that does not read)
    // is left there, one a line.
    static JournalledScene buildScene(const std::vector<std::string>& lines,
                                      std::vector<std::optional<Statement>>* read = nullptr);
    // The opening look of the structure over the scene, not overwriting the given statements.
    static void applyOpeningLook(const Structure& structure, const std::vector<Statement>& notOverwriting,
                                 JournalledScene& scene);
};

// `WxH` in points, letter case ignored: two whole numbers of at least 1
// between "x"s (empty pieces dropped). None for anything else.
struct SizeInPoints {
    double width = 0, height = 0;
    friend bool operator==(const SizeInPoints&, const SizeInPoints&) = default;
};
std::optional<SizeInPoints> parseSize(std::string_view text);

// Appends opening-look clauses to the statements whose verb and lower-cased
// object text the grafts name, applying each re-parsed result to the scene.
void applyGrafts(const std::map<std::string, std::vector<std::string>>& grafts, const std::vector<Statement>& to,
                 JournalledScene& in);

class StoreShotFailure : public Error {
public:
    enum class Kind : std::uint8_t { scriptNoLongerParses, noStructure };
    static StoreShotFailure scriptNoLongerParses(const std::string& line);
    static StoreShotFailure noStructure();
    Kind kind() const noexcept { return kind_; }

private:
    StoreShotFailure(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
};

// The argument echo of QUIB_ARGV_DEBUG: written to standard error the first
// time it is touched, once per process.
struct ArgvEcho {
    ArgvEcho() = delete;
    static void touch();
    // ["a", "b"]
    static std::string listForm(const std::vector<std::string>& arguments);
};

} // namespace quib
