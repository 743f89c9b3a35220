#pragma once

// The annotations part of the window: asserted and derived sites, motifs, and what the annotation databases said.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBData/Annotations/AssertedAnnotation.hpp"
#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBGrammar/FreezeBinding.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"

namespace quib {

struct ShellAnnotations {
    std::vector<AssertedAnnotation> assertions;
    std::vector<DerivedAnnotation> derivedSites;
    std::map<std::string, FreezeBinding, std::less<>> annotationRecords;
    MarginPanels::SourceState uniprotState = MarginPanels::SourceState::pending();
    // Every chip of the UniProt panel once its lookup has finished.
    std::optional<std::vector<MarginPanels::Chip>> uniprotResult;
    std::optional<UniProtEntry> uniprotEntry;
    std::optional<SiftsMapping> siftsMapping;
    std::vector<PfamDomain> pfamDomains;
    std::optional<KlifsStructure> klifsEntry;
    std::map<std::int64_t, std::string> motifMap;
    std::map<std::int64_t, std::string> siteMap;
    std::vector<MotifPrecedence::Answer> motifAnswers;
    std::optional<std::string> motifSource;

    // Drops what the annotation databases and motif lookups said of the last structure.
    void forgetAnnotationSources();
    static std::vector<DerivedAnnotation> derivedAnnotations(const Structure& structure);
};

} // namespace quib
