#pragma once

// The loading part of the window: the structures loaded and adopted, their ligands and matrices, the map, and fetching.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QUIBApp/Session/Shell/ShellFetches.hpp"
#include "QUIBApp/Session/Shell/ShellLigands.hpp"
#include "QUIBApp/Session/Shell/ShellMap.hpp"
#include "QUIBApp/Session/Shell/ShellMatrix.hpp"
#include "QUIBApp/Session/Shell/ShellMembers.hpp"
#include "QUIBApp/Session/Shell/ShellStructure.hpp"
#include "QUIBApp/Session/ShellServices.hpp"
#include "QUIBData/Analysis/Alignment.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Annotations/PredictedAlignedError.hpp"
#include "QUIBData/Annotations/ValidationReport.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Remote/ContentCache.hpp"
#include "QUIBData/Remote/EgressLedger.hpp"
#include "QUIBData/Remote/Transport.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {

// The limits of the transport a structure fetch or an annotation lookup uses.
inline constexpr double fetchTimeout = 60;
inline constexpr std::int64_t fetchMaximumBytes = std::int64_t(64) << 20;

// The result of one load request of a run.
enum class LoadOutcome : std::uint8_t { loaded, fetching, failed };

struct ShellLoading {
    // The structure shown, its name, pristine copy and revision; written by adoption, the lookups and the mutation step.
    ShellStructure shown;
    // The ligand shown and the dictionary entries asked for; written by the chooser and the ligand lookup.
    ShellLigands ligands;
    // The aligned-error matrix or validation report, or why none came; written by adoption and the matrix lookup.
    ShellMatrix matrix;
    // Every structure loaded, their order and the alignments kept; written by adoption, loading and the `align` lines.
    ShellMembers members;
    // The density map, its file or fetched entry, and the fetch under way; written by opening, sharpening and the map fetch.
    ShellMap map;
    // The ledger, the transport, and the loads, fetches and lookups under way; written as they start and land.
    ShellFetches fetches;

    std::optional<std::int64_t> atomsAffected(const std::optional<Statement>& statement) const;
    std::optional<std::string> shownName() const;
    // "<name>.quib" for the given name, else the structure's name lower-cased, else "session".
    std::string proposedSessionName(const std::optional<std::string>& name) const;

    // The application's resources: the folder holding fixtures/cif and styles.
    static std::optional<std::filesystem::path>& resourcesFolder();
    // The download cache; none when there is no caches folder or it cannot be made.
    static std::shared_ptr<ContentCache> structureCache();
    static std::optional<std::string> uniProtAccession(const std::string& ofPredicted);
    static std::optional<std::string> launchAccession();
    // An alias such as "the map": the file it names is opened as a map, whatever its extension.
    static bool namesTheMap(const std::optional<std::string>& alias);

protected:
    // The check a run makes once its loads are done: what it names must be loaded.
    std::optional<std::string> refusalAfterLoads(const Statement& statement, const std::string& line) const;
};

} // namespace quib
