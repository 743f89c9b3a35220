#pragma once

// Services the window calls whose real code lives elsewhere or lands later.
// Each is a value holding its calls; the defaults are what a build without
// that service does, and tests put their own in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QUIBCore/NotBuiltYet.hpp"

namespace quib {

// The save panel: given the proposed name and the panel's message, the
// chosen file, or none when the user cancelled.
using SaveChooser =
    std::function<std::optional<std::filesystem::path>(const std::string& name, const std::string& message)>;

// The five vocabulary lists the translator builds its instructions from.
struct TranslatorVocabulary {
    std::vector<std::string> verbs, entities, styles, decorations, flags;
};
// Given a candidate line, its canonical text, or none when it may not be offered.
using SuggestionValidator = std::function<std::optional<std::string>(const std::string& candidate)>;
// Translates free text into one statement: the validator's answer for the
// model's reply, the reply itself when it begins "ask:", or none.
using SuggestionTranslator = std::function<std::optional<std::string>(
    const std::string& text, const TranslatorVocabulary& vocabulary, const SuggestionValidator& validate)>;

} // namespace quib
