// Any bytes read as a square aligned-error matrix, whole, or fail with the
// reader's own error; no count in the file sizes an allocation beyond what
// its bytes could fill, and every entry is reached inside the matrix.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const quib::PredictedAlignedError pae = quib::PredictedAlignedError::read(bytes);
        const std::int64_t n = pae.count();
        check(n >= 1 && n <= std::int64_t(size) && std::uint64_t(n * n) == pae.values().size());
        for (const std::int64_t k : {std::int64_t(0), n / 2, n - 1}) {
            check(pae.value(k, n - 1 - k) == pae.values()[std::size_t(k * n + n - 1 - k)]);
            check(!pae.value(k, n) && !pae.value(n, k) && !pae.value(-1, k) && !pae.value(k, -1));
        }
        float largest = pae.values().front();
        for (const float v : pae.values()) largest = v > largest ? v : largest;
        const float worst = pae.worst();
        check(worst == largest || (worst != worst && largest != largest));
    } catch (const quib::PredictedAlignedError::Failure& f) {
        using Kind = quib::PredictedAlignedError::Failure::Kind;
        check(!f.description().empty());
        if (f.kind == Kind::ragged) check(f.expected >= 1 && f.got != f.expected);
        if (f.kind == Kind::oversized) check(f.residues >= 1 && f.values >= 1);
    }
    return 0;
}
