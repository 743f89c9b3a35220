/*
 * Describes the command language to a language model and turns its reply into a plan holding
 * either checked steps or one problem. over() binds a model to a callback; plan() joins the
 * preamble and the request, calls that callback once and hands the reply to parse(). parse()
 * itself needs no model, only text and the names already defined. Those known names serve twice,
 * printed in the prompt and used as the starting set for the name check, so the two must come from
 * the same context. approve() then turns the steps of a plan without a problem into echoes.
 */
#include "QUIBStyle/Script/Planner.hpp"

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

using Plan = Planner::Plan;
using Problem = Planner::Plan::Problem;

// What the model is told about the language beyond its word lists: the
// shapes it got wrong when it had only the lists.
constexpr std::string_view guidance = "A statement is VERB + ENTITY + modifiers. A style is never an entity:\n"
                                      "write `show the protein as cartoon`, never `show cartoon`. Mixing the\n"
                                      "two up was the planner's first real failure: it was given the word\n"
                                      "lists and wrote `show cartoon`, because a word list does not show a\n"
                                      "statement's SHAPE. Here is the shape.\n"
                                      "\n"
                                      "Worked example, a ligand-site figure:\n"
                                      "  show the protein as cartoon in light grey, 60% transparent\n"
                                      "  show ATP as sticks with yellow carbons\n"
                                      "  show sidechains within 4.5 Å of ATP as sticks with cyan carbons\n"
                                      "  measure hydrogen bonds between ATP and those sidechains\n"
                                      "  look at ATP\n"
                                      "\n"
                                      "The entity comes straight after the verb: `show the protein`, `show\n"
                                      "ATP`, `show sidechains`. `as <style>` and `in <colour>` are modifiers\n"
                                      "that follow it, and a transparency follows a comma. A filter such as\n"
                                      "`within 4.5 Å of ATP` attaches to the entity it narrows, before any\n"
                                      "modifier. A later step can refer back to an earlier selection: `those\n"
                                      "sidechains` in the fourth line means the sidechains of the third.\n"
                                      "\n"
                                      "Shapes that are easy to get wrong:\n"
                                      "  naming a selection   call that the pocket   (not label … as \"pocket\")\n"
                                      "  referring back       those sidechains, that, them\n"
                                      "  labelling            label the pocket       (no `as`)\n"
                                      "  distances            5 Å                    (not 5.0 Å, not angstroms)\n"
                                      "\n"
                                      "NEVER write any of these.\n"
                                      "  label X as \"Y\"         ← there are NO QUOTED STRINGS in the language\n"
                                      "  label X as Y           ← `label` takes no `as`\n"
                                      "  show cartoon           ← a style is not an entity\n"
                                      "  5.0 Å                  ← write `5 Å`\n"
                                      "  measure distances…     ← `measure` takes only the kinds listed above\n"
                                      "\n"
                                      "A name is bare words, introduced by `call that`. To label something,\n"
                                      "name the thing: `label residue 450`, `label the pocket`.\n"
                                      "\n"
                                      "FILTERS CHAIN BY JUXTAPOSITION. Filters intersect by standing next to\n"
                                      "each other, with no `and`, no `that` and no `that are` between them.\n"
                                      "  right: select residues named HIS within 3 Å of metals\n"
                                      "  wrong: select residues named HIS and within 3 Å of metals\n"
                                      "  wrong: select residues named HIS that are within 3 Å of metals\n"
                                      "\n"
                                      "IF YOU NEED A FACT YOU DO NOT HAVE, ASK. Write a single line\n"
                                      "beginning `ask:` and nothing else:\n"
                                      "  ask: which residues form the catalytic triad?\n"
                                      "Asking is a CORRECT answer, not a failure. A guessed residue number is\n"
                                      "worse than no plan at all. Phrases such as \"the active site\" are facts\n"
                                      "about a structure: write them as a filter (`within 4.5 Å of ATP`) or\n"
                                      "ask for them. If the request needs a residue, a chain or a ligand that\n"
                                      "it does not name, ask for it rather than pick one.\n"
                                      "\n"
                                      "A NAME MUST BE DEFINED BEFORE IT IS USED, in an earlier step.\n"
                                      "  wrong: show the pocket as sticks      ← nothing has defined it\n"
                                      "  right: select sidechains within 4.5 Å of ATP\n"
                                      "         call that the pocket\n"
                                      "         show the pocket as sticks with cyan carbons\n"
                                      "Only the names listed as \"Named already\" exist without a `call that`\n"
                                      "step.\n"
                                      "\n"
                                      "Never invent a residue number, chain id, ligand code OR PDB\n"
                                      "ACCESSION. If a step needs one you do not have, ask for it instead\n"
                                      "of guessing.\n"
                                      "\n"
                                      "Do not emit a `load` step at all unless the request names a\n"
                                      "specific structure. An accession written in an example would be\n"
                                      "copied into real plans, parse cleanly and load the wrong protein.";

