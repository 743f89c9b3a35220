#pragma once

// The analysis a compute statement names, run and worded as its one-line result.

#include <optional>
#include <string>

#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// Runs the analysis a compute statement names and words its one-line result.
// Nothing is stored: the result is only shown.
struct ComputeDispatch {
    ComputeDispatch() = delete;

    struct Result {
        std::string summary;
        std::string method;               // empty when no method is named
        std::optional<std::string> scope; // the for-clause as written

        // The summary, then " · " and the method when there is one.
        std::string line() const;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // None when the statement is not a compute or names no known analysis.
    // A scope that does not parse or resolve widens the computation to the
    // whole structure.
    static std::optional<Result> evaluate(const Statement& statement, const Structure& structure);
    // The refusal for a compute whose kind names no analysis.
    static std::string unsupported(const std::string& canonical, const std::string& kind);
};

} // namespace quib
