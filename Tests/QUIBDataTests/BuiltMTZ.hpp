#pragma once

// Small MTZ files made in the test: the 80-byte file header, a reflection
// table and 80-byte header records, in either byte order.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quib::testing {

struct MTZBuilder {
    std::vector<std::string> records; // written before MTZENDOFHEADERS
    std::vector<float> values;        // the table, row after row
    bool bigEndian = false;
    std::array<std::uint8_t, 4> stamp{0x44, 0x41, 0, 0};
    std::optional<std::int32_t> location; // default: right after the table

    // CELL, NCOL, one COLUMN record per (label, type), then `more` records.
    static MTZBuilder table(const std::vector<std::pair<std::string, char>>& columns, std::vector<float> values,
                            const std::vector<std::string>& more = {},
                            const std::string& cell = "CELL 10 20 30 90 90 90") {
        MTZBuilder b;
        b.values = std::move(values);
        const std::size_t rows = columns.empty() ? 0 : b.values.size() / columns.size();
        b.records = {cell, "NCOL " + std::to_string(columns.size()) + " " + std::to_string(rows) + " 0"};
        for (const auto& [label, type] : columns) b.records.push_back("COLUMN " + label + " " + type + " 0 1 1");
        b.records.insert(b.records.end(), more.begin(), more.end());
        return b;
    }

    // Columns named only by label, all of one type, with one row of zeros.
    static MTZBuilder labels(const std::vector<std::pair<std::string, char>>& columns) {
        return table(columns, std::vector<float>(columns.size(), 0.f));
    }

    std::string bytes() const {
        std::string out = "MTZ ";
        const auto at = location.value_or(std::int32_t((80 + 4 * values.size()) / 4 + 1));
        word(out, std::uint32_t(at));
        out.append(reinterpret_cast<const char*>(stamp.data()), 4);
        out.resize(80, '\0');
        for (float v : values) word(out, std::bit_cast<std::uint32_t>(v));
        for (std::string r : records) {
            r.resize(80, ' ');
            out += r;
        }
        std::string end = "MTZENDOFHEADERS";
        end.resize(80, ' ');
        return out + end;
    }

private:
    void word(std::string& out, std::uint32_t w) const {
        if (bigEndian) w = __builtin_bswap32(w);
        char b[4];
        std::memcpy(b, &w, 4);
        out.append(b, 4);
    }
};

} // namespace quib::testing
