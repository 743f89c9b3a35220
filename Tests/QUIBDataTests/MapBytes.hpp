#pragma once

// Small CCP4/MRC files made in a test: a little-endian header with the words a
// test sets, then the samples. Word numbers count from 1 as the format does.
//
//   std::string bytes = MapBytes(2, 2, 1).samples({1, 2, 3, 4}).word(55, 0.5f).bytes();

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quib::testing {

// Words are copied in the machine's order, which these tests take to be the file's.
static_assert(std::endian::native == std::endian::little);

class MapBytes {
public:
    // Mode 2, cell 10 Å cubed and 90°, grid sampling equal to the box, axes 1,2,3.
    MapBytes(std::int32_t columns, std::int32_t rows, std::int32_t sections) : header_(1024, '\0') {
        word(1, columns).word(2, rows).word(3, sections).word(4, 2);
        word(8, columns).word(9, rows).word(10, sections);
        word(11, 10.f).word(12, 10.f).word(13, 10.f).word(14, 90.f).word(15, 90.f).word(16, 90.f);
        word(17, 1).word(18, 2).word(19, 3).word(23, 1);
        std::memcpy(&header_[208], "MAP ", 4);
        header_[212] = 0x44, header_[213] = 0x41; // little-endian machine stamp
    }

    MapBytes& word(int n, std::int32_t v) { return put(n, std::uint32_t(v)); }
    MapBytes& word(int n, float v) { return put(n, std::bit_cast<std::uint32_t>(v)); }
    MapBytes& stamp(const std::string& four) {
        std::memcpy(&header_[208], four.data(), 4);
        return *this;
    }
    MapBytes& machineStamp(unsigned char first, unsigned char second) {
        header_[212] = char(first), header_[213] = char(second);
        return *this;
    }
    MapBytes& extendedHeader(std::int32_t bytes) {
        extended_.assign(std::size_t(bytes > 0 ? bytes : 0), 'x');
        return word(24, bytes);
    }
    // Four-byte floats, the default mode.
    MapBytes& samples(const std::vector<float>& values) {
        data_.clear();
        for (float v : values) append(std::bit_cast<std::uint32_t>(v), 4);
        return *this;
    }
    // Raw sample bytes for the other modes.
    MapBytes& sampleBytes(std::string raw) {
        data_ = std::move(raw);
        return *this;
    }

    std::string bytes() const { return header_ + extended_ + data_; }

private:
    MapBytes& put(int n, std::uint32_t v) {
        std::memcpy(&header_[std::size_t(4 * (n - 1))], &v, 4);
        return *this;
    }
    void append(std::uint32_t v, int width) {
        for (int k = 0; k < width; ++k) data_.push_back(char(v >> (8 * k)));
    }

    std::string header_, extended_, data_;
};

} // namespace quib::testing
