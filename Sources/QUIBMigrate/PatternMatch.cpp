/*
 * Finds the first match of a pattern in a line and returns its capture texts and byte range.
 * `first` takes the compiled code from a process-wide cache guarded by a mutex, then matches
 * outside that lock with match data and a context of its own. A failed compilation, allocation or
 * match gives no value.
 */
#include "QUIBMigrate/PatternMatch.hpp"

// PCRE2 needs the width before its header is included; 8 makes the unsuffixed names mean the
// byte-string functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <map>
#include <memory>
#include <mutex>

#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct ContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// Enough for every pattern the readers use on lines of ordinary length, and a
// bound on the work a pathological line can cause.
constexpr std::uint32_t patternMatchLimit = 10'000'000;

// Compiled patterns, kept for the process; compiled code is read-only and may
// be matched from several threads at once.
const pcre2_code* compiledPattern(std::string_view pattern, bool ignoringCase) {
    static std::mutex lock;
    static std::map<std::pair<std::string, bool>, std::unique_ptr<pcre2_code, CodeDeleter>, std::less<>> compiled;
    // Held during compilation too, so two threads cannot both compile a new pattern. The pointer
    // returned outlives the lock because map nodes do not move and no entry is erased.
    const std::lock_guard<std::mutex> held(lock);
    const auto key = std::make_pair(std::string(pattern), ignoringCase);
    if (auto found = compiled.find(key); found != compiled.end()) return found->second.get();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // With PCRE2_MATCH_INVALID_UTF, malformed bytes in a subject cannot be part of a match, but
    // they do not make the call fail.
    const std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (ignoringCase ? PCRE2_CASELESS : 0u);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                                     &errorOffset, nullptr);
    // A pattern that does not compile is stored as null, so later calls get null without compiling
    // again.
    return compiled.emplace(key, std::unique_ptr<pcre2_code, CodeDeleter>(code)).first->second.get();
}

} // namespace

std::optional<PatternMatch> PatternMatch::first(std::string_view pattern, std::string_view subject, bool ignoringCase) {
    const pcre2_code* code = compiledPattern(pattern, ignoringCase);
    if (!code) return std::nullopt;
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code, nullptr));
    const std::unique_ptr<pcre2_match_context, ContextDeleter> context(pcre2_match_context_create(nullptr));
    if (!data || !context) return std::nullopt;
    pcre2_set_match_limit(context.get(), patternMatchLimit);
    const int found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data.get(),
                                  context.get());
    if (found <= 0) return std::nullopt;
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    PatternMatch match;
    match.begin = offsets[0];
    match.end = offsets[1];
    for (std::uint32_t k = 0; k <= groups; ++k) {
        const PCRE2_SIZE from = offsets[2 * k], to = offsets[2 * k + 1];
        // `found` is one more than the highest group that took part. For (a)|(b), the subject "a"
        // gives 2, so group 2 is past the end; "b" gives 3, with group 1 unset. Both become empty
        // texts, which keeps group numbers equal to indexes.
        if (int(k) >= found || from == PCRE2_UNSET || to < from) {
            match.groups.emplace_back();
        } else {
            match.groups.push_back(text::trimmed(subject.substr(from, to - from)));
        }
    }
    return match;
}

} // namespace quib
