// How the window's own parts follow the road: the sequence panel, the ribbon and its search, the chat.

#include <cstdlib>

#include "QUIBApp/Base/MainActor.hpp"
#include "QUIBApp/Session/ShellView.hpp"
#include "QUIBStyle/Colour/ColourScheme.hpp"

namespace quib {

void ShellView::sequencePanelAsked(bool open) { panels.openSequence(open); }

void ShellView::structureAdopted(const Structure& adopted) {
    chat.clear();
    if (const char* question = std::getenv("QUIB_ASK"); question && *question) {
        std::weak_ptr<bool> alive = alive_;
        MainActor::scheduler().after(12, [this, alive, text = std::string(question)] {
            if (!alive.expired()) ask(text);
        });
    }
    sequence.showRibbon(ribbonFor(adopted, {}));
    fitWindowToRibbon();
    sequence.showChain(adopted.chains.empty() ? "A" : adopted.chains[0].authAsymID);
    updateSearch();
}

void ShellView::structureRefreshed(const Structure& refreshed) {
    // A mutation keeps the residues' rows, so the claims held stay on the ribbon.
    sequence.showRibbon(ribbonFor(refreshed, annotations.assertions()));
    fitWindowToRibbon();
    updateSearch();
}

void ShellView::assertionsChanged() {
    // The asserted track follows the claims held now, also when a rebuild has dropped one.
    if (const RevisedRibbon& ribbon = sequence.ribbon(); shown.structure() && ribbon)
        sequence.showRibbon(ribbon->withAsserted(assertedTexts(*shown.structure(), annotations.assertions())));
}

void ShellView::domainsChanged() {
    if (const RevisedRibbon& ribbon = sequence.ribbon()) {
        const Structure& on = *shown.structure();
        sequence.showRibbon(ribbon->withDomains(on.domains.value_or(std::map<std::int64_t, std::string>{}),
                                                ColourScheme::domainColours(on),
                                                on.subdomains.value_or(std::map<std::int64_t, std::string>{}),
                                                ColourScheme::subdomainColours(on)));
    }
}

} // namespace quib
