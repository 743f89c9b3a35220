/*
 * Caches a folder's listing under the folder's modification time, treating a folder whose time
 * cannot be read as absent.
 */
#include "QUIBApp/Session/SampleShelf.hpp"

namespace quib {

SampleShelf::SampleShelf(std::filesystem::path folder, Lister lister)
    : folder_(std::move(folder)), lister_(std::move(lister)) {}

std::optional<std::filesystem::file_time_type> SampleShelf::stamp() const {
    if (folder_.empty()) return std::nullopt;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(folder_, error);
    if (error) return std::nullopt;
    return time;
}

bool SampleShelf::stale() const { return !listed_ || stamp() != stamp_; }

const std::vector<std::string>& SampleShelf::names() {
    const auto now = stamp();
    if (listed_ && now == stamp_) return names_;
    listed_ = true;
    // The time read before listing is the one kept, so a change made during the listing is noticed
    // on the next call.
    stamp_ = now;
    names_ = (now && lister_) ? lister_(folder_) : std::vector<std::string>{};
    return names_;
}

} // namespace quib
