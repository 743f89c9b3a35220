#pragma once

// What the start screen says and sends: its version, links, samples, door statements and starters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// What the start screen and the about card say about the application, and
// the statements the start screen's doors and chips make. Pure texts: the
// view draws them and hands the statements on.
struct SplashDoors {
    SplashDoors() = delete;

    struct Link {
        std::string title;
        std::string address;
    };

    // The application's version, from the core module; empty when it has none.
    static std::string version();
    // The application's own links, in display order.
    static const std::vector<Link>& links();
    // "QUIB <version> · <credit>".
    static std::string versionLine();

    // The bundled samples with 1atp (in any case) brought to the front,
    // every other name in the order it had.
    static std::vector<std::string> samples(const std::vector<std::string>& bundled);
    // The archive door's placeholder: the first sample, else "1ubq".
    static std::string archivePlaceholder(const std::vector<std::string>& samples);
    // "<n> structures ship inside QUIB and open with the network off."
    static std::string sampleNote(std::size_t count);
    // "Or start with a sentence. These open the built-in <FIRST> and run on it."
    static std::string startersText(const std::string& firstSample);
    // The four starter sentences, row by row.
    static const std::vector<std::string>& starters();

    // An archive entry or a "Built in" chip.
    static std::vector<std::string> archiveStatements(const std::string& entry);
    // An entry of the predicted-model door.
    static std::vector<std::string> predictedStatements(const std::string& entry);
    // An entry of the SMILES door.
    static std::vector<std::string> smilesStatements(const std::string& entry);
    // A chip naming one of the SMILES examples, exactly; none for another name.
    static std::vector<std::string> exampleStatements(std::string_view name);
    // A starter chip: the first sample loaded, then the sentence.
    static std::vector<std::string> starterStatements(const std::string& firstSample, const std::string& sentence);

    // The host whose predicted models the predicted-model door fetches.
    static std::string predictedHost();
    // ".cif · .mmcif · …", from the readable structure extensions.
    static std::string readableExtensionsLine();
    // Of candidate rows of 4, 3, 2 and 1 chips with these natural widths, the
    // first that fits the offered width, else the last.
    static std::size_t fittingRow(const std::vector<double>& naturalWidths, double offered);
};

} // namespace quib
