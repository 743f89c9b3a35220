// How the structure shown changes as it is adopted and mutated.

#include "QUIBApp/Session/Shell/ShellStructure.hpp"

namespace quib {

void ShellStructure::adopt(const Structure& adopted, const std::string& name) {
    name_ = name;
    structure_ = adopted;
    pristine_ = adopted;
    revision_ += 1;
}

void ShellStructure::mutate(std::optional<Structure> mutated) {
    mutationsApplied_ = mutated.has_value();
    structure_ = mutated ? std::move(*mutated) : pristine_;
}

} // namespace quib
