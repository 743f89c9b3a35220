// The annotations part's own steps.

#include "QUIBApp/Session/Shell/ShellAnnotations.hpp"

#include "QUIBData/Annotations/DerivedAnnotations.hpp"

namespace quib {

std::vector<DerivedAnnotation> ShellAnnotations::derivedAnnotations(const Structure& structure) {
    return DerivedAnnotations::all(structure);
}

void ShellAnnotations::forgetAnnotationSources() {
    uniprotState = MarginPanels::SourceState::pending();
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
