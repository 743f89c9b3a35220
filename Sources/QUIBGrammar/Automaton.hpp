#pragma once

// A word automaton approximating the statement language's word order, written out as JSON for outside tools.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// Why a JSON text is no automaton: a key missing or of the wrong type, or no JSON at all.
class AutomatonReadError : public Error {
public:
    explicit AutomatonReadError(std::string reason) : Error(std::move(reason)) {}
};

// Built from the statement language's word tables; accepts more than the
// parser does, since any word but an article may stand for a name.
// Non-deterministic: every move out of a state is explored.
struct Automaton {
    struct Transition {
        std::string symbol; // a word, a phrase of words, or a placeholder beginning "<"
        std::string to;
        friend bool operator==(const Transition&, const Transition&) = default;
    };
    struct State {
        std::string name;
        bool accepting = false;
        std::vector<Transition> transitions;
        friend bool operator==(const State&, const State&) = default;
    };

    std::string version;
    std::string start;
    std::vector<State> states;
    std::map<std::string, std::vector<std::string>> vocabulary;

    static Automaton build();
    // The whole automaton, keys sorted, pretty-printed.
    std::string json() const;
    // Throws AutomatonReadError when a key is missing or mistyped.
    static Automaton fromJSON(std::string_view json);
    // True when some path consumes every word of the text and ends in an accepting state.
    bool accepts(std::string_view text) const;
    static bool matchesPlaceholder(std::string_view placeholder, std::string_view word);

    friend bool operator==(const Automaton&, const Automaton&) = default;
};

} // namespace quib
