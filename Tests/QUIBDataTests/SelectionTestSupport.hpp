#pragma once

// What the selection-engine tests share: resolving a typed line and catching
// the refusal it gives.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBData/Selection/SelectionError.hpp"
#include "QUIBGrammar/Parser.hpp"

namespace quib::testing {

inline Selection resolveLine(const SelectionEngine& engine, std::string_view line) {
    return engine.resolve(*Canon::parse(line).object);
}

// The refusal the attempt throws; a test failure when it throws none.
inline SelectionError refusal(const std::function<void()>& attempt) {
    try {
        attempt();
    } catch (const SelectionError& e) {
        return e;
    }
    ADD_FAILURE() << "no refusal";
    return SelectionError::unresolvedReference("(none)");
}

} // namespace quib::testing
