#pragma once

// The report an unattended script run prints, its reader, and the divergences between two reports.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"

namespace quib {

// What an unattended script run prints: one line per statement saying what
// became of it, and one geometry line with the figure's totals; a reader for
// that text and the divergences between two reports of the same script.
namespace ScriptReport {

struct OutcomeCases {
    enum Value : std::uint8_t { applied, recorded, said, refused, silent };
    static constexpr auto rawValues =
        std::to_array<std::string_view>({"applied", "recorded", "said", "refused", "silent"});
};

class Outcome : public RawValueEnum<Outcome, OutcomeCases> {
public:
    using RawValueEnum::RawValueEnum;
};

// The width of the outcome column.
inline constexpr std::size_t outcomeColumn = 9;

struct Line {
    Outcome outcome = Outcome::silent;
    std::string statement;
    std::optional<std::int64_t> atoms;

    // `applied` and `recorded` both reached the scene.
    bool applied() const { return outcome == Outcome::applied || outcome == Outcome::recorded; }
    // "recorded show the protein as cartoon  1234"
    std::string rendered() const;

    friend bool operator==(const Line&, const Line&) = default;
};

struct Geometry {
    std::int64_t atoms = 0;
    std::int64_t visible = 0;
    std::int64_t ribbonTriangles = 0;
    std::int64_t colours = 0;
    std::int64_t composedAtoms = 0;

    std::int64_t totalAtoms() const { return atoms + composedAtoms; }
    // "geometry atoms=… visible=… ribbon=… colours=… composed=…"
    std::string rendered() const;
    // The first geometry line of the text, when it holds all five fields.
    static std::optional<Geometry> parse(std::string_view text);

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The report lines of the text; every other line is skipped.
std::vector<Line> parse(std::string_view text);
std::vector<std::string> divergences(const std::vector<Line>& app, const std::vector<Line>& cli);
std::vector<std::string> divergences(const std::optional<Geometry>& app, const std::optional<Geometry>& cli);

} // namespace ScriptReport

} // namespace quib
