#pragma once

// The error a call throws, for tests that read its fields.

#include <stdexcept>

namespace quib::testing {

// The E that f throws; a test failure (as an exception) when f returns.
template <class E, class F>
E thrown(F&& f) {
    try {
        f();
    } catch (const E& error) {
        return error;
    }
    throw std::runtime_error("nothing was thrown");
}

} // namespace quib::testing
