#pragma once

// What the margin column shows, gathered from the session; its structure-bound lists made once per revision.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBData/Analysis/ContactTable.hpp"
#include "QUIBData/Analysis/Interactions.hpp"
#include "QUIBData/Analysis/LigandChoice.hpp"
#include "QUIBData/Analysis/LigandClick.hpp"
#include "QUIBStyle/Panels/MarginPanels.hpp"
#include "QUIBStyle/Panels/MarginState.hpp"
#include "QUIBStyle/Panels/ModelDetails.hpp"
#include "QUIBStyle/Panels/RamachandranPlot.hpp"

namespace quib {

// The margin's lists that depend on the structure alone: interactions, their
// contact rows, the Ramachandran points and the ligand ranking. Made again
// only when the structure's revision or the interaction profile moves on.
struct MarginMemo {
    std::int64_t revision = -1;
    std::int64_t adoption = -1;
    std::vector<Interactions::Kind> interactions;
    std::vector<ContactTable::Row> contacts;
    std::vector<RamachandranPlot::Placed> rama;
    std::int64_t ramaModels = 1;
    std::vector<LigandChoice::Candidate> ligands;
    std::vector<ModelDetails::Row> modelRows;
    std::string modelSummary;
    // The chips read from the structure and its derived sites: its own, the
    // entry's and the computed families', for the sites they were made from.
    std::optional<std::vector<DerivedAnnotation>> chipsFor;
    std::vector<MarginPanels::Chip> structureChips;
    // What is in force and the script's subjects, for one scene revision.
    // A scene made afresh (undo, a rebuild) may count its revisions again,
    // so its script is compared too. Appended lines add their subjects to
    // those of the lines before; each colour scheme is tried on the
    // structure once.
    std::int64_t sceneRevision = -1;
    std::vector<std::string> sceneScript;
    std::vector<MarginState::Row> state;
    std::vector<std::string> subjects;
    MarginState::SchemeMemo schemes;
    // The residues the selection names, for the selected text they were read from.
    std::optional<std::string> ramaSelectedFor;
    std::set<std::int64_t> ramaSelected;
    // The chat log as the margin shows it: the exchanges with what the
    // session's cards said in between.
    std::vector<ChatExchange> chat;
    // Halos of the ligand in view, by its id.
    std::string halosFor;
    std::vector<LigandContacts::Halo> halos;
};

// What the margin reports; the host answers and hands the data back.
struct MarginCallbacks {
    std::function<void(const std::optional<std::string>&)> onFilter;
    std::function<void(const std::optional<std::pair<std::string, std::string>>&)> onPointed;
    std::function<void(const std::string&)> onStatement;
    std::function<void(const std::vector<std::string>&)> onOpen;
    std::function<void(const std::vector<std::string>&)> onNotice;
    std::function<void(std::int64_t)> onLigandIndex;
    std::function<void(const std::string&)> onAsk;

    // The session's answers, each followed by `changed`.
    static MarginCallbacks of(ShellView& view, std::function<void()> changed);
};

// Everything the margin reads on one rebuild. Pointers point into the
// session, valid until it next changes.
struct MarginInputs {
    std::vector<std::string> script;
    // The statement of each line of `script`, as the scene holds it, so the
    // margin reads its swatch, subject and emphasis without parsing the
    // text again. None for a binding line, a comment or a line that does not
    // read, and for any line past the end.
    std::vector<std::optional<Statement>> statements;
    std::map<std::int64_t, std::vector<std::string>> notices;
    std::vector<MarginState::Row> state;
    std::optional<std::string> filter;
    std::vector<std::string> subjects;
    std::vector<MarginPanels::Chip> annotations;
    const std::vector<Interactions::Kind>* interactions = nullptr;
    const std::vector<ModelDetails::Row>* modelRows = nullptr;
    std::string modelSummary;
    bool offline = false;
    const PDBHeader* header = nullptr;
    const std::vector<ContactTable::Row>* contacts = nullptr;
    const std::vector<LigandContacts::Halo>* ligandHalos = nullptr;
    const Structure* structure = nullptr;
    // Which state of the session's structure `structure` is: its revision and adoption.
    std::pair<std::int64_t, std::int64_t> structureState{-1, -1};
    const std::vector<RamachandranPlot::Placed>* ramaPoints = nullptr;
    std::set<std::int64_t> ramaSelected;
    std::int64_t ramaModels = 1;
    const std::vector<LigandChoice::Candidate>* ligands = nullptr;
    std::int64_t ligandIndex = 0;
    const ChemComponent* ligandComponent = nullptr;
    std::optional<std::string> ligandFailure;
    const PredictedAlignedError* pae = nullptr;
    const ValidationReport* validation = nullptr;
    std::optional<std::string> matrixFailure;
    const std::vector<ChatExchange>* chat = nullptr;

    // The memo is brought up to date first. A snapshot's fixed script (with
    // the statement each of its lines read as) and scene, when given, stand
    // for the session's own.
    static MarginInputs of(ShellView& view, MarginMemo& memo, const std::vector<std::string>* fixedScript = nullptr,
                           const std::vector<std::optional<Statement>>* fixedStatements = nullptr,
                           const SceneState* fixedScene = nullptr);
    static void refreshMemo(ShellView& view, MarginMemo& memo);
    // The renderer's notes with what the cards said about each line, kept
    // only while the line reads as it did; and the chat exchanges with the
    // cards said apart from any line, those not filed yet last.
    static std::map<std::int64_t, std::vector<std::string>> notesOf(const ShellView& view,
                                                                    const std::vector<std::string>& script);
    static std::vector<ChatExchange> chatOf(const ShellView& view);
};

} // namespace quib
