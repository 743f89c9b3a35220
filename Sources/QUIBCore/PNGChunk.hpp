#pragma once

// PNG chunk pieces: the CRC-32, big-endian numbers and whole chunks.

#include <cstdint>
#include <string>
#include <string_view>

namespace quib::png {

// The PNG CRC-32 (reflected 0xEDB88320), 0 for empty input.
std::uint32_t crc32(std::string_view bytes);

// A 32-bit big-endian number, as PNG writes lengths and CRCs.
void appendBigEndian32(std::string& out, std::uint32_t value);
// The number at the start of bytes, which holds at least four.
std::uint32_t bigEndian32(std::string_view bytes);

// One whole chunk: length, type, body, CRC of type and body.
std::string chunk(std::string_view type, std::string_view body);

} // namespace quib::png
