#include "QUIBApp/Core/SplashDoors.hpp"

#include "QUIBCore/Version.hpp"

namespace quib {

std::string SplashDoors::version() { return QUIBCore::specVersion; }

const std::vector<SplashDoors::Link>& SplashDoors::links() {
    static const std::vector<Link> table{
        {"quib.example.org", "https://quib.example.org"},
        {"the figure language", "https://quib.example.org/language"},
        {"source and issues", "https://quib.example.org/source"},
    };
    return table;
}

} // namespace quib
