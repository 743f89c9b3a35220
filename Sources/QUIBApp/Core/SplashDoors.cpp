/*
 * Hands out the core module's version string and one shared, read-only link table.
 */
#include "QUIBApp/Core/SplashDoors.hpp"

#include "QUIBCore/Version.hpp"

namespace quib {

std::string SplashDoors::version() { return QUIBCore::specVersion; }

const std::vector<SplashDoors::Link>& SplashDoors::links() {
    // Built once, on the first call, so returned references stay valid until exit.
    static const std::vector<Link> table{
        {"quib.app", "https://quib.app"},
        {"the figure language", "https://quib.app/language"},
        {"source and issues", "https://quib.app/source"},
    };
    return table;
}

} // namespace quib
