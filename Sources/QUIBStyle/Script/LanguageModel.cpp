/*
 * Supplies the shared defaults of LanguageModel and a single model that reports itself unavailable
 * and answers none, so callers of onDevice get an object to ask rather than a null pointer.
 */
#include "QUIBStyle/Script/LanguageModel.hpp"

namespace quib {

namespace {

class UnavailableModel final : public LanguageModel {
public:
    bool isAvailable() const override { return false; }
    std::string unavailableReason() const override { return "no on-device language model is installed"; }
    std::string name() const override { return "on-device model"; }
    std::optional<std::string> complete(const std::string&) const override { return std::nullopt; }
};

} // namespace

std::string LanguageModel::unavailableReason() const {
    return isAvailable() ? std::string() : "the language model is unavailable";
}

std::optional<std::string> LanguageModel::respond(const std::string& instructions, const std::string& prompt) const {
    return complete(instructions + "\n\n" + prompt);
}

std::shared_ptr<const LanguageModel> LanguageModel::onDevice() {
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    static const auto model = std::make_shared<const UnavailableModel>();
    return model;
}

} // namespace quib
