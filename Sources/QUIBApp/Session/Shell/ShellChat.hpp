#pragma once

// The chat part of the window: its exchanges, the on-device model, and the services that route and translate.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QUIBApp/Session/FactRouter.hpp"
#include "QUIBApp/Session/OnDeviceTranslator.hpp"
#include "QUIBApp/Session/ShellServices.hpp"
#include "QUIBData/Annotations/StructureFacts.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBStyle/Script/LanguageModel.hpp"

namespace quib {

// One exchange of the chat.
struct ChatExchange {
    std::int64_t id = 0;
    std::string asked;
    std::string answer;
    std::optional<std::string> source;
    friend bool operator==(const ChatExchange&, const ChatExchange&) = default;
};

struct ShellChat {
    std::vector<ChatExchange> chatLog;
    std::int64_t chatCounter = 0;
    // The on-device model: this platform ships none, so both errands stay home.
    std::shared_ptr<const LanguageModel> model = LanguageModel::onDevice();
    // Put in place of the on-device translator (by tests): then it runs on the
    // main actor; without it the model is asked on a worker.
    SuggestionTranslator translator;

    bool modelAvailable() const;
    // The candidate's canonical text when it parses, knows all its clauses and,
    // against a structure, selects atoms; none otherwise.
    static std::optional<std::string> validatedSuggestion(const std::string& candidate,
                                                          const std::optional<Structure>& against);
};

} // namespace quib
