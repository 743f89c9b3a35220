#pragma once

// The bundled sample names of a resource folder, listed again only when the folder changes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// The start screen's sample names: the folder is listed once, and again
// only when its modification time changes (or it appears or goes), so a
// repaint never touches the disk beyond one status read.
class SampleShelf {
public:
    using Lister = std::function<std::vector<std::string>(const std::filesystem::path&)>;

    SampleShelf(std::filesystem::path folder, Lister lister);

    // The names as last listed, re-listed first when the folder changed.
    const std::vector<std::string>& names();
    // True when the folder changed since the last listing; does not list.
    bool stale() const;

private:
    std::optional<std::filesystem::file_time_type> stamp() const;

    std::filesystem::path folder_;
    Lister lister_;
    bool listed_ = false;
    std::optional<std::filesystem::file_time_type> stamp_;
    std::vector<std::string> names_;
};

} // namespace quib
