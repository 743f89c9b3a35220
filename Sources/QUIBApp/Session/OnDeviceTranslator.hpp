#pragma once

// The on-device translator: one free-text request to at most one suggested statement, through a language model.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ModelMeter.hpp"
#include "QUIBStyle/Script/LanguageModel.hpp"

namespace quib {

// The five vocabulary lists the translator builds its instructions from.
struct TranslatorVocabulary {
    std::vector<std::string> verbs, entities, styles, decorations, flags;
};
// Given a candidate line, its canonical text, or none when it may not be
// offered. Called on the translator's worker, so it must read nothing the main
// actor writes: a copy of the structure taken when the request was made.
using SuggestionValidator = std::function<std::optional<std::string>(const std::string& candidate)>;
// Translates free text into one statement: the validator's answer for the
// model's reply, the reply itself when it begins "ask:", or none.
using SuggestionTranslator = std::function<std::optional<std::string>(
    const std::string& text, const TranslatorVocabulary& vocabulary, const SuggestionValidator& validate)>;

// Asks a language model to turn a request the statement language did not
// understand into one statement. The suggestion is only returned, never run;
// nothing here keeps state between calls.
class OnDeviceTranslator {
public:
    OnDeviceTranslator() = delete;

    struct Pair {
        std::string_view request, statement;
    };
    // The worked examples the instructions end with, in their order.
    static const std::array<Pair, 30> pairs;

    // The two calls told of every model request, in this order, even when the request throws.
    struct Meter {
        std::function<void()> began, ended;
    };

    // The instructions text: fixed pieces around the five lists and the
    // grammar's own colour, property and measurement words. Pure; rebuilt on every call.
    static std::string instructions(const std::vector<std::string>& verbs, const std::vector<std::string>& entities,
                                    const std::vector<std::string>& styles, const std::vector<std::string>& decorations,
                                    const std::vector<std::string>& flags);
    // The reply with white space and line ends trimmed from both ends, then
    // any run of quotation marks, apostrophes, grave accents and full stops.
    static std::string cleaned(std::string_view reply);
    // The grammar's lists, as both callers pass them.
    static TranslatorVocabulary vocabulary();

    // One request in a session of its own: none at once, meter untouched,
    // when the model is unavailable; else the cleaned reply when it begins
    // "ask:" in any case, or what validate makes of it, called at most once.
    // Blocks for the model call, so it belongs on a worker. With
    // QUIB_LLM_DEBUG set, writes "llm raw: " and the cleaned reply to standard error.
    static std::optional<std::string> suggestion(const std::string& text, const TranslatorVocabulary& vocabulary,
                                                 const SuggestionValidator& validate, const LanguageModel& model,
                                                 const Meter& meter = {});
    // The meter calls posted to the main actor, so they run there, in order.
    static Meter onMainActor(std::shared_ptr<ModelMeter> meter, std::shared_ptr<Scheduler> mainActor);
};

} // namespace quib
