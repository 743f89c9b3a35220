#pragma once

// Why a subject could not be turned into atoms.

#include <cstdint>
#include <string>

#include "QUIBCore/Error.hpp"

namespace quib {

// Why a subject could not be turned into atoms. Raised instead of answering an
// empty selection, which a reader would take as "nothing here matches";
// description() is the whole sentence the user reads.
class SelectionError : public Error {
public:
    enum class Kind : std::uint8_t {
        unsupportedEntity,
        unsupportedFilter,
        resultInAnotherStructure,
        needsDensityMap,
        needsCrystalSymmetry,
        needsResolver,
        couldNotResolveHere,
        unresolvedReference,
        propertyNotLoaded,
        malformedOperand,
        notAnAtomSelection,
        needsAnnotationSource,
        cannotBePlaced
    };

    static SelectionError unsupportedEntity(std::string entity);
    static SelectionError unsupportedFilter(std::string filter);
    static SelectionError resultInAnotherStructure(std::string sentence);
    static SelectionError needsDensityMap(std::string term);
    static SelectionError needsCrystalSymmetry(std::string term, std::string because);
    static SelectionError needsResolver(std::string term);
    static SelectionError couldNotResolveHere(std::string sentence);
    static SelectionError unresolvedReference(std::string name);
    static SelectionError propertyNotLoaded(std::string property);
    static SelectionError malformedOperand(std::string filter, std::string operand);
    static SelectionError notAnAtomSelection(std::string phrase, std::string because);
    static SelectionError needsAnnotationSource(std::string name, std::string source);
    static SelectionError cannotBePlaced(std::string name, std::string because);

    Kind kind() const noexcept { return kind_; }
    // The first payload (the filter word for malformedOperand), then the labelled
    // second one (because, source or operand); empty for one-payload cases.
    const std::string& text() const noexcept { return text_; }
    const std::string& second() const noexcept { return second_; }

    friend bool operator==(const SelectionError& a, const SelectionError& b);

private:
    SelectionError(Kind kind, std::string text, std::string second);
    static std::string message(Kind kind, const std::string& text, const std::string& second);

    Kind kind_;
    std::string text_, second_;
};

} // namespace quib
