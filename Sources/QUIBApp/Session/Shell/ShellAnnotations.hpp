#pragma once

// The annotations part of a session: asserted and derived sites, motifs, and what the annotation databases said.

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

// What a session holds of its structure's annotations: the claims its
// `annotate` lines made and the records of those first run, the sites derived
// from the structure, and what the annotation lookups brought back. The
// margin, the panels, the batch run and the export read it; the claims change
// through the assertion steps, the derived sites through adoption, and the
// rest only as the lookups land.
class ShellAnnotations {
public:
    using Chip = MarginPanels::Chip;
    using SourceState = MarginPanels::SourceState;
    using Records = std::map<std::string, FreezeBinding, std::less<>>;

    // The claims held, in the order they were made.
    const std::vector<AssertedAnnotation>& assertions() const noexcept { return assertions_; }
    void addAssertion(AssertedAnnotation claim) { assertions_.push_back(std::move(claim)); }
    void clearAssertions() { assertions_.clear(); }
    // The records of the claims run afresh, by the line that made each; a replayed line carries its own.
    const Records& records() const noexcept { return records_; }
    void record(std::string line, FreezeBinding binding) {
        records_.insert_or_assign(std::move(line), std::move(binding));
    }
    void clearRecords() { records_.clear(); }

    const std::vector<DerivedAnnotation>& derivedSites() const noexcept { return derivedSites_; }
    // The sites derived from the structure, in place of those of the one before.
    void derive(const Structure& structure) { derivedSites_ = derivedAnnotations(structure); }
    static std::vector<DerivedAnnotation> derivedAnnotations(const Structure& structure);

    // The UniProt panel's state, and every chip of it once its lookup has finished.
    const SourceState& uniprotState() const noexcept { return uniprotState_; }
    const std::optional<std::vector<Chip>>& uniprotResult() const noexcept { return uniprotResult_; }
    const std::optional<UniProtEntry>& uniprotEntry() const noexcept { return uniprotEntry_; }
    const std::optional<SiftsMapping>& siftsMapping() const noexcept { return siftsMapping_; }
    const std::vector<PfamDomain>& pfamDomains() const noexcept { return pfamDomains_; }
    const std::optional<KlifsStructure>& klifsEntry() const noexcept { return klifsEntry_; }
    // The motif regions and sites of the answer that won, and whose answer it was.
    const std::map<std::int64_t, std::string>& motifMap() const noexcept { return motifMap_; }
    const std::map<std::int64_t, std::string>& siteMap() const noexcept { return siteMap_; }
    const std::optional<std::string>& motifSource() const noexcept { return motifSource_; }
    // Every family's motif answer so far, the one computed at load first.
    const std::vector<MotifPrecedence::Answer>& motifAnswers() const noexcept { return motifAnswers_; }

    // The lookup's state with no chips: it stopped short of them, or (pending) they are still to come.
    void stop(SourceState state);
    // The same, only while the lookup is pending with nothing yet: a late watchdog changes nothing.
    void stopIfUnanswered(SourceState state);
    // The lookup finished: ready, with its chips.
    void finish(std::vector<Chip> chips);
    void takeMapping(SiftsMapping mapping) { siftsMapping_ = std::move(mapping); }
    // The looked-up chain's entry; the motif answers start again from the one computed at load.
    void takeEntry(std::optional<UniProtEntry> entry, std::optional<MotifPrecedence::Answer> computed = std::nullopt);
    void takeDomains(std::vector<PfamDomain> domains) { pfamDomains_ = std::move(domains); }
    void takeKlifs(std::optional<KlifsStructure> entry) { klifsEntry_ = std::move(entry); }
    void addMotifAnswer(MotifPrecedence::Answer answer) { motifAnswers_.push_back(std::move(answer)); }
    void takeMotifs(std::map<std::int64_t, std::string> regions, std::map<std::int64_t, std::string> sites,
                    std::string source);

    // Drops what the annotation databases and motif lookups said of the last structure.
    void forgetSources();
    // Drops everything: the claims, their records and the derived sites too.
    void reset() { *this = ShellAnnotations{}; }

private:
    std::vector<AssertedAnnotation> assertions_;
    std::vector<DerivedAnnotation> derivedSites_;
    Records records_;
    SourceState uniprotState_ = SourceState::pending();
    std::optional<std::vector<Chip>> uniprotResult_;
    std::optional<UniProtEntry> uniprotEntry_;
    std::optional<SiftsMapping> siftsMapping_;
    std::vector<PfamDomain> pfamDomains_;
    std::optional<KlifsStructure> klifsEntry_;
    std::map<std::int64_t, std::string> motifMap_;
    std::map<std::int64_t, std::string> siteMap_;
    std::vector<MotifPrecedence::Answer> motifAnswers_;
    std::optional<std::string> motifSource_;
};

} // namespace quib
