// Any bytes become a CIF document of at least one block, or fail with a
// MessagePackError or BinaryCIFError; hostile counts, runs and offsets never
// exhaust memory, overflow or read out of range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "QUIBData/Files/BinaryCIF.hpp"
#include "QUIBData/Files/MessagePack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const quib::CIFDocument doc = quib::BinaryCIFReader().document(std::span(data, size));
        if (doc.blocks.empty()) __builtin_trap();
        for (const quib::CIFDataBlock& block : doc.blocks)
            for (const auto& [name, category] : block.categories)
                for (const auto& [item, values] : category.columns)
                    for (const quib::CIFValue& v : values) {
                        (void)v.intValue();
                        (void)v.doubleValue();
                    }
    } catch (const quib::MessagePackError& e) {
        if (e.description().empty()) __builtin_trap();
    } catch (const quib::BinaryCIFError& e) {
        if (e.description().empty()) __builtin_trap();
    }
    return 0;
}
