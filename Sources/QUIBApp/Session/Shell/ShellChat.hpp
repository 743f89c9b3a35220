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

// The window's chat: its exchanges in the order they began, each with an id
// no later exchange takes, and the model it may ask. The log changes only
// through open, answer and clear.
class ShellChat {
public:
    const std::vector<ChatExchange>& log() const noexcept { return log_; }
    // The id of the newest exchange begun; 0 before any. A cleared log keeps counting.
    std::int64_t lastID() const noexcept { return lastID_; }
    // Begins an exchange with its first answer, under the next id, which it gives.
    std::int64_t open(std::string asked, std::string answer, std::optional<std::string> source = std::nullopt);
    // Puts a later answer in the place of the exchange's; false, and nothing
    // changed, when the log no longer holds it (cleared by a reset or an adoption).
    bool answer(std::int64_t id, std::string answer, std::optional<std::string> source);
    // Empties the log; the ids go on growing, so a reply begun before cannot land on a later exchange.
    void clear() { log_.clear(); }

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

private:
    std::vector<ChatExchange> log_;
    std::int64_t lastID_ = 0;
};

} // namespace quib
