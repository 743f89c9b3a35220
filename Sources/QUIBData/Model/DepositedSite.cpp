#include "QUIBData/Model/DepositedSite.hpp"

#include "QUIBCore/Text.hpp"

namespace quib {

std::string DepositedSite::label() const {
    if (!details || details->empty() || *details == "?") return "site " + id;
    // Words between spaces only (a tab stays inside its word); a run of spaces
    // separates like one, so hand-typed details with a doubled space still read.
    const std::vector<std::string_view> words = text::splitWords(*details, " ");
    if (words.size() == 7 && text::equalsIgnoringASCIICase(words[0], "binding") &&
        text::equalsIgnoringASCIICase(words[2], "for"))
        return std::string(words[4]) + " " + std::string(words[6]) + " site";
    return *details;
}

bool DepositedSite::isComputed() const { return evidence && text::equalsIgnoringASCIICase(*evidence, "software"); }

} // namespace quib
