#pragma once

// The margin's annotations panel: chips grouped by source, with their residues and source state.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QUIBData/Annotations/DerivedAnnotation.hpp"
#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/SiftsMapping.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Model/Annotations.hpp"
#include "QUIBData/Model/DepositedSite.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// The margin's annotations panel: chips grouped by source, each with the
// residues it stands for and the state of its source. No fetching here.
struct MarginPanels {
    MarginPanels() = delete;

    struct SourceState {
        enum class Kind : std::uint8_t { pending, ready, offline, absent };
        Kind kind = Kind::ready;
        std::string reason; // absent only; by convention in parentheses

        static SourceState pending() { return {Kind::pending, ""}; }
        static SourceState ready() { return {Kind::ready, ""}; }
        static SourceState offline() { return {Kind::offline, ""}; }
        static SourceState absent(std::string reason) { return {Kind::absent, std::move(reason)}; }

        bool isActionable() const { return kind == Kind::ready || kind == Kind::offline; }
        std::optional<std::string> note() const;
        friend bool operator==(const SourceState&, const SourceState&) = default;
    };

    struct Chip {
        std::string id; // dotted, source first
        std::string source;
        std::string label;
        std::optional<std::int64_t> count;
        std::vector<std::string> residues; // "residue <n> of chain <id>"
        std::optional<std::string> statement;
        SourceState state;

        // Without a source, the source is the first non-empty dotted piece of the id.
        Chip(std::string id, std::string label, std::optional<std::int64_t> count, std::vector<std::string> residues,
             std::optional<std::string> statement, SourceState state, std::optional<std::string> source = std::nullopt);

        std::string display() const;
        bool isLive() const;
        friend bool operator==(const Chip&, const Chip&) = default;
    };

    static const std::vector<std::string>& sourceOrder();
    static const std::set<std::string>& expandedByDefault();
    static const std::vector<std::string>& annotationSources();
    static constexpr std::string_view offlineLine =
        "No network, so the database panels are empty. The model and its interactions are read from the file and stand.";

    static std::vector<std::pair<std::string, std::vector<Chip>>> grouped(const std::vector<Chip>& chips);
    static std::string summary(const std::vector<Chip>& of);
    static std::vector<Chip> pendingAnnotations(const std::set<std::string>& besides);
    static std::string pendingLine(std::string_view text);

    static std::vector<Chip> structureChips(const std::vector<DerivedAnnotation>& annotations, const Structure& in);
    static std::vector<Chip> pdbChips(const std::vector<DepositedSite>& sites, const Structure& in);
    static std::string note(const DepositedSite& site);
    static std::vector<Chip> siteChips(const std::map<std::int64_t, std::string>& sites, const std::string& source,
                                       const Structure& in);
    static std::vector<Chip> computedFamilyChips(const Structure& in);

    // A source lists at most this many records as chips; one more chip says
    // how many were left out, so a vast reply costs no more than this.
    static constexpr std::size_t chipLimit = 200;
    // Chips from fetched database records, mapped onto the looked-up author chain.
    static std::vector<Chip> uniprotChips(const UniProtEntry& entry, const SiftsMapping& mapping, const Structure& in,
                                          const std::string& authorChain);
    static std::vector<Chip> pfamChips(const std::vector<PfamDomain>& domains, const std::string& accession,
                                       const SiftsMapping& mapping, const Structure& in,
                                       const std::string& authorChain);
    static std::vector<Chip> klifsChips(const KlifsStructure& structure, const std::vector<KlifsPosition>& pocket,
                                        const Structure& in);
    static std::vector<Chip> gpcrdbChips(const std::vector<GPCRdbResidue>& residues, const std::string& accession,
                                         const SiftsMapping& mapping, const Structure& in,
                                         const std::string& authorChain);
    // A residue reached by two segments takes the later one's name.
    static std::map<std::int64_t, std::string> gpcrdbMotifs(const std::vector<GPCRdbResidue>& residues,
                                                            const std::string& accession, const SiftsMapping& mapping,
                                                            const Structure& in, const std::string& authorChain);
    // The first residue of each author number in the chain, in residue order.
    static std::vector<std::int64_t> residueIndices(const std::vector<std::int64_t>& numbers, std::string_view chain,
                                                    const Structure& in);
    static std::string note(const UniProtFeature& feature, std::string_view accession);
};

} // namespace quib
