// The annotations part's own steps.

#include "QUIBApp/Session/Shell/ShellAnnotations.hpp"

#include "QUIBData/Annotations/DerivedAnnotations.hpp"

namespace quib {

std::vector<DerivedAnnotation> ShellAnnotations::derivedAnnotations(const Structure& structure) {
    return DerivedAnnotations::all(structure);
}

void ShellAnnotations::stop(SourceState state) {
    uniprotState_ = std::move(state);
    // Chips from an earlier finish go too, so they are not shown beside a state that stopped
    // short.
    uniprotResult_.reset();
}

void ShellAnnotations::stopIfUnanswered(SourceState state) {
    // Once finish or a stop has moved the state off pending, a late call finds nothing to do.
    if (!uniprotResult_ && uniprotState_.kind == SourceState::Kind::pending) stop(std::move(state));
}

void ShellAnnotations::finish(std::vector<Chip> chips) {
    uniprotState_ = SourceState::ready();
    uniprotResult_ = std::move(chips);
}

void ShellAnnotations::takeEntry(std::optional<UniProtEntry> entry, std::optional<MotifPrecedence::Answer> computed) {
    uniprotEntry_ = std::move(entry);
    // The old answers go with the old entry. The computed one is put in first, ahead of what
    // addMotifAnswer appends; without it the list starts empty.
    motifAnswers_.clear();
    if (computed) motifAnswers_.push_back(std::move(*computed));
}

void ShellAnnotations::takeMotifs(std::map<std::int64_t, std::string> regions,
                                  std::map<std::int64_t, std::string> sites, std::string source) {
    motifMap_ = std::move(regions);
    siteMap_ = std::move(sites);
    motifSource_ = std::move(source);
}

void ShellAnnotations::forgetSources() {
    // Pending again, so stopIfUnanswered can act on the next lookup. Claims, their records and the
    // derived sites are left for reset.
    uniprotState_ = SourceState::pending();
    uniprotResult_.reset();
    uniprotEntry_.reset();
    siftsMapping_.reset();
    pfamDomains_.clear();
    klifsEntry_.reset();
    motifMap_.clear();
    siteMap_.clear();
    motifAnswers_.clear();
    motifSource_.reset();
}

} // namespace quib