std::string listOf(const std::vector<std::string>& items) { return text::join(items, ", "); }

// Each failure in plan() and parse() leaves through here, so a plan with a problem has no steps
// and no normalisations, even when earlier lines of the reply had passed.
Plan failed(std::string_view request, std::string_view model, Problem problem) {
    return Plan{std::string(request), {}, std::move(problem), std::string(model), {}};
}

} // namespace

// The word lists come from the grammar's own vocabulary, so the prompt offers the words the
// grammar lists; only `known` depends on the caller.
Planner::Context Planner::Context::current(std::vector<std::string> known) {
    Context context;
    context.verbs = GrammarVocabulary::verbs();
    context.entities = GrammarVocabulary::entities();
    context.styles = GrammarVocabulary::styles();
    context.colours = GrammarVocabulary::hues();
    context.filters = GrammarVocabulary::filterKeywords();
    context.measurables = GrammarVocabulary::measurables();
    // These reach the model as prompt text, one line each, such as "dssp: secondary structure →
    // per-residue H/E/C". parse() has no branch for a tool call, so a reply line that names a tool
    // is treated as a statement like any other.
    context.tools = {
        {"sifts", "PDB ↔ UniProt numbering", "a residue mapping"},
        {"dssp", "secondary structure", "per-residue H/E/C"},
        {"sasa", "solvent accessibility", "per-residue Å²"},
        {"contacts", "interatomic contacts", "atom pairs with distances"},
    };
    context.known = std::move(known);
    return context;
}

std::string Planner::Context::preamble() const {
    std::string out = "You plan multi-step protein figures as QUIB canonical English.\n"
                      "Emit ONLY canonical statements, one per line, no prose.\n\n";
    out += "Verbs: " + listOf(verbs) + "\n";
    out += "Entities: " + listOf(entities) + "\n";
    out += "Styles: " + listOf(styles) + "\n";
    out += "Colours: " + listOf(colours) + "\n";
    out += "Filters: " + listOf(filters) + "\n";
    out += "`measure` accepts ONLY: " + listOf(measurables) + "\n";
    // An empty list is written out as "(nothing)", because the guidance points the model to the
    // "Named already" line and that line must still say something.
    out += "Named already: " + (known.empty() ? std::string("(nothing)") : listOf(known)) + "\n";
    out += "\nTools that can resolve facts for you:";
    for (const ToolSchema& tool : tools) out += "\n  " + tool.name + ": " + tool.resolves + " → " + tool.returns;
    out += "\n\n";
    // The guidance goes last since it refers back to what is printed before it: "the kinds listed
    // above" for `measure`, and the names under "Named already".
    out += guidance;
    return out;
}

// Lines are rendered from the parsed statements, not copied from the reply, so they show the
// canonical wording even where the model wrote something else.
std::vector<std::string> Planner::Plan::script() const {
    std::vector<std::string> lines;
    for (const Step& step : steps) lines.push_back(step.line());
    return lines;
}

// A plan with a problem gives no echoes. Otherwise each step becomes an echo of its own with a
// single line, and all of them repeat the whole request and the model's name: three steps give
// three echoes with the same request.
std::vector<CommandLayer::Echo> Planner::Plan::approve() const {
    std::vector<CommandLayer::Echo> echoes;
    if (problem) return echoes;
    for (const Step& step : steps)
        echoes.push_back(CommandLayer::Echo{request, {step.line()}, std::nullopt, authoredWith});
    return echoes;
}

