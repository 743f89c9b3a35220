/*
 * Wraps libuuid behind a 16-byte value, so that an id written as text parses back to the same
 * bytes.
 */
#include "QUIBData/Remote/UUID.hpp"

#include <uuid/uuid.h>

namespace quib {

UUID UUID::random() {
    UUID id;
    uuid_generate_random(id.bytes.data());
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    // uuid_parse reads a NUL-terminated string of exactly 36 characters.
    if (text.size() != 36) return std::nullopt;
    // A string_view need not end in NUL, hence the copy.
    const std::string terminated(text);
    UUID id;
    if (uuid_parse(terminated.c_str(), id.bytes.data()) != 0) return std::nullopt;
    return id;
}

std::string UUID::text() const {
    char out[37];
    uuid_unparse_upper(bytes.data(), out);
    return out;
}

} // namespace quib
