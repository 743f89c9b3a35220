#pragma once

// What an exported figure carries so it can be regenerated from the file alone.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Dates.hpp"
#include "QUIBCore/RawValues.hpp"
#include "QUIBGrammar/Script.hpp"

namespace quib {

struct FigureContainerCases {
    enum Value : std::uint8_t { png, pdf, svg };
    static constexpr auto rawValues = std::to_array<std::string_view>({"png", "pdf", "svg"});
};

// A file container that carries provenance entries.
class FigureContainer : public RawValueEnum<FigureContainer, FigureContainerCases> {
public:
    using RawValueEnum::RawValueEnum;

    // The longest key, in characters, the container accepts.
    int maximumKeyLength() const;
};

// What an exported figure carries so it can be regenerated from the file alone.
struct FigureProvenance {
    struct KeyCases {
        enum Value : std::uint8_t { script, stamp, application, created, summary };
        static constexpr auto rawValues = std::to_array<std::string_view>(
            {"quib:script", "quib:stamp", "quib:application", "quib:created", "Description"});
    };
    class Key : public RawValueEnum<Key, KeyCases> {
    public:
        using RawValueEnum::RawValueEnum;
    };

    struct Entry {
        std::string key, value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The product's public site, named in the description.
    static constexpr std::string_view siteAddress = "https://quib.app";

    std::string script;
    ScriptStamp stamp;
    std::string application;
    // Whole seconds since 1970.
    dates::Clock::time_point created;

    // `created` is cut to whole seconds towards the past.
    FigureProvenance(std::string script, ScriptStamp stamp, std::string application, dates::Clock::time_point created);

    // The five entries in key order.
    std::vector<Entry> entries() const;
    // Every key non-empty and no longer than the container allows.
    bool keysFit(FigureContainer container) const;

    // None without a non-empty script; other missing or unreadable values
    // take their defaults.
    static std::optional<FigureProvenance> read(const std::map<std::string, std::string>& entries);

    bool scriptIsRunnable() const;
    int frozenBindingCount() const;

    friend bool operator==(const FigureProvenance&, const FigureProvenance&) = default;
};

} // namespace quib

template <>
struct std::hash<quib::FigureContainer> {
    size_t operator()(quib::FigureContainer c) const noexcept { return std::hash<std::string_view>()(c.rawValue()); }
};
template <>
struct std::hash<quib::FigureProvenance::Key> {
    size_t operator()(quib::FigureProvenance::Key k) const noexcept {
        return std::hash<std::string_view>()(k.rawValue());
    }
};
