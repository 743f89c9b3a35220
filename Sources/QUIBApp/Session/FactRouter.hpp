#pragma once

// Asks the on-device language model which fact entry a question is about, off the main thread.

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

// One fact offered to the model: its key and what it is about (up to four of its terms).
struct FactEntry {
    std::string key;
    std::string hint;
    friend bool operator==(const FactEntry&, const FactEntry&) = default;
};

// The model only picks an entry; it never answers. Each question gets a
// fresh session, and nothing is kept between calls.
struct FactRouter {
    FactRouter() = delete;

    // Called on the main actor with the accepted key, or none.
    using Reply = std::function<void(std::optional<std::string>)>;

    // The session's instructions: the entries, one a line, and the reply rule.
    static std::string instructions(const std::vector<FactEntry>& entries);
    // The reply with white space, then quotes, backticks, full stops and commas, cut from both ends.
    static std::string cleaned(std::string_view reply);

    // Call from the main actor. Sends the question to the model on a worker
    // thread, the meter bracketing the call, and hands the accepted key (one
    // of the entries' keys, spelled as there) to `reply` on the main actor
    // through `mainActor`. No entries, an empty question, an unavailable
    // model, a failed call or a reply naming no entry all give none; an
    // unavailable model leaves the meter untouched. `reply` always runs
    // later, never inside this call.
    static void key(const std::string& question, const std::vector<FactEntry>& entries,
                    std::shared_ptr<const LanguageModel> model, std::shared_ptr<ModelMeter> meter,
                    std::shared_ptr<Scheduler> mainActor, Reply reply);
};

} // namespace quib
