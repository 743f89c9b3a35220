#pragma once

// The foreign-script readers' front door: PyMOL and ChimeraX scripts to statement scripts.

#include <string_view>

#include "QUIBMigrate/ChimeraXReader.hpp"
#include "QUIBMigrate/MigrateError.hpp"
#include "QUIBMigrate/PymolReader.hpp"

namespace quib {

struct QUIBMigrate {
    QUIBMigrate() = delete;
    static constexpr const char* specVersion = "0.1";
    static PymolReader::Result fromPymol(std::string_view text) { return PymolReader().convert(text); }
    static ChimeraXReader::Result fromChimeraX(std::string_view text) { return ChimeraXReader().convert(text); }
};

} // namespace quib
