// Any script text either reads or is refused with a worded error; what reads writes back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        quib::Script script = quib::Script::parse(text);
        (void)script.stampedText(std::nullopt, std::nullopt);
        (void)script.stamp();
    } catch (const quib::GrammarError& e) {
        if (e.description().empty()) __builtin_trap();
    }
    return 0;
}
