#pragma once

// The plan of a figure export: its request, sampling, layers, content and legibility policy.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Look/JournalPreset.hpp"

namespace quib {

// Sample counts of exported and traced frames.
struct ExportSampling {
    ExportSampling() = delete;
    // Jittered samples accumulated for the raster frame of an exported figure.
    static constexpr int settle = 20;
    static constexpr int traced = 256;
    static constexpr int liveTraced = 256;
};

struct ExportLayerCases {
    enum Value : std::uint8_t { vector, raster };
    static constexpr auto rawValues = std::to_array<std::string_view>({"vector", "raster"});
};

class ExportLayer : public RawValueEnum<ExportLayer, ExportLayerCases> {
public:
    using RawValueEnum::RawValueEnum;
};

struct ExportContentCases {
    enum Value : std::uint8_t { cartoon, ribbon, label, measurementLine, surface, volume, impostorSpheres };
    static constexpr auto rawValues = std::to_array<std::string_view>(
        {"cartoon", "ribbon", "label", "measurementLine", "surface", "volume", "impostorSpheres"});
};

// A kind of content a figure may hold, and whether it is drawn as paths or pixels.
class ExportContent : public RawValueEnum<ExportContent, ExportContentCases> {
public:
    using RawValueEnum::RawValueEnum;

    ExportLayer layer() const;
};

struct IllegibleTypePolicyCases {
    enum Value : std::uint8_t { refuse, warn };
    static constexpr auto rawValues = std::to_array<std::string_view>({"refuse", "warn"});
};

class IllegibleTypePolicy : public RawValueEnum<IllegibleTypePolicy, IllegibleTypePolicyCases> {
public:
    using RawValueEnum::RawValueEnum;
    static constexpr Value defaultPolicy = refuse;
};

class ExportError : public Error {
public:
    enum class Kind : std::uint8_t { illegibleType, dpiBelowPreset };

    // One message per illegible label size, in the request's order.
    static ExportError illegibleType(std::vector<std::string> messages);
    static ExportError dpiBelowPreset(int requested, int minimum, std::string preset);

    Kind kind() const noexcept { return kind_; }
    const std::vector<std::string>& messages() const noexcept { return messages_; }
    int requested() const noexcept { return requested_; }
    int minimum() const noexcept { return minimum_; }
    const std::string& preset() const noexcept { return preset_; }

    friend bool operator==(const ExportError& a, const ExportError& b);

private:
    ExportError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
    Kind kind_;
    std::vector<std::string> messages_;
    int requested_ = 0, minimum_ = 0;
    std::string preset_;
};

struct ExportRequest {
    JournalPreset preset = JournalPreset::natureSingle;
    double composedWidthMillimetres = 0;
    // Every type size used in the figure.
    std::vector<double> labelPoints;
    // None means the preset's minimum.
    std::optional<int> dpi;
    IllegibleTypePolicy policy = IllegibleTypePolicy::defaultPolicy;
    std::set<ExportContent> contents;

    ExportRequest(JournalPreset preset, double composedWidthMillimetres, std::vector<double> labelPoints = {},
                  std::optional<int> dpi = std::nullopt,
                  IllegibleTypePolicy policy = IllegibleTypePolicy::defaultPolicy,
                  std::set<ExportContent> contents = {})
        : preset(preset), composedWidthMillimetres(composedWidthMillimetres), labelPoints(std::move(labelPoints)),
          dpi(dpi), policy(policy), contents(std::move(contents)) {}
};

struct ExportPlan {
    int pixelWidth = 0;
    // The resolution actually used.
    int dpi = 0;
    std::set<ExportContent> vectorContents;
    std::set<ExportContent> rasterContents;
    std::vector<std::string> warnings;

    bool isHybrid() const { return !vectorContents.empty() && !rasterContents.empty(); }
    friend bool operator==(const ExportPlan&, const ExportPlan&) = default;
};

struct Exporter {
    Exporter() = delete;
    // Throws ExportError for a resolution below the preset's minimum (nothing
    // else is judged then) or, under `refuse`, for illegible type.
    static ExportPlan plan(const ExportRequest& request);
};

} // namespace quib

template <>
struct std::hash<quib::ExportContent> {
    size_t operator()(quib::ExportContent c) const noexcept { return std::hash<std::string_view>()(c.rawValue()); }
};
