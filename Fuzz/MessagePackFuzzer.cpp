// Any bytes decode into one MessagePack tree or fail with a MessagePackError;
// no read goes past the input and no count in it sizes an allocation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "QUIBData/Files/MessagePack.hpp"

namespace {

void walk(const quib::MessagePackValue& v) {
    (void)v.intValue();
    (void)v.doubleValue();
    (void)v.boolValue();
    if (auto s = v.stringValue()) (void)s->size();
    if (const auto* b = v.binaryValue()) (void)b->size();
    if (const auto* a = v.arrayValue())
        for (const auto& e : *a) walk(e);
    if (const auto* m = v.mapValue())
        for (const auto& [key, e] : *m) {
            if (v[key] != &e) __builtin_trap();
            walk(e);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        quib::MessagePackReader reader(std::span(data, size));
        const quib::MessagePackValue value = reader.value();
        if (reader.position() <= 0 || std::uint64_t(reader.position()) > size) __builtin_trap();
        walk(value);
    } catch (const quib::MessagePackError& e) {
        if (e.description().empty() || e.at < 0 || std::uint64_t(e.at) > size) __builtin_trap();
    }
    return 0;
}
