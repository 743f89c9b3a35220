#include "QUIBStyle/Script/LanguageModel.hpp"

namespace quib {

namespace {

class UnavailableModel final : public LanguageModel {
public:
    bool isAvailable() const override { return false; }
    std::string name() const override { return "on-device model"; }
    std::optional<std::string> complete(const std::string&) const override { return std::nullopt; }
};

} // namespace

std::shared_ptr<const LanguageModel> LanguageModel::onDevice() {
    static const auto model = std::make_shared<const UnavailableModel>();
    return model;
}

} // namespace quib
