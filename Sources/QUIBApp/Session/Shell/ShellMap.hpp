#pragma once

// The map part of a session: the density map held, the file it came from or the entry it was fetched for, and the fetch under way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "QUIBData/Model/VolumeMap.hpp"

namespace quib {

// What a session holds of its density map. The canvas, the export, the batch
// run and the overlay read it; it changes only as a map file is opened or
// transformed again, and as a deposited map's fetch starts and lands.
class ShellMap {
public:
    // The script line a fetch under way serves: its index in the scene's script and its text.
    using Line = std::pair<std::int64_t, std::string>;

    const std::optional<VolumeMap>& volume() const noexcept { return volume_; }
    // Raised whenever the map is replaced or dropped: two maps of the same
    // grid and sigma are still two maps to draw.
    std::int64_t generation() const noexcept { return generation_; }
    // The file opened; none for a fetched map.
    const std::optional<std::filesystem::path>& url() const noexcept { return url_; }
    // The sharpening B the opened file was last transformed with.
    float sharpenB() const noexcept { return sharpenB_; }
    // The kind of the fetched map, and the entry it is of as the shown name gave it.
    const std::optional<MapKind>& fetchedKind() const noexcept { return fetchedKind_; }
    const std::optional<std::string>& fetchedEntry() const noexcept { return fetchedEntry_; }
    bool fetchInFlight() const noexcept { return fetchInFlight_; }
    const std::optional<Line>& fetchLine() const noexcept { return fetchLine_; }

    // A map file opened, read with the sharpening given; it replaces a fetched map.
    void open(VolumeMap map, std::filesystem::path url, float sharpenB) {
        replace(std::move(map));
        url_ = std::move(url);
        sharpenB_ = sharpenB;
        fetchedKind_.reset();
    }
    // The opened file transformed again at another sharpening.
    void retransform(VolumeMap map, float sharpenB) {
        replace(std::move(map));
        sharpenB_ = sharpenB;
    }
    // The sharpening taken as settled with the map unchanged, so it is not tried again.
    void settleSharpening(float sharpenB) noexcept { sharpenB_ = sharpenB; }
    // A deposited map's fetch started, for the line that asked, if any.
    void fetchStarted(std::optional<Line> line) {
        fetchInFlight_ = true;
        fetchLine_ = std::move(line);
    }
    // The fetch landed, with a map or without: the line it served, which is served no longer.
    std::optional<Line> fetchEnded() {
        fetchInFlight_ = false;
        return std::exchange(fetchLine_, std::nullopt);
    }
    // The map a fetch brought, of this kind and entry.
    void takeFetched(VolumeMap map, MapKind kind, std::string entry) {
        replace(std::move(map));
        fetchedKind_ = kind;
        fetchedEntry_ = std::move(entry);
    }
    // No map, no file and no fetch; the generation moves on, since the map drawn goes too.
    void reset() {
        const std::int64_t generation = generation_;
        *this = ShellMap{};
        generation_ = generation + 1;
    }

private:
    void replace(VolumeMap map) {
        volume_ = std::move(map);
        generation_ += 1;
    }

    std::optional<VolumeMap> volume_;
    std::int64_t generation_ = 0;
    std::optional<MapKind> fetchedKind_;
    std::optional<std::string> fetchedEntry_;
    bool fetchInFlight_ = false;
    std::optional<Line> fetchLine_;
    std::optional<std::filesystem::path> url_;
    float sharpenB_ = 0;
};

} // namespace quib
