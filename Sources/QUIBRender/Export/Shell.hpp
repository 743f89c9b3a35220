#pragma once

// The window frame's small shared models: the workspaces offered, the canvas tools, the command capsule's size, the scale bar's length and label, the cards kept over the canvas, and which refinements to show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/RawValues.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// The window frame's small shared models. Pure; nothing here draws.
struct Shell {
    Shell() = delete;

    // Canvas always; the script once it has a statement, the timeline once
    // there are two frames (one model alone has none), the sheet once it has
    // a row. Whether a structure is loaded is not asked.
    static std::vector<Workspace> availableWorkspaces(const SessionContents& contents);
    static bool canEnter(Workspace workspace, const SessionContents& contents);
    // Something is offered, all of it can be entered, and the canvas is among it.
    static bool everyWorkspaceHasAVisibleRoute(const SessionContents& contents);

    // The command capsule's width bounds and corner radius, in points.
    static constexpr float capsuleMinWidth = 480;
    static constexpr float capsuleMaxWidth = 720;
    static constexpr float capsuleCornerRadius = 16;

    struct ToolCases {
        enum Value : std::uint8_t { select, lasso, measure, cartoon, sticks, surface, map };
        static constexpr auto rawValues =
            std::to_array<std::string_view>({"select", "lasso", "measure", "cartoon", "sticks", "surface", "map"});
    };
    // The canvas tools: the modes (select, lasso, measure) arm the canvas;
    // the others type a statement.
    class Tool : public RawValueEnum<Tool, ToolCases> {
    public:
        using RawValueEnum::RawValueEnum;
        // The sentence the tool types about `subject`; none for the modes.
        std::optional<std::string> statement(std::string_view subject) const;
        // 0 the modes, 1 the representation styles, 2 the map.
        int group() const;
        // A tool without a sentence arms the canvas instead.
        bool isMode() const { return !statement("the protein"); }
    };

    struct ScaleBar {
        double angstroms = 0, points = 0;
        friend bool operator==(const ScaleBar&, const ScaleBar&) = default;
    };
    // The longest 1, 2 or 5 times a power of ten ångströms that is not longer
    // than `target` points; (0, 0) for a scale that is not positive and finite.
    static ScaleBar scaleBar(double pointsPerAngstrom, double target);
    // "2 Å", "0.5 Å", "0.05 Å".
    static std::string scaleBarLabel(double angstroms);

    // The cards that stay over the canvas when more than `limit` compete for
    // it: the newest cards that are not notices first, then the newest
    // notices while room is left, in the order they came. No more than
    // `limit` stay as they are; a limit below 1 keeps none.
    template <class Card, class IsNotice>
    static std::vector<Card> overlayCards(const std::vector<Card>& cards, int limit, IsNotice&& isNotice);

    // Furniture raised by `inset` stands clear of a bottom strip `stripHeight` high.
    static bool figureFurnitureClears(double inset, double stripHeight) { return inset >= stripHeight; }
};

template <class Card, class IsNotice>
std::vector<Card> Shell::overlayCards(const std::vector<Card>& cards, int limit, IsNotice&& isNotice) {
    if (limit < 1) return {};
    const std::size_t room = std::size_t(limit);
    if (cards.size() <= room) return cards;
    std::vector<bool> kept(cards.size(), false);
    std::size_t count = 0;
    for (const bool notices : {false, true})
        for (std::size_t k = cards.size(); k-- > 0 && count < room;)
            if (bool(isNotice(cards[k])) == notices) {
                kept[k] = true;
                ++count;
            }
    std::vector<Card> stay;
    stay.reserve(count);
    for (std::size_t k = 0; k < cards.size(); ++k)
        if (kept[k]) stay.push_back(cards[k]);
    return stay;
}

// Which steps of a progressive picture are worth presenting: the first of at
// least 16 samples, each that crosses a power of two, the settled one, and
// any after the view changed.
struct RefinementSteps {
    RefinementSteps() = delete;
    static constexpr int settled = 256;
    static constexpr int fewestWorthShowing = 16;
    // Whether the picture refined from `from` to `to` samples is shown.
    static bool shows(long long from, long long to, long long settleAt, bool viewChanged);
};

} // namespace quib
