#pragma once

// The language model interface that completes a prompt when one is available.

#include <memory>
#include <optional>
#include <string>

namespace quib {

// A language model that completes a prompt. Callers check isAvailable first
// and take their deterministic path when it is false.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    virtual bool isAvailable() const = 0;
    // Why the model cannot answer, in words for the user; empty while it can.
    virtual std::string unavailableReason() const;
    // The name recorded with whatever the model wrote.
    virtual std::string name() const = 0;
    // The reply to the whole prompt, or none. Safe to call from any thread.
    virtual std::optional<std::string> complete(const std::string& prompt) const = 0;
    // One reply in a fresh session that holds the instructions, then the
    // prompt; none when nothing came back. The instructions go before the
    // prompt in one completion unless a model keeps sessions of its own.
    virtual std::optional<std::string> respond(const std::string& instructions, const std::string& prompt) const;

    // The model this build ships with: there is none on this platform, so it
    // reports itself unavailable and never answers.
    static std::shared_ptr<const LanguageModel> onDevice();
};

} // namespace quib
