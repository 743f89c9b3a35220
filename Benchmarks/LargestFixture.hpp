#pragma once

// The largest mmCIF fixture (6ZU5, 165,175 atoms), which the speed comparisons
// read. QUIB_BENCH_CIF names another plain .cif file to read instead.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quib::bench {

inline const std::filesystem::path& largestCIF() {
    static const std::filesystem::path path = [] {
        if (const char* named = std::getenv("QUIB_BENCH_CIF")) return std::filesystem::path(named);
        // The fixture is kept gzipped; the readers take plain text, so unpack it once.
        const auto plain = std::filesystem::temp_directory_path() / "quib-bench-6zu5.cif";
        if (!std::filesystem::exists(plain)) {
            const std::string packed = std::string(QUIB_SHARED_FIXTURES) + "/mmcif/6zu5.cif.gz";
            const std::string command = "gzip -dc '" + packed + "' > '" + plain.string() + ".part' && mv '" +
                                        plain.string() + ".part' '" + plain.string() + "'";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("could not unpack " + packed);
        }
        return plain;
    }();
    return path;
}

} // namespace quib::bench
