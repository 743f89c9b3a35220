/*
 * Supplies the start screen's fixed texts and turns what was typed or clicked there into script
 * statements. The functions keep no state beyond constant tables and run nothing themselves; the
 * statements go back to the caller in the order they are to run. The sample order matters beyond
 * display, because the first sample can also serve as the archive placeholder and as the structure
 * the starter sentences open.
 */
#include "QUIBApp/Window/SplashDoors.hpp"

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBCore/Version.hpp"
#include "QUIBData/Chemistry/SMILES.hpp"
#include "QUIBData/Files/StructureFile.hpp"
#include "QUIBData/Remote/Connectors.hpp"

namespace quib {

std::string SplashDoors::version() { return QUIBCore::specVersion; }

const std::vector<SplashDoors::Link>& SplashDoors::links() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<Link> table{
        {"quib.app", "https://quib.app"},
        {"the figure language", "https://quib.app/language"},
        {"source and issues", "https://quib.app/source"},
    };
    return table;
}

std::string SplashDoors::versionLine() { return "QUIB " + version() + " \u00B7 made for figures you can redraw"; }

std::vector<std::string> SplashDoors::samples(const std::vector<std::string>& bundled) {
    auto front = bundled.end();
    // The search stops at the first match, so if the name occurs in two spellings the earlier one
    // goes to the front.
    for (auto it = bundled.begin(); it != bundled.end(); ++it)
        if (text::lowercased(*it) == "1atp") {
            front = it;
            break;
        }
    // With no match, or an empty list, there is nothing to move, and dereferencing the end
    // iterator below would be undefined.
    if (front == bundled.end()) return bundled;
    std::vector<std::string> ordered{*front};
    for (const std::string& name : bundled)
        if (name != *front) ordered.push_back(name);
    return ordered;
}

std::string SplashDoors::archivePlaceholder(const std::vector<std::string>& samples) {
    return samples.empty() ? std::string("1ubq") : samples.front();
}

std::string SplashDoors::sampleNote(std::size_t count) {
    return numbers::integer(std::int64_t(count)) + " structures ship inside QUIB and open with the network off.";
}

std::string SplashDoors::startersText(const std::string& firstSample) {
    return "Or start with a sentence. These open the built-in " + text::uppercased(firstSample) + " and run on it.";
}

const std::vector<std::string>& SplashDoors::starters() {
    static const std::vector<std::string> sentences{
        "show the protein as cartoon",
        "colour the ligand by element",
        "count the water within 5 \u00C5 of the ligand",
        "mutate residue 45 of chain E to alanine",
    };
    return sentences;
}

std::vector<std::string> SplashDoors::archiveStatements(const std::string& entry) {
    // Loading comes first, because the statements after it style what it brings in.
    return {"load " + entry, "show the protein as cartoon with shadows", "colour the protein by rainbow"};
}

std::vector<std::string> SplashDoors::predictedStatements(const std::string& entry) {
    return {"load " + entry, "show the protein as cartoon with shadows", "colour the protein by pLDDT"};
}

std::vector<std::string> SplashDoors::smilesStatements(const std::string& entry) { return {"load smiles " + entry}; }

std::vector<std::string> SplashDoors::exampleStatements(std::string_view name) {
    // The match is case-sensitive, and the statement carries the example's SMILES text rather than
    // its name.
    for (const auto& example : SMILES::examples)
        if (example.name == name) return {"load smiles " + std::string(example.smiles)};
    return {};
}

std::vector<std::string> SplashDoors::starterStatements(const std::string& firstSample, const std::string& sentence) {
    return {"load " + firstSample, sentence};
}

std::string SplashDoors::predictedHost() { return Connectors::alphafold().host; }

std::string SplashDoors::readableExtensionsLine() {
    std::string line;
    // The line is empty only before the first extension, so the separator falls between entries
    // and never at either end.
    for (const std::string& extension : StructureFile::readableExtensions())
        line += (line.empty() ? "." : " \u00B7 .") + extension;
    return line;
}

std::size_t SplashDoors::fittingRow(const std::vector<double>& naturalWidths, double offered) {
    // The first fit wins, so the widths must run from widest to narrowest: {400, 300, 200, 100}
    // with 250 offered gives row 2, and with 50 offered falls through to row 3.
    for (std::size_t k = 0; k < naturalWidths.size(); ++k)
        if (naturalWidths[k] <= offered) return k;
    // The empty case is handled apart because size() - 1 would wrap round to a huge index.
    return naturalWidths.empty() ? 0 : naturalWidths.size() - 1;
}

} // namespace quib
