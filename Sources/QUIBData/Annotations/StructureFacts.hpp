#pragma once

// The fact base of a loaded structure: worded facts with their sources, and the deterministic answer to a question.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QUIBData/Annotations/DomainRecords.hpp"
#include "QUIBData/Annotations/UniProtFeatures.hpp"
#include "QUIBData/Model/PDBHeader.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// What the chat may say about a structure: only what a named source states,
// one fact per answer, never a composition. Built afresh for each question
// and never updated; every operation is a pure function of its inputs.
class StructureFacts {
public:
    // Where a fact comes from; the label is what the user is shown.
    struct Source {
        enum class Kind : std::uint8_t { uniprot, klifs, pfam, dictionary, coordinates, header };
        Kind kind = Kind::coordinates;
        std::string text;        // the accession, or the dictionary's words
        std::int64_t number = 0; // the KLIFS structure identifier

        static Source uniprot(std::string accession) { return {Kind::uniprot, std::move(accession), 0}; }
        static Source klifs(std::int64_t structureID) { return {Kind::klifs, {}, structureID}; }
        static Source pfam(std::string accession) { return {Kind::pfam, std::move(accession), 0}; }
        static Source dictionary(std::string text) { return {Kind::dictionary, std::move(text), 0}; }
        static Source coordinates() { return {Kind::coordinates, {}, 0}; }
        static Source header() { return {Kind::header, {}, 0}; }

        std::string label() const;
        friend bool operator==(const Source&, const Source&) = default;
    };

    struct Fact {
        std::string key;   // "chains", "sequence.A": what the on-device model names
        std::string value; // the worded fact shown to the user
        Source source;
        std::vector<std::string> terms; // lower case words and phrases that reach the fact
        friend bool operator==(const Fact&, const Fact&) = default;
    };

    struct Answer {
        Fact fact;
        std::int64_t strength = 0; // the fact's score, at least 1

        // The value, two spaces, an em dash and the source's label.
        std::string sentence() const;
        friend bool operator==(const Answer&, const Answer&) = default;
    };

    StructureFacts(std::vector<Fact> facts, std::vector<std::string> absent, std::vector<std::string> pending)
        : facts_(std::move(facts)), absent_(std::move(absent)), pending_(std::move(pending)) {}

    // The facts of the structure, its header and the outside records that have
    // arrived. `pending` names the sources still being looked up; an absent
    // entry that names one of them is dropped, since it is only late.
    static StructureFacts build(const Structure& structure, const std::optional<PDBHeader>& header,
                                const std::optional<UniProtEntry>& uniprot, const std::vector<PfamDomain>& pfam,
                                const std::optional<KlifsStructure>& klifs, const std::vector<std::string>& pending);
    // A sequence of up to 80 characters as it is; a longer one shortened to its ends.
    static std::string readable(std::string_view sequence, std::string_view chain);
    // Words that never count as question words.
    static const std::unordered_set<std::string>& ignored();

    // The single fact the question's words and phrases reach most strongly;
    // ties go to the earlier fact. None when nothing scores.
    std::optional<Answer> answer(std::string_view question) const;
    // The first fact whose key is exactly this one.
    std::optional<Fact> fact(std::string_view key) const;
    // The reply when nothing answers: how many facts from which sources, what
    // is still arriving and what is not loaded at all. The question is not read.
    std::string missing(std::string_view question) const;

    const std::vector<Fact>& facts() const noexcept { return facts_; }
    const std::vector<std::string>& absent() const noexcept { return absent_; }
    const std::vector<std::string>& pending() const noexcept { return pending_; }

    friend bool operator==(const StructureFacts&, const StructureFacts&) = default;

private:
    std::vector<Fact> facts_;
    std::vector<std::string> absent_;
    std::vector<std::string> pending_;
};

} // namespace quib

template <>
struct std::hash<quib::StructureFacts::Source> {
    std::size_t operator()(const quib::StructureFacts::Source& source) const noexcept {
        const std::size_t h = std::hash<std::string>{}(source.text) ^ (std::hash<std::int64_t>{}(source.number) << 1);
        return h ^ (std::size_t(source.kind) << 3);
    }
};
