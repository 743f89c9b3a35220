#pragma once

// Statements that parse yet leave the figure as it was, put into words for the user.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBGrammar/Statement.hpp"

namespace quib {

// Statements that parse and still leave the figure as it was, put into words
// so the user is told rather than shown a figure that looks right and is not.
struct UnappliedStatements {
    UnappliedStatements() = delete;

    struct Notice {
        std::string verb;   // the verb's raw value
        std::string reason; // a whole sentence or clause
        friend bool operator==(const Notice& a, const Notice& b) = default;
    };

    // What a resolver makes of a subject: a number of atoms, or its refusal.
    class EmptyOrCount {
    public:
        enum class Kind : std::uint8_t { count, refused };
        static EmptyOrCount count(std::int64_t atoms) { return EmptyOrCount(Kind::count, atoms, {}); }
        static EmptyOrCount refused(std::string why) { return EmptyOrCount(Kind::refused, 0, std::move(why)); }

        Kind kind() const noexcept { return kind_; }
        std::int64_t atoms() const noexcept { return atoms_; }
        const std::string& why() const noexcept { return why_; }
        friend bool operator==(const EmptyOrCount& a, const EmptyOrCount& b) = default;

    private:
        EmptyOrCount(Kind kind, std::int64_t atoms, std::string why)
            : kind_(kind), atoms_(atoms), why_(std::move(why)) {}
        Kind kind_;
        std::int64_t atoms_;
        std::string why_;
    };

    // Given the statement's object and the resolution of its first frozen binding.
    using Resolver = std::function<EmptyOrCount(const ObjectPhrase&, const std::optional<std::string>&)>;

    static const std::string& spinReason();

    // The statement acts on the figure, the camera or the session rather than
    // on the atoms its object names (hiding a style or the labels, colouring
    // the ground, loading, measuring, turning…), or has no object: an empty
    // resolution of it is no fault.
    static bool actsOnNoAtoms(const Statement& statement);

    static std::vector<Notice> forStill(const std::vector<Statement>& statements, bool animating);
    static std::vector<Notice> forEmptyResolution(const std::vector<Statement>& statements, const Resolver& resolve);
    // "<verb padded to 9> not applied — <reason>"
    static std::vector<std::string> lines(const std::vector<Notice>& notices);
};

} // namespace quib
