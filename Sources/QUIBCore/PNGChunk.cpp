/*
 * A PNG chunk is built in one string: the length, the type and the body go in first, then the
 * checksum is computed over what was written.
 */
#include "QUIBCore/PNGChunk.hpp"

#include <array>

namespace quib::png {

namespace {

constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

} // namespace

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    // The final inversion undoes the starting value when there are no bytes, so empty input gives
    // 0. The cast keeps bytes from 0x80 up from sign-extending.
    for (char b : bytes) c = crcTable[(c ^ static_cast<unsigned char>(b)) & 0xFFu] ^ (c >> 8);
    return ~c;
}

void appendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift : {24, 16, 8, 0}) out.push_back(char((value >> shift) & 0xFFu));
}

std::uint32_t bigEndian32(std::string_view bytes) {
    auto byte = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(bytes[k])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::string chunk(std::string_view type, std::string_view body) {
    std::string out;
    out.reserve(12 + body.size());
    // The length counts the body alone. The type must be four bytes, as the 12 reserved bytes
    // assume.
    appendBigEndian32(out, std::uint32_t(body.size()));
    out.append(type);
    out.append(body);
    // The CRC covers the type and the body, which lie together from offset 4.
    appendBigEndian32(out, crc32(std::string_view(out).substr(4)));
    return out;
}

} // namespace quib::png
