#pragma once

// The planner that turns a free-text request into model-written statements offered for approval.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBGrammar/Statement.hpp"
#include "QUIBStyle/Script/CommandLayer.hpp"
#include "QUIBStyle/Script/LanguageModel.hpp"

namespace quib {

// Turns a free-text request for a figure into canonical statements written by
// a language model, each checked by the parser and by the command layer's
// name check. A plan is only ever offered: approve() is the one way from a
// plan to echoes, and those echoes carry the model's name, so the window
// waits for the user's Run before any of them, a load included, is run.
struct Planner {
    struct Context {
        struct ToolSchema {
            std::string name;
            std::string resolves;
            std::string returns;
            friend bool operator==(const ToolSchema& a, const ToolSchema& b) = default;
        };

        std::vector<std::string> verbs;
        std::vector<std::string> entities;
        std::vector<std::string> styles;
        std::vector<std::string> colours;
        std::vector<std::string> filters;
        std::vector<std::string> measurables;
        std::vector<ToolSchema> tools;
        std::vector<std::string> known;

        static Context current(std::vector<std::string> known);
        // The whole prompt except the request.
        std::string preamble() const;
    };

    struct Step {
        Statement statement;
        std::string rationale;
        // British spelling, the default locale.
        std::string line() const { return statement.render(ScriptLocale::enGB); }
        friend bool operator==(const Step& a, const Step& b) = default;
    };

    struct Normalisation {
        std::string from; // as the model wrote it
        std::string to;   // its canonical rendering
        friend bool operator==(const Normalisation& a, const Normalisation& b) = default;
    };

    struct Plan {
        struct Problem {
            enum class Kind : std::uint8_t { needsFact, notUnderstood, refused, invalidStep };
            Kind kind = Kind::notUnderstood;
            std::string text;   // the question, text, reason, or the offending line
            std::string reason; // invalidStep only: why the line was refused

            static Problem needsFact(std::string q) { return {Kind::needsFact, std::move(q), {}}; }
            static Problem notUnderstood(std::string t) { return {Kind::notUnderstood, std::move(t), {}}; }
            static Problem refused(std::string r) { return {Kind::refused, std::move(r), {}}; }
            static Problem invalidStep(std::string line, std::string reason) {
                return {Kind::invalidStep, std::move(line), std::move(reason)};
            }
            friend bool operator==(const Problem& a, const Problem& b) = default;
        };

        std::string request;
        std::vector<Step> steps; // empty whenever there is a problem
        std::optional<Problem> problem;
        std::string authoredWith;
        std::vector<Normalisation> normalised;

        bool isReviewable() const noexcept { return !problem && !steps.empty(); }
        std::vector<std::string> script() const;
        // The user's approval: one echo per step, each still naming the model.
        std::vector<CommandLayer::Echo> approve() const;
        friend bool operator==(const Plan& a, const Plan& b) = default;
    };

    using Completion = std::function<std::optional<std::string>(const std::string&)>;

    Planner(std::string model, Context context, Completion complete)
        : model(std::move(model)), context(std::move(context)), complete(std::move(complete)) {}
    // A planner over the given model, or none when it is unavailable.
    static std::optional<Planner> over(const std::shared_ptr<const LanguageModel>& languageModel, Context context);

    std::string model;
    Context context;
    Completion complete;

    // Calls the model once, on the caller's thread, and waits for it.
    Plan plan(std::string_view request) const;
    static Plan parse(std::string_view reply, std::string_view request, std::string_view model,
                      const CommandLayer::Names& known);
};

} // namespace quib
