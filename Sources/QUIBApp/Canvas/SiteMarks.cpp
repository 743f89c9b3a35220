/*
 * Places marks over the canvas for the derived sites and turns pointer positions into a hovered
 * site, a tooltip or a select statement. marks() projects the sites through the camera, and its
 * list is handed back to hover and tap, which both search it with siteAt; the list should be the
 * one on show, or the pointer reaches discs that are not there. A mark holds only an index into
 * sites, so tap and tooltip test it against the present size before reading. The overlay keeps
 * just the hovered index between calls.
 */
#include "QUIBApp/Canvas/SiteMarks.hpp"

#include "QUIBApp/Canvas/ViewportClicks.hpp"
#include "QUIBApp/Base/SessionEvents.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBRender/Scene/ViewportLabels.hpp"
#include "QUIBStyle/Colour/OKLab.hpp"
#include "QUIBStyle/Colour/Palette.hpp"

namespace quib {

namespace {

// A site's phrase is built from the file's ids: it is sent only when the
// statement reads back as those residues, or, around a subject, resolves.
bool sitePhraseHolds(const std::string& phrase, const DerivedAnnotation& site, const Structure& structure) {
    // Without a subject the site must have at least one residue, and its residues must have author
    // numbers. The first residue's chain stands for the whole site, so a phrase that also selects
    // atoms of another chain fails.
    if (site.subject) return SelectionPhrase::resolves(phrase, structure);
    std::set<std::int64_t> numbers;
    for (const std::int64_t r : site.residues) numbers.insert(*structure.residues[std::size_t(r)].authSeqID);
    const Residue& first = structure.residues[std::size_t(site.residues.front())];
    return SelectionPhrase::selectsExactly(phrase, structure,
                                           structure.chains[std::size_t(first.chainIndex)].authAsymID, numbers);
}

} // namespace

std::vector<ViewportSiteOverlay::Mark> ViewportSiteOverlay::marks(double width, double height) const {
    std::vector<Mark> out;
    if (structure && camera) {
        std::vector<ViewportLabels::Annotation> items;
        items.reserve(sites.size());
        // The index rides along as the annotation's text, so a placed mark finds its site again
        // even when others were dropped or the order changed.
        for (std::size_t k = 0; k < sites.size(); ++k)
            items.push_back({numbers::integer(std::int64_t(k)), sites[k].residues});
        const float aspect = float(width / (height > 1 ? height : 1));
        for (const ViewportLabels::Placed& placed :
             ViewportLabels::placeAnnotations(items, *structure, camera(), aspect)) {
            const std::optional<std::int64_t> site = numbers::parseInt64(placed.text);
            if (!site || *site < 0 || *site >= std::int64_t(sites.size())) continue;
            // Placed positions are fractions of the view. In a view 400 high, y 0.5 gives 200 - 12
            // = 188, which is higher up because y runs down.
            out.push_back({*site, placed.x * width, placed.y * height - lift});
        }
    }
    if (auto* observer = SessionObserver::current()) {
        std::vector<ScreenPoint> centres;
        for (const Mark& mark : out) centres.push_back({mark.x, mark.y});
        observer->siteMarksPlaced(centres);
    }
    return out;
}

std::optional<std::int64_t> ViewportSiteOverlay::siteAt(const std::vector<Mark>& marks, double x, double y) {
    std::optional<std::int64_t> best;
    // Squared distances avoid a root. With radius 7 the bound is 49: an offset of (7, 0) hits, (5,
    // 5) gives 50 and misses.
    double bestSquared = radius * radius;
    for (const Mark& mark : marks) {
        const double dx = mark.x - x, dy = mark.y - y;
        const double squared = dx * dx + dy * dy;
        if (squared <= bestSquared) {
            best = mark.site;
            bestSquared = squared;
        }
    }
    return best;
}

void ViewportSiteOverlay::hover(const std::vector<Mark>& marks, std::optional<std::pair<double, double>> point) {
    hovered = point ? siteAt(marks, point->first, point->second) : std::nullopt;
}

std::optional<std::string> ViewportSiteOverlay::tap(const std::vector<Mark>& marks, double x, double y) const {
    const std::optional<std::int64_t> site = siteAt(marks, x, y);
    // The marks may come from an earlier frame, when there were more sites.
    if (!site || !structure || *site >= std::int64_t(sites.size())) return std::nullopt;
    const DerivedAnnotation& chosen = sites[std::size_t(*site)];
    const std::optional<std::string> phrase = chosen.phrase(*structure);
    if (!phrase || !sitePhraseHolds(*phrase, chosen, *structure)) return std::nullopt;
    const std::string statement = "select " + *phrase;
    // The statement is returned even when no callback is set.
    if (onStatement) onStatement(statement);
    return statement;
}

std::string ViewportSiteOverlay::tooltip() const {
    if (!hovered || *hovered < 0 || *hovered >= std::int64_t(sites.size())) return {};
    const DerivedAnnotation& site = sites[std::size_t(*hovered)];
    return site.label + " \u2014 " + site.evidence + ". Click to select it.";
}

Colour ViewportSiteOverlay::accent(const Theme& theme) {
    if (const std::optional<float> cyan = Palette::angle("cyan")) return OKLab::resolve(0.82f, 0.095f, *cyan);
    return theme.text;
}

} // namespace quib
