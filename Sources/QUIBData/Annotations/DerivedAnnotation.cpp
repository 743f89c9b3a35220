#include "QUIBData/Annotations/DerivedAnnotation.hpp"

#include "QUIBCore/Numbers.hpp"

namespace quib {

namespace {
constexpr auto glyphs = perCase<DerivedAnnotationKind, char>({'S', 'M', 'L', '*', '+', '/'});
constexpr auto nouns = perCase<DerivedAnnotationKind, std::string_view>(
    {"disulphide", "metal site", "ligand site", "sequence pattern", "modified residue", "gap"});
} // namespace

char DerivedAnnotationKind::glyph() const { return glyphs[value()]; }
std::string_view DerivedAnnotationKind::noun() const { return nouns[value()]; }

std::string DerivedAnnotationKind::counted(std::int64_t count) const {
    std::string text = numbers::integer(count) + " " + std::string(noun());
    if (count != 1) text += "s";
    return text;
}

} // namespace quib