// Availability is tested here, when the planner is made, and plan() does not test it again. A
// model that stops answering later shows up there as an empty reply.
std::optional<Planner> Planner::over(const std::shared_ptr<const LanguageModel>& languageModel, Context context) {
    if (!languageModel || !languageModel->isAvailable()) return std::nullopt;
    // The callback captures the shared pointer by value, so the model stays alive as long as the
    // planner or a copy of it does.
    return Planner(languageModel->name(), std::move(context),
                   [languageModel](const std::string& prompt) { return languageModel->complete(prompt); });
}

Planner::Plan Planner::plan(std::string_view request) const {
    const std::string trimmedRequest = text::trimmed(request);
    // A blank request is turned down before the model is called. The plan keeps the request as
    // typed, while the prompt gets the trimmed text.
    if (trimmedRequest.empty())
        return failed(request, model, Problem::notUnderstood("say what the figure should show"));
    const std::string prompt = context.preamble() + "\n\nRequest: " + trimmedRequest + "\n";
    // Calling an empty std::function would throw, so a planner built without a callback is handled
    // as one whose model gave no reply.
    const std::optional<std::string> reply = complete ? complete(prompt) : std::nullopt;
    if (!reply) return failed(request, model, Problem::notUnderstood(trimmedRequest));
    return parse(*reply, request, model, CommandLayer::Names(context.known.begin(), context.known.end()));
}

// Works through the reply in order and stops at the first line that asks, refuses, fails to parse
// or uses an undefined name. A reply is taken whole or not at all: two good statements followed by
// an `ask:` line give a needsFact problem and no steps.
Planner::Plan Planner::parse(std::string_view reply, std::string_view request, std::string_view model,
                             const CommandLayer::Names& known) {
    // A working copy that grows with each `call` step; the caller's set is left as it was.
    CommandLayer::Names names = known;
    std::vector<Step> steps;
    std::vector<Normalisation> normalised;
    std::optional<std::string> rationale;
    for (std::string_view piece : text::splitWords(reply, "\n")) {
        const std::string line = text::trimmed(piece);
        if (line.empty()) continue;
        // The prefix must open the trimmed line in lower case, and the cut matches its length: 4
        // for "ask:", 7 for "refuse:". So "ask: which chain?" becomes the question "which chain?".
        if (line.starts_with("ask:")) return failed(request, model, Problem::needsFact(text::trimmed(line.substr(4))));
        if (line.starts_with("refuse:")) return failed(request, model, Problem::refused(text::trimmed(line.substr(7))));
        // A # line is no step; its text waits as the rationale of the next statement. Of two in a
        // row the later one wins, and one after the last statement is dropped.
        if (line.starts_with("#")) {
            rationale = text::trimmed(line.substr(1));
            continue;
        }
        const std::optional<Statement> statement = Canon::tryParse(line);
        if (!statement) return failed(request, model, Problem::invalidStep(line, "does not parse"));
        // This is the same rendering Step::line() uses, so the `to` of a normalisation matches the
        // line the step later shows and runs.
        const std::string canonical = statement->render(ScriptLocale::enGB);
        if (canonical != line) normalised.push_back({line, canonical});
        // Checked against the names gathered so far, so the order of the lines matters: a name
        // used above the `call` that introduces it is looked up without it.
        if (!CommandLayer::resolves(*statement, names)) {
            const std::string object = statement->object ? statement->object->text() : std::string();
            return failed(request, model,
                          Problem::invalidStep(line, "refers to \"" + object + "\", which nothing has defined"));
        }
        // Added only once the step has passed its own check, so the name counts from the next line
        // on.
        if (statement->verb == Verb::call && statement->object) names.insert(statement->object->text());
        steps.push_back({*statement, rationale.value_or("no rationale given")});
        // Cleared so that one note explains one step; a following statement without a note gets
        // the default text.
        rationale.reset();
    }
    // Reached when the reply held nothing but blank lines and # notes. The raw reply becomes the
    // problem's text, so the user can see what came back.
    if (steps.empty()) return failed(request, model, Problem::notUnderstood(std::string(reply)));
    return Plan{std::string(request), std::move(steps), std::nullopt, std::string(model), std::move(normalised)};
}

} // namespace quib
