#pragma once

// The session of one main window: the script's session and the window's own parts.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QUIBApp/Session/ScriptSession.hpp"
#include "QUIBApp/Session/Shell/ShellChat.hpp"
#include "QUIBApp/Session/Shell/ShellCommandBar.hpp"
#include "QUIBApp/Session/Shell/ShellPanels.hpp"
#include "QUIBApp/Session/Shell/ShellSequence.hpp"
#include "QUIBStyle/Panels/SequenceRibbon.hpp"

namespace quib {

// The session of one main window: the script's session, whose road every
// statement takes, and the parts only a window has (the sequence ribbon, the
// panels, the chat and the command bar, members of their own interfaces),
// which follow the road through its hooks. The Undo, Redo and Recover Last Session items of the request bus
// are answered here.
class ShellView : public ScriptSession {
public:
    // Observes the shared request bus and reads the shared frame counter.
    ShellView();
    ShellView(FileRequests& requests, FrameCounter& frameCounter);
    ~ShellView() override;

    // Resets the window's parts with the session's.
    void resetSession() override;

    // The ribbon, the pointed label, the ribbon window and the search.
    ShellSequence sequence;
    // The workspace and tool up, and which panels show.
    ShellPanels panels;
    // The chat's exchanges and its model.
    ShellChat chat;
    // The command bar's completions and focus.
    ShellCommandBar bar;

    // The chat (ChatRouting.cpp).
    // A chat line: run as a statement, or answered from the facts of the loaded structure.
    void ask(const std::string& text);
    void askTheModel(const std::string& text) override;
    std::size_t chatExchanges() const override { return chat.log().size(); }

    // The command bar (ShellCompletions.cpp). Called on every change of the typed text.
    void updateCompletions();
    // A completion row chosen: it is typed, not run (ShellCommandBar.cpp).
    void acceptCompletion(const AccessionSuggestion& suggestion);
    // Return in the bar: compiled, and run at once unless a model wrote it.
    void compileFromBar();

    // What the canvas reports to the window's parts (CanvasHooks.cpp).
    // The per-residue colours the canvas's figure gave the ribbon.
    void pushRibbonColours(std::vector<std::uint8_t> colours);
    // The sequence ruler follows the script's colouring until the user picks one.
    void mirrorRulerToScript();
    // The colouring the script's latest colouring of the protein names, when the ruler has it.
    std::optional<SequenceColouring> scriptColourMode() const;

    // The sequence ribbon and the residues it opens (SequenceRibbonSteps.cpp).
    static std::optional<AnnotationRibbon> ribbonFor(const Structure& structure,
                                                     const std::vector<AssertedAnnotation>& asserting);
    // As above, the first annotation covering a residue marking its column.
    static std::optional<AnnotationRibbon> ribbonFor(const Structure& structure,
                                                     const std::vector<AssertedAnnotation>& asserting,
                                                     const std::vector<DerivedAnnotation>& derived);
    // Each residue row a claim names, with the claim's current text; a later claim wins a row.
    static std::map<std::int64_t, std::string> assertedTexts(const Structure& structure,
                                                             const std::vector<AssertedAnnotation>& asserting);
    std::set<std::int64_t> selectedSpan() const;
    void handleRibbon(const RibbonGesture& gesture);
    std::vector<std::string> openResiduePhrases() const;
    void setOpenResidues(const std::vector<std::string>& phrases);
    // The search field's text, and what it finds in the ribbon.
    void setSearchQuery(std::string query);
    void updateSearch();
    // Return in the search field: selects and frames what it found, or asks the model.
    void submitSearch();
    // The ribbon window fitted to the ribbon block's width, first for the
    // columns and then on every width change until the user zooms.
    void fitWindow(std::int64_t columns, double width);
    void refitWindow(double width);
    // A ribbon whose columns the window does not cover is fitted to the
    // block's last measured width now, without waiting for the block to be
    // laid out again (a launch check can run before it is).
    void fitWindowToRibbon();
    // The window centred on the column at a fraction of the chain.
    void scrubWindow(double fraction);
    // The figure's palette index per residue for the ribbon's letters, when
    // the ribbon is coloured as the figure is; empty otherwise.
    std::vector<std::uint8_t> figureResidueColours() const;

protected:
    // The road's hooks, answered by the window's parts.
    void sequencePanelAsked(bool open) override;
    void structureAdopted(const Structure& adopted) override;
    void structureRefreshed(const Structure& refreshed) override;
    void assertionsChanged() override;
    void domainsChanged() override;

private:
    // The command bar (ShellCompletions.cpp): the local rows, then the
    // archive's answer, unless the task was cancelled or the text has moved on.
    void showRemoteCompletions(const TaskHandle& task, const AccessionSuggester& suggester, const std::string& typed,
                               std::vector<AccessionSuggestion> remote);

    std::int64_t observation_ = -1;
};

} // namespace quib
