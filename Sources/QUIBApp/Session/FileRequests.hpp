#pragma once

// The app-wide request bus through which menus and launch options ask a window to act.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QUIBRender/Export/Shell.hpp"
#include "QUIBStyle/Colour/ColourVision.hpp"
#include "QUIBStyle/Colour/ResidueColouring.hpp"
#include "QUIBStyle/Panels/DesignTokens.hpp"
#include "QUIBStyle/Script/Workspace.hpp"

namespace quib {

// Reports whether the current network path is usable. The default never
// reports, so the bus keeps its initial "reachable".
class PathMonitor {
public:
    virtual ~PathMonitor() = default;
    // The handler may be called on any thread.
    virtual void start(std::function<void(bool satisfied)> handler) { (void)handler; }
};

// The one app-wide object through which menus, the delegate and launch
// options ask a window to act, and a few settings are shared. Main actor
// only; the path monitor's reports hop to it through the scheduler.
//
// Pulses are counters raised by one, whose change is all that matters;
// one-shots are set by a poster and set back to empty by the consumer;
// state fields hold settings. Every set of a published field reaches every
// observer once, with the old and new value, even when they are equal.
class FileRequests : public std::enable_shared_from_this<FileRequests> {
public:
    enum class Field : std::uint8_t {
        toOpen,
        exportRequested,
        networkReachable,
        undo,
        redo,
        recoverRequested,
        toggleScript,
        toggleSequence,
        toggleFocus,
        focusSearch,
        zoomIn,
        zoomOut,
        fitChain,
        reorientRequested,
        showingHelp,
        showingAbout,
        statementRequested,
        recipeRequested,
        draftRequested,
        toolRequested,
        workspaceRequested,
        sequenceColouring,
        sequenceColouringChosen,
        chromeInsetsChanged,
        siteMarkersVisible,
        colourVision,
        appearance,
        airGapped,
        marginWidth,
        bottomStripHeight
    };

    using Value =
        std::variant<bool, std::int64_t, double, std::optional<std::filesystem::path>, std::optional<std::string>,
                     std::optional<std::vector<std::string>>, std::optional<Shell::Tool>, std::optional<Workspace>,
                     SequenceColouring, std::optional<ColourVision>, std::optional<Theme::Appearance>>;

    struct Change {
        Field field;
        Value old;
        Value now;
    };
    using Observer = std::function<void(const Change&)>;

    template <class T>
    class Published {
    public:
        const T& get() const noexcept { return value_; }
        operator const T&() const noexcept { return value_; }
        void set(T value) {
            T old = std::move(value_);
            value_ = std::move(value);
            if (owner_) owner_->announce(Change{field_, Value(std::move(old)), Value(value_)});
        }
        Published& operator=(T value) {
            set(std::move(value));
            return *this;
        }
        // For pulses: raise by one.
        void bump() requires std::is_same_v<T, std::int64_t> { set(value_ + 1); }

    private:
        friend class FileRequests;
        Published(FileRequests* owner, Field field, T initial)
            : owner_(owner), field_(field), value_(std::move(initial)) {}
        Published(const Published&) = delete;
        Published& operator=(const Published&) = delete;
        FileRequests* owner_;
        Field field_;
        T value_;
    };

    // The one instance, made on first use from the launch arguments and the
    // main actor's scheduler, with a monitor that never reports.
    static FileRequests& shared();
    // A bus of its own, for tests and for a replacement monitor.
    static std::shared_ptr<FileRequests> make(const std::vector<std::string>& arguments,
                                              std::unique_ptr<PathMonitor> monitor);

    FileRequests(const FileRequests&) = delete;
    FileRequests& operator=(const FileRequests&) = delete;

    // Returns a token; observers stay until removed.
    std::int64_t observe(Observer observer);
    void stopObserving(std::int64_t token);

    // The integer after the first argument equal to the flag, with an
    // optional sign; none when absent, last, empty or not an integer.
    static std::optional<std::int64_t> launchIndex(std::string_view flag);
    static std::optional<std::int64_t> launchIndex(std::string_view flag, const std::vector<std::string>& arguments);

    Published<std::optional<std::filesystem::path>> toOpen{this, Field::toOpen, std::nullopt};
    Published<bool> exportRequested{this, Field::exportRequested, false};
    Published<bool> networkReachable{this, Field::networkReachable, true};
    std::unique_ptr<PathMonitor> pathMonitor;
    Published<std::int64_t> undo{this, Field::undo, 0};
    Published<std::int64_t> redo{this, Field::redo, 0};
    Published<std::int64_t> recoverRequested{this, Field::recoverRequested, 0};
    Published<std::int64_t> toggleScript{this, Field::toggleScript, 0};
    Published<std::int64_t> toggleSequence{this, Field::toggleSequence, 0};
    Published<std::int64_t> toggleFocus{this, Field::toggleFocus, 0};
    Published<std::int64_t> focusSearch{this, Field::focusSearch, 0};
    Published<std::int64_t> zoomIn{this, Field::zoomIn, 0};
    Published<std::int64_t> zoomOut{this, Field::zoomOut, 0};
    Published<std::int64_t> fitChain{this, Field::fitChain, 0};
    Published<bool> reorientRequested{this, Field::reorientRequested, false};
    Published<bool> showingHelp;
    Published<bool> showingAbout;
    Published<std::optional<std::string>> statementRequested{this, Field::statementRequested, std::nullopt};
    Published<std::optional<std::vector<std::string>>> recipeRequested{this, Field::recipeRequested, std::nullopt};
    Published<std::optional<std::string>> draftRequested{this, Field::draftRequested, std::nullopt};
    Published<std::optional<Shell::Tool>> toolRequested{this, Field::toolRequested, std::nullopt};
    Published<std::optional<Workspace>> workspaceRequested{this, Field::workspaceRequested, std::nullopt};
    Published<SequenceColouring> sequenceColouring{this, Field::sequenceColouring, SequenceColouring::chemistry};
    Published<bool> sequenceColouringChosen{this, Field::sequenceColouringChosen, false};
    Published<std::int64_t> chromeInsetsChanged{this, Field::chromeInsetsChanged, 0};
    Published<bool> siteMarkersVisible{this, Field::siteMarkersVisible, true};
    Published<std::optional<ColourVision>> colourVision{this, Field::colourVision, std::nullopt};
    Published<std::optional<Theme::Appearance>> appearance{this, Field::appearance, Theme::Appearance::dark};
    Published<bool> airGapped{this, Field::airGapped, false};
    Published<double> marginWidth{this, Field::marginWidth, 0.0};
    Published<double> bottomStripHeight{this, Field::bottomStripHeight, 0.0};

private:
    explicit FileRequests(const std::vector<std::string>& arguments);
    void startMonitor(std::unique_ptr<PathMonitor> monitor);
    void announce(const Change& change);

    std::vector<std::pair<std::int64_t, Observer>> observers_;
    std::int64_t nextToken_ = 0;
};

} // namespace quib
