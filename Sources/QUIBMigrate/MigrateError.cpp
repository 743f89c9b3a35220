/*
 * Builds each error's sentence with control characters escaped, so foreign text cannot break up
 * the message, while `text()` and `reason()` keep the strings as given.
 */
#include "QUIBMigrate/MigrateError.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

MigrateError MigrateError::untranslatableSelection(std::string selection) {
    std::string message =
        "Cannot translate PyMOL selection \"" + text::escapedControls(selection) + "\" \u2014 not guessing.";
    // The message is finished before this line because it reads `selection`, which is moved from
    // here; the other two factories keep the same order.
    return MigrateError(Kind::untranslatableSelection, std::move(selection), {}, std::move(message));
}

MigrateError MigrateError::unsupportedCommand(std::string command) {
    std::string message = "No QUIB equivalent for PyMOL command \"" + text::escapedControls(command) + "\".";
    return MigrateError(Kind::unsupportedCommand, std::move(command), {}, std::move(message));
}

MigrateError MigrateError::emittedUnparseable(std::string statement, std::string reason) {
    std::string message = "Reader emitted an unparseable statement:\n  " + text::escapedControls(statement) + "\n  " +
                          text::escapedControls(reason);
    return MigrateError(Kind::emittedUnparseable, std::move(statement), std::move(reason), std::move(message));
}

} // namespace quib
