#pragma once

// The margin's texts and layout maths, free of any widget: flow wrapping, meters, header, contacts, ligand, matrix.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBApp/Session/FeatureTab.hpp"
#include "QUIBData/Analysis/ContactTable.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"
#include "QUIBData/Model/PDBHeader.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"

namespace quib {

// Left-to-right placing in wrapping rows. The wrap tests are strict: an item
// ending exactly on the right edge stays in its row; one wider than the row
// gets a row of its own and overhangs.
struct FlowWrap {
    FlowWrap() = delete;
    struct Size {
        double width = 0, height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    // No proposed width wraps against 0: every item on its own row.
    static Size measure(const std::vector<Size>& items, std::optional<double> width, double spacing);
    static std::vector<Frame> place(const Frame& in, const std::vector<Size>& items, double spacing);
};

// The model and GPU meters: twelve cells over a four-colour heat map.
struct MarginMeters {
    MarginMeters() = delete;
    static constexpr int cellCount = 12;
    struct Rgb {
        double r = 0, g = 0, b = 0;
    };
    static const std::array<Rgb, 4>& heatmap();
    static int colourIndex(int cell) { return cell * int(heatmap().size()) / cellCount; }
    static bool lit(double level, int cell) { return level * cellCount > cell; }

    struct Model {
        std::string reading;
        double level = 0;
        // Unlit cells in the border colour at 40 %, rather than their own at 22 %.
        bool unlitInBorder = false;
        std::string accessibilityValue;
    };
    // None when the model is unavailable and has never been used.
    static std::optional<Model> model(std::int64_t calls, double activity, double lastDuration, bool available);

    struct Gpu {
        std::string reading;
        double level = 0;
        friend bool operator==(const Gpu&, const Gpu&) = default;
    };
    // Milliseconds per frame at the display's highest rate; 60 Hz without a display.
    static double budget(std::optional<double> framesPerSecond);
    static Gpu gpuText(std::optional<double> rasterMedian, double budget, double tracedMedian);
};

// The header tab's rows, in their fixed order.
struct HeaderSheet {
    HeaderSheet() = delete;
    struct Row {
        bool block = false; // label over a wrapping value, rather than side by side
        std::string label;
        std::string value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    static std::vector<Row> rows(const PDBHeader& header);
    static std::string citationLine(const PDBHeader::Citation& citation);
};

// The contacts tab: rows grouped by kind in order of first appearance.
struct ContactGroups {
    ContactGroups() = delete;
    // What the margin's profile sets against what: the waters count, so a
    // ligand's hydrogen bonds to water are among its own. A `measure` counts
    // only between the two sides it names.
    static constexpr std::string_view scope = "ligand against chains and waters";
    using Group = std::pair<std::string, std::vector<ContactTable::Row>>;
    static std::vector<Group> grouped(const std::vector<ContactTable::Row>& rows);
    static std::string head(const Group& group); // "hydrogen bonds  3"
    static std::string distance(float angstrom); // "3.46 A"
};

// The ligand chooser's arithmetic and its texts.
struct LigandChooser {
    LigandChooser() = delete;
    // The one place an index becomes one of the list's: 0 for an empty list.
    static std::int64_t clamp(std::int64_t index, std::int64_t count);
    static std::string counter(std::int64_t index, std::int64_t count); // "2 of 3"
    static std::int64_t previous(std::int64_t index, std::int64_t count);
    static std::int64_t next(std::int64_t index, std::int64_t count);
    static std::string depictionNote(std::string_view code, const std::optional<std::string>& failure);
    static std::string missingAtomRefusal(std::string_view atom, std::int64_t number, std::string_view chain);
    static std::string missingAtomNotice(std::string_view atom, std::string_view code);
};

// The matrix card: which face it shows and the words of each.
struct MatrixFaces {
    MatrixFaces() = delete;
    enum class Face : std::uint8_t { matrix, rsrz, noRSRZ, none };
    static Face face(bool hasPAE, const std::optional<ValidationReport>& validation);
    struct WorstRow {
        std::string id, name;
        std::int64_t number = 0;
        std::string chain;
        float value = 0;
        std::string phrase;
        friend bool operator==(const WorstRow&, const WorstRow&) = default;
    };
    static std::vector<WorstRow> worst(const ValidationReport& report);
    static std::string rsrzCaption(const ValidationReport& report);
    static std::string noRSRZ(std::int64_t residues, const std::optional<std::string>& method);
    static std::string paeCaption(std::int64_t count);
    // At least 0.001, so an empty or flat matrix still spans a range.
    static double span(float maximum);
    static std::array<std::string, 5> ticks(double span);
};

// The script column, the tabs' small rules and the one check on relayed text.
struct MarginScript {
    MarginScript() = delete;
    static constexpr std::string_view defaultTabWarning = "Showing chat, which is not what was asked for.";
    // The tab "--tab <name>" asks for; an unknown name is said on err.
    static FeatureTab requestedTab(const std::vector<std::string>& arguments, std::ostream* err);
    static bool expandRequested(const std::vector<std::string>& arguments);
    static bool isContinuation(std::string_view line) { return !line.empty() && line.front() == ' '; }
    // (0-based index, text) of the lines the filter keeps.
    static std::vector<std::pair<std::int64_t, std::string>> visibleLines(const std::vector<std::string>& script,
                                                                          const std::optional<std::string>& filter);
    static std::string notesLabel(std::size_t count, bool expanded);
    static std::string notesTooltip(bool expanded);
    // A plot click: the residue to open, or the statement to run as it is.
    struct Rewrite {
        std::vector<std::string> open;
        std::optional<std::string> statement;
    };
    static Rewrite ramaRewrite(const std::string& statement);
    // The plot's side for the tab's width and height, leaving room for the
    // caption, at least 80; and the height left for the residue lists, never
    // below 0. The caption's height is the last one measured.
    struct RamaFit {
        double side = 0, spare = 0;
        friend bool operator==(const RamaFit&, const RamaFit&) = default;
    };
    static constexpr double unmeasuredCaption = 20;
    static RamaFit ramaFit(double width, double height, double captionHeight);
    static std::string noRamachandran(const Structure& structure);
    // A statement is one line: text holding a line break or another control
    // character inside it would run as something else than what is shown.
    static std::optional<std::string> refusal(std::string_view text);
    static std::string annotationsSummary(const std::vector<MarginPanels::Chip>& chips);
    // "no ligand" with no kinds, else what the kinds were counted between.
    static std::string interactionsSummary(const std::vector<Interactions::Kind>& kinds);
    static std::string chipTooltip(const MarginPanels::Chip& chip);
};

} // namespace quib
