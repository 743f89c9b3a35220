// The annotations part's own steps.

#include "QUIBApp/Core/Shell/ShellAnnotations.hpp"

namespace quib {

// MARK: work of later parts

std::vector<DerivedAnnotation> ShellAnnotations::derivedAnnotations(const Structure&) { return {}; }

void ShellAnnotations::forgetAnnotationSources() {
    uniprotState = MarginSourceState{};
    uniprotResult.reset();
    uniprotEntry.reset();
    siftsMapping.reset();
    pfamDomains.clear();
    klifsEntry.reset();
    motifMap.clear();
    siteMap.clear();
    motifAnswers.clear();
    motifSource.reset();
}

} // namespace quib
