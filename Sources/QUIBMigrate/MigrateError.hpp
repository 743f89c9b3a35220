#pragma once

// The errors of the foreign-script readers, each described by a complete sentence.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Why a foreign script could not be translated.
class MigrateError : public Error {
public:
    enum class Kind : std::uint8_t { untranslatableSelection, unsupportedCommand, emittedUnparseable };

    static MigrateError untranslatableSelection(std::string selection);
    // No reader raises it: commands without a translation are listed as skipped.
    static MigrateError unsupportedCommand(std::string command);
    static MigrateError emittedUnparseable(std::string statement, std::string reason);

    Kind kind() const noexcept { return kind_; }
    // The selection, the command or the statement.
    const std::string& text() const noexcept { return text_; }
    // The parser's reason, for emittedUnparseable.
    const std::string& reason() const noexcept { return reason_; }

    friend bool operator==(const MigrateError& a, const MigrateError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.reason_ == b.reason_;
    }

private:
    MigrateError(Kind kind, std::string text, std::string reason, std::string message)
        : Error(std::move(message)), kind_(kind), text_(std::move(text)), reason_(std::move(reason)) {}

    Kind kind_;
    std::string text_, reason_;
};

} // namespace quib
