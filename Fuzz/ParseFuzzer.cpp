// Any line either parses or is refused with a worded error; nothing crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        quib::Statement s = quib::Canon::parse(line);
        (void)s.render(quib::ScriptLocale::enGB);
        (void)s.render(quib::ScriptLocale::enUS);
    } catch (const quib::GrammarError& e) {
        if (e.description().empty()) __builtin_trap();
    }
    return 0;
}
