#pragma once

// Biological-assembly expansion: the placed copies of a structure and why one could not be made.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// One placed copy of the structure: a biological-assembly copy or a crystal mate.
struct AssemblyInstance {
    Transform transform;
    std::vector<std::string> asymIDs; // label chain ids the copy moves
    std::string provenance;           // "identity", "assembly 1 op 2", "symop 2 + lattice (1,0,0)"

    friend bool operator==(const AssemblyInstance&, const AssemblyInstance&) = default;
};

// Why an assembly could not be expanded; description() is the sentence shown.
class AssemblyError : public Error {
public:
    enum class Kind : std::uint8_t { unknownAssembly, unknownOperator, malformedExpression };

    static AssemblyError unknownAssembly(std::string id);
    static AssemblyError unknownOperator(std::string id);
    static AssemblyError malformedExpression(std::string expression);

    Kind kind() const noexcept { return kind_; }
    // The assembly or operator identifier, or the whole expression as passed.
    const std::string& text() const noexcept { return text_; }

    friend bool operator==(const AssemblyError& a, const AssemblyError& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }

private:
    AssemblyError(Kind kind, std::string text, std::string message)
        : Error(std::move(message)), kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

struct AssemblyExpander {
    AssemblyExpander() = delete;

    // Operator chains of an assembly generator's expression: "1" gives [[1]],
    // "1-3" and "(1,2,3)" give [[1], [2], [3]], "(1,2)(3,4)" the product
    // [1,3], [1,4], [2,3], [2,4]. The operator of a chain's last identifier is
    // applied first. Throws AssemblyError::malformedExpression.
    static std::vector<std::vector<std::string>> parse(std::string_view expression);

    // The copies that build the named assembly, or the default one when none is
    // named; the identity alone when the structure declares no assembly or the
    // assembly has no generator. Throws AssemblyError and returns nothing partial.
    static std::vector<AssemblyInstance> instances(const Structure& structure,
                                                   const std::optional<std::string>& assembly = std::nullopt);

    static AssemblyInstance identity();
    static Transform transform(const SymmetryOperation& operation);

    // Whether the default assembly shows something other than the deposited coordinates.
    static bool assemblyDiffersFromDeposited(const Structure& structure);
    // "showing biological assembly 1 — 2-mer, generated from the deposited
    // coordinates by 2 operations"; none when the default assembly is just the
    // deposited coordinates.
    static std::optional<std::string> assemblyNote(const Structure& structure);
};

} // namespace quib
