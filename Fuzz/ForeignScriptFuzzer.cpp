// Any text given to the PyMOL and ChimeraX readers converts or, for PyMOL
// alone, is refused with a worded MigrateError; nothing else escapes. What
// they write reads back as a script of as many statements as they counted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBMigrate/QUIBMigrate.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

namespace {

std::int64_t statementsIn(const quib::Script& script) { return std::int64_t(script.statements().size()); }

void pymol(std::string_view text) {
    quib::PymolReader::Result result;
    try {
        result = quib::QUIBMigrate::fromPymol(text);
    } catch (const quib::MigrateError& e) {
        check(!e.description().empty());
        return;
    }
    check(result.script.starts_with("#") && !result.script.ends_with("\n"));
    const quib::Script script = quib::Script::parse(result.script);
    check(statementsIn(script) == result.statementCount);
    for (const std::string& line : result.skipped) check(!line.empty() && line.find('\n') == std::string::npos);
}

void chimeraX(std::string_view text) {
    const quib::ChimeraXReader::Result result = quib::QUIBMigrate::fromChimeraX(text);
    check(result.script.ends_with("\n"));
    std::int64_t lines = 0;
    if (result.script != "\n")
        for (std::string_view line : quib::text::splitWords(result.script, "\n")) {
            check(quib::Canon::tryParse(line).has_value());
            ++lines;
        }
    check(lines == result.statementCount);
    check(statementsIn(quib::Script::parse(result.script)) == result.statementCount);
    for (const std::string& line : result.skipped) check(!line.empty() && line.find('\n') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pymol(text);
    chimeraX(text);
    return 0;
}
