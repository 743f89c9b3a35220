#include "QUIBData/Model/DepositedSite.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

std::string DepositedSite::label() const {
    if (!details || details->empty() || *details == "?") return "site " + id;
    // Words between single spaces: a doubled space makes an empty word.
    std::vector<std::string> words;
    std::string_view rest = *details;
    for (;;) {
        const std::size_t at = rest.find(' ');
        words.emplace_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    if (words.size() == 7 && text::equalsIgnoringASCIICase(words[0], "binding") &&
        text::equalsIgnoringASCIICase(words[2], "for"))
        return words[4] + " " + words[6] + " site";
    return *details;
}

} // namespace quib
