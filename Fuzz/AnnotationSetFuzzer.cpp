// Any text either reads as a set of asserted annotations, each with a
// history, or fails with JSONError or AnnotationError; a set that reads
// writes out and reads back equal, and every annotation's record is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "QUIBData/Annotations/AssertedAnnotation.hpp"
#include "QUIBData/Annotations/JSONError.hpp"
#include "FuzzCheck.hpp"

using quib::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<quib::AnnotationSet> set;
    try {
        set = quib::AnnotationSet::decoded(text);
    } catch (const quib::JSONError& e) {
        check(!e.description().empty());
        return 0;
    } catch (const quib::AnnotationError& e) {
        check(e.kind() == quib::AnnotationError::Kind::unsupportedFormat ? e.format() >= 2 : true);
        check(!e.description().empty());
        return 0;
    }
    check(set->formatVersion < 2);
    for (const quib::AssertedAnnotation& a : set->annotations) {
        check(!a.history().empty());
        check(!quib::AssertedAnnotation::frozenRecord(a, 0).empty());
    }
    // What was read is UTF-8, so writing it cannot fail, and it reads back as it was.
    check(quib::AnnotationSet::decoded(set->encoded()) == *set);
    return 0;
}
