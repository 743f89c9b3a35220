/*
 * Turns script text into a scene for a headless picture, and holds the size parser, failure
 * messages and argument echo that go with it. Text is split into kept lines, and each is parsed
 * and applied in order to a fresh scene. Once the lines are done, the opening look of the loaded
 * structure is laid over that scene, first as whole statements and then as clauses grafted onto
 * the script's own. The structure is shared through a static field, so one set before a build is
 * used by it and outlives it.
 */
#include "QUIBApp/Session/Snapshot.hpp"

#include <cstdlib>
#include <iostream>

#include "QUIBApp/Base/LaunchArguments.hpp"
#include "QUIBApp/Session/ScriptText.hpp"
#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Script.hpp"
#include "QUIBStyle/Look/Defaults.hpp"
#include "QUIBStyle/Script/MeasureDispatch.hpp"

namespace quib {

namespace {

// Script lines, opening-look lines and grafts all reach the scene through here, so they share one
// locale.
void applyCounted(JournalledScene& scene, const Statement& statement) {
    scene.apply(statement, ScriptLocale::enGB, std::nullopt);
}

// Decodes one UTF-8 scalar at `at`; a malformed byte reads as itself and
// so is never white space.
char32_t scalarAt(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the length: 0xE3 >> 4 is 0xE, so three bytes.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short by the end of the text falls back to one byte, which keeps the loop
    // below from reading past the end.
    if (at + length > text.size()) length = 1;
    // The mask strips the length bits from the lead. For E3 80 80 it leaves 0x3, and two shifts by
    // six give 0x3000, the ideographic space.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) value = (value << 6) | (byte(at + k) & 0x3F);
    at += length;
    return value;
}

// Tab and the Unicode space separators; a carriage return is not among them.
bool isBlank(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool onlyBlank(std::string_view piece) {
    // The index moves inside scalarAt, by at least one byte a call, so the loop ends.
    for (std::size_t at = 0; at < piece.size();)
        if (!isBlank(scalarAt(piece, at))) return false;
    return true;
}
} // namespace

const std::vector<std::string>& Snapshot::storeShotScript() {
    static const std::vector<std::string> lines{"show the protein as cartoon", "colour the protein by rainbow",
                                                "hide water"};
    return lines;
}

std::vector<std::string> Snapshot::keptLines(std::string_view text) {
    std::vector<std::string> kept;
    std::size_t start = 0;
    // The piece after the last newline is handled before the break, so a final line without a
    // newline is still kept.
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!piece.empty() && !onlyBlank(piece)) kept.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return kept;
}

// A readable file with nothing to keep gives an empty list, which is distinct from none.
std::optional<std::vector<std::string>> Snapshot::scriptLines(const std::filesystem::path& file) {
    const ScriptText read = ScriptText::read(file);
    if (!read.text) return std::nullopt;
    return keptLines(*read.text);
}

JournalledScene Snapshot::buildScene(const std::vector<std::string>& lines,
                                     std::vector<std::optional<Statement>>* read) {
    JournalledScene scene;
    if (read) read->clear();
    for (const std::string& line : lines) {
        const std::optional<Statement> statement = Canon::tryParse(line);
        // Pushed before unread lines are skipped, so entry k still belongs to line k.
        if (read) read->push_back(statement);
        if (!statement) continue;
        // A failed read leaves the structure empty, so the next load line gets its turn. The load
        // statement itself is applied to the scene either way.
        if (statement->verb == Verb::load && statement->object && !snapshotStructure) {
            try {
                const std::string object = statement->object->text();
                snapshotStructure = StructureFile::read(std::string(text::trimmedOf(object, "\"'")));
            } catch (const std::exception&) {
                snapshotStructure.reset();
            }
        }
        applyCounted(scene, *statement);
    }
    // This waits for the last line, so the opening look can take account of every statement the
    // script made.
    if (snapshotStructure) {
        // The script's statement lines, without the binding lines under them.
        std::vector<Statement> notOverwriting = scene.scene().statements;
        // Only the copy loses its bindings; the scene's statements keep theirs.
        for (Statement& statement : notOverwriting) statement.bindings.clear();
        applyOpeningLook(*snapshotStructure, notOverwriting, scene);
    }
    return scene;
}

void Snapshot::applyOpeningLook(const Structure& structure, const std::vector<Statement>& notOverwriting,
                                JournalledScene& scene) {
    const Defaults::OpeningLook look = Defaults::scriptLines(
        LoadDefaults::polymerChainCount(structure), structure.method.isPredicted(),
        LoadDefaults::polymerSubject(structure), LoadDefaults::hasSmallMolecules(structure), notOverwriting);
    for (const Defaults::Line& line : look.emit)
        if (line.read) applyCounted(scene, *line.read);
    // Grafts go to the script's statements as they stood before the opening look, not to the lines
    // just emitted.
    applyGrafts(look.graft, notOverwriting, scene);
}

std::optional<SizeInPoints> parseSize(std::string_view text) {
    // "1100x720" gives two pieces and passes, while "800x600x2" gives three and is refused.
    const std::vector<std::string_view> pieces = text::splitWords(text, "xX");
    if (pieces.size() != 2) return std::nullopt;
    double sides[2];
    for (int k = 0; k < 2; ++k) {
        const std::optional<std::int64_t> value = numbers::parseInt64(pieces[k]);
        if (!value || *value < 1) return std::nullopt;
        sides[k] = static_cast<double>(*value);
    }
    return SizeInPoints{sides[0], sides[1]};
}

void applyGrafts(const std::map<std::string, std::vector<std::string>>& grafts, const std::vector<Statement>& to,
                 JournalledScene& in) {
    for (const Statement& statement : to) {
        if (!statement.object) continue;
        std::string object = statement.object->text();
        for (char& c : object) c = text::asciiLower(c);
        // The key is the verb, a space and the object in ASCII lower case, so an object typed as
        // "Protein" is looked up as "protein".
        const auto found = grafts.find(std::string(statement.verb.rawValue()) + " " + object);
        if (found == grafts.end()) continue;
        std::string line = statement.render(ScriptLocale::enGB);
        for (const std::string& clause : found->second) line += " " + clause;
        // All the clauses are joined before the one parse, so if the longer line does not read,
        // none of them is applied. The result is a further statement on the scene; the list passed
        // in is unchanged.
        if (auto grafted = Canon::tryParse(line)) applyCounted(in, *grafted);
    }
}

StoreShotFailure StoreShotFailure::scriptNoLongerParses(const std::string& line) {
    return StoreShotFailure(Kind::scriptNoLongerParses,
                            "the store screenshot's own script no longer parses: " + line +
                                ". The picture would silently change, so it is refused rather than written.");
}

StoreShotFailure StoreShotFailure::noStructure() {
    return StoreShotFailure(Kind::noStructure, "no bundled structure to draw: looked for fixtures/cif/1ubq.cif in "
                                               "the bundle and beside the working directory");
}

std::string ArgvEcho::listForm(const std::vector<std::string>& arguments) {
    std::string out = "[";
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0) out += ", ";
        out += "\"" + arguments[k] + "\"";
    }
    return out + "]";
}

void ArgvEcho::touch() {
    // The static initialiser runs on the first call only, so the environment variable is looked up
    // once and setting it later has no effect.
    static const bool echoed = [] {
        if (!LaunchArguments::environmentHas("QUIB_ARGV_DEBUG")) return false;
        std::vector<std::string> all{LaunchArguments::program()};
        all.insert(all.end(), LaunchArguments::current().begin(), LaunchArguments::current().end());
        std::cerr << "argv " << text::escapedControls(listForm(all)) << "\n";
        return true;
    }();
    (void)echoed;
}

} // namespace quib
