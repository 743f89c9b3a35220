#pragma once

// The search beside the sequence ribbon, read against the chain on show.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {

// Reads what is typed beside the ribbon against the chain on show: a number,
// a chain and number, a residue name, a component, a kind of small molecule,
// a painted motif or an "X"-wildcard pattern. Changes nothing itself.
struct SequenceSearch {
    SequenceSearch() = delete;

    // One way of reading the text.
    struct Kind {
        enum class Case : std::uint8_t { number, named, residue, component, generic, annotated, motif };
        Case kind = Case::number;
        // named: the chain; residue: the code; component, generic, annotated, motif: the text.
        std::string text;
        std::optional<std::int64_t> number; // number, named, and residue when given

        static Kind numbered(std::int64_t n) { return {Case::number, "", n}; }
        static Kind named(std::string chain, std::int64_t n) { return {Case::named, std::move(chain), n}; }
        static Kind residue(std::string code, std::optional<std::int64_t> n) {
            return {Case::residue, std::move(code), n};
        }
        static Kind component(std::string id) { return {Case::component, std::move(id), std::nullopt}; }
        static Kind generic(std::string phrase) { return {Case::generic, std::move(phrase), std::nullopt}; }
        static Kind annotated(std::string name) { return {Case::annotated, std::move(name), std::nullopt}; }
        static Kind motif(std::string pattern) { return {Case::motif, std::move(pattern), std::nullopt}; }
        friend bool operator==(const Kind&, const Kind&) = default;
    };

    struct Result {
        std::vector<std::int64_t> columns;
        std::optional<std::string> statement; // what Return runs
        std::string summary;
        bool askTheModel = false;
        friend bool operator==(const Result&, const Result&) = default;
    };

    struct ClosedRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
    };

    static const std::set<std::string, std::less<>>& leadingWords();
    static const std::map<std::string, std::string, std::less<>>& genericNouns();

    static Result run(std::string_view text, const std::vector<RibbonColumn>& columns, std::string_view chain,
                      const std::set<std::string, std::less<>>& components);
    static std::vector<Kind> readings(std::string_view text);
    static std::string normalise(std::string_view text);
    static std::optional<std::string> residueCode(std::string_view phrase);
    static std::vector<ClosedRange> runs(const std::set<std::int64_t>& of);

    static std::optional<Result> answer(const Kind& reading, const std::vector<RibbonColumn>& columns,
                                        std::string_view chain, const std::set<std::string, std::less<>>& components);
    static std::string describe(const Kind& reading, std::string_view chain);
    static Result finish(const std::vector<RibbonColumn>& matched, const std::string& phrase,
                         const std::optional<std::string>& reading);
    // Leftmost, non-overlapping matches of the pattern over the one-letter
    // sequence; "X" matches any one residue, every other character itself.
    static std::optional<Result> motif(std::string_view pattern, const std::vector<RibbonColumn>& columns,
                                       std::string_view chain);
    static char oneLetter(std::string_view ofCode);
};

} // namespace quib
