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
    ribbon = ribbonFor(adopted, {});
    fitWindowToRibbon();
    ribbonChain = adopted.chains.empty() ? "A" : adopted.chains[0].authAsymID;
    updateSearch();
}

void ShellView::structureRefreshed(const Structure& refreshed) {
    // A mutation keeps the residues' rows, so the claims held stay on the ribbon.
    ribbon = ribbonFor(refreshed, annotations.assertions());
    fitWindowToRibbon();
    updateSearch();
}

void ShellView::assertionsChanged() {
    // The asserted track follows the claims held now, also when a rebuild has dropped one.
    if (shown.structure() && ribbon)
        ribbon = ribbon->withAsserted(assertedTexts(*shown.structure(), annotations.assertions()));
}

void ShellView::domainsChanged() {
    if (ribbon)
        ribbon = ribbon->withDomains(shown.structure()->domains.value_or(std::map<std::int64_t, std::string>{}),
                                     ColourScheme::domainColours(*shown.structure()),
                                     shown.structure()->subdomains.value_or(std::map<std::int64_t, std::string>{}),
                                     ColourScheme::subdomainColours(*shown.structure()));
}

} // namespace quib
