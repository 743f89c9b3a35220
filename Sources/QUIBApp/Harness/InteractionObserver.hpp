#pragma once

// The watcher the statement road reports to while the interaction harness is installed.

#include <string>
#include <vector>

namespace quib {

struct Structure;

// What the statement road tells a watcher from outside it, the interaction
// harness, while one is installed. With none installed the road records
// nothing and computes nothing for it. Main actor only.
class InteractionObserver {
public:
    virtual ~InteractionObserver() = default;

    // A text handed to submit, or a statement a ribbon site click added.
    virtual void statementRan(const std::string& text) = 0;
    // The scene's script lines, after every run and rebuild.
    virtual void scriptChanged(const std::vector<std::string>& script) = 0;
    // A structure adopted or refreshed in place; it lives only for the call.
    virtual void structureAdopted(const Structure& structure) = 0;
    // The label the ribbon points at; empty when it points at nothing.
    virtual void labelPointed(const std::string& label) = 0;

    // The observer installed now, or none.
    static InteractionObserver* current() noexcept { return current_; }

    // Installs an observer for its own lifetime and puts back the one it
    // replaced, so installations nest.
    class Installed {
    public:
        explicit Installed(InteractionObserver& observer) noexcept : previous_(current_) { current_ = &observer; }
        ~Installed() { current_ = previous_; }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        InteractionObserver* previous_;
    };

private:
    static inline InteractionObserver* current_ = nullptr;
};

} // namespace quib
