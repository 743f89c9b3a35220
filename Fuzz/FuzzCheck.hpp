#pragma once

// The fuzz targets' one assertion: a broken promise stops the run where libFuzzer sees it.

namespace quib::fuzz {

// Traps, so libFuzzer keeps the input, also in builds where assert is off.
inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace quib::fuzz
