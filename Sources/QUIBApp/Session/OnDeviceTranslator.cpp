/*
 * Builds a long prompt from the grammar's word lists and a table of worked examples, sends it with
 * the user's request to a language model, and turns the reply into a suggestion or nothing. The
 * reply passes through cleaned(), then either leaves as a question or goes to the caller's
 * validator, which has the last word on a statement. The meter callbacks bracket the model call;
 * onMainActor() makes a pair that hops from the worker to the actor the meter lives on.
 */
#include "QUIBApp/Session/OnDeviceTranslator.hpp"

#include <cstdlib>
#include <iostream>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

// The array's size is fixed in its type: one pair too many does not compile, but one too few
// leaves an empty pair at the end, which instructions() would print as a blank example. The views
// point at string literals, so they stay valid.
const std::array<OnDeviceTranslator::Pair, 30> OnDeviceTranslator::pairs = {{
    {"make the protein a cartoon", "show the protein as cartoon"},
    {"give me a surface", "show atoms as surface"},
    {"paint chain E blue", "colour chain E in blue"},
    {"delete the waters", "hide the water"},
    {"fetch 1ubq from the PDB", "load 1ubq"},
    {"zoom on the ligand", "look at the ligand"},
    {"turn y 90", "turn the view 90 degrees about y"},
    {"save an image", "export the figure"},
    {"which residues are near the ligand", "select residues within 5 \u00c5 of the ligand"},
    {"what is in contact with the ATP", "select residues touching ATP"},
    {"select all acidic residues", "select acidic residues"},
    {"show me the cb atoms", "show atoms named CB"},
    {"colour the alpha carbons red", "colour atoms named CA in red"},
    {"select residues 40-50", "select residues from 40 to 50"},
    {"select everything except the water", "select atoms not in water"},
    {"invert the selection", "select atoms not in it"},
    {"how far is residue 72 from the ligand", "measure the distance between residue 72 and the ligand"},
    {"what hydrogen bonds join chain A and chain B", "measure hydrogen bonds between chain A and chain B"},
    {"superimpose the mutant onto wild type", "align the mutant to wild type"},
    {"how different is the mutant from wild type", "compare the mutant to wild type"},
    {"name that selection the rim", "call that the rim"},
    {"remember this viewpoint as front", "save the view as front"},
    {"keep it rotating", "spin"},
    {"residues further than 10 angstroms from the ligand", "select residues more than 10 \u00c5 from the ligand"},
    {"residues whose B-factor is higher than 40", "select residues with B-factor above 40"},
    {"the residues that belong to chain E", "select residues in chain E"},
    {"shade the helices by how conserved they are", "colour helices by conservation"},
    {"a see-through surface at 60 percent", "show atoms as surface, 60% transparent"},
    {"look at the ligand from above", "look at the ligand from the top"},
    {"write out a picture 1200 by 900", "export at 1200x900"},
}};

// The five lists share one type, so swapped arguments would compile and quietly put, say, styles
// where the verbs belong. Colour, property and measurement words are read from the grammar here
// and cannot be overridden by the caller.
std::string OnDeviceTranslator::instructions(const std::vector<std::string>& verbs,
                                             const std::vector<std::string>& entities,
                                             const std::vector<std::string>& styles,
                                             const std::vector<std::string>& decorations,
                                             const std::vector<std::string>& flags) {
    const auto list = [](const std::vector<std::string>& words) { return text::join(words, ", "); };
    std::string out =
        "You translate a request about a molecular figure into exactly ONE statement of a controlled language. "
        "Reply with the statement alone: no explanation, no quotes, no full stop.\n\nThe only verbs are: ";
    out += list(verbs);
    out += ".\n\nNouns are phrases such as: ";
    out += list(entities);
    out += ".\n\nAfter `as`, the styles are: ";
    out += list(styles);
    out += ".\n\nColour goes after `in`, as in `in deep blue`. The hues are: ";
    out += list(GrammarVocabulary::hues());
    out += "; each alone, or after one of ";
    out += list(GrammarVocabulary::steps());
    out += ". Also ";
    out += list(GrammarVocabulary::neutrals());
    out += ".\n\nA property ramp goes after `by`, as in `by chain`. The properties are: ";
    out += list(ColourProperty::names());
    out += ".\n\nTo measure, write `measure KIND between A and B`. The kinds are: ";
    out += list(GrammarVocabulary::measureKinds());
    out += ".\n\nA finish goes after `with`: ";
    out += list(decorations);
    out += ".\n\nA noun can be narrowed. `of chain A`, `within 4 \u00c5 of the ligand`, `touching ATP`, `named CYS`, "
           "`with B-factor above 40`.\n\nAdjectives before a noun: ";
    out += list(flags);
    out += ". They describe residues, as in `select hydrophobic residues`.\n\n";
    out += "A residue name in English is a noun: `cysteines`, `lysines`. An atom name goes before `atoms`: `CB atoms`, "
           "`CA atoms` \u2014 or in Greek, `alpha carbons`, `beta carbons`. An element is a noun of its own: `the "
           "carbons`, `sulfur atoms`, `the manganese`.\n\n";
    out += "`everything`, `all`, `every`, `any` and `each` mean every atom.\n\n";
    out += "Other nouns that resolve: `the cofactor` (matched against PDBe's list), `the disulfides`, `the N "
           "terminus`, `the C terminus`, `heteroatoms`, `the solvent`, `ions`, `the strands`.\n\n";
    // These rewrites agree with the examples in `pairs`, where "near the ligand" becomes `within 5
    // Å of the ligand` and "in contact with" becomes `touching`. A distance changed in one place
    // has to change in the other, or the prompt contradicts itself.
    out += "`near X` is `within 5 \u00c5 of X`. `in contact with X` is `touching X`. `coordinating X` is `within 2.8 "
           "\u00c5 of X`. Always write the explicit form.\n\n";
    // The `ask:` prefix is a contract with suggestion(), which looks for exactly that start. With
    // another prefix a question would be sent to the validator as if it were a statement.
    out += "If the request does not name WHICH thing to change, or is only a statement of taste with no definite "
           "action, reply with `ask:` followed by the one question you would need answered. Never guess a noun the "
           "request did not name.\n\n";
    out += "If the request asks for two things, translate only the first.\n\n";
    out += "What a request can say, and the statement it becomes:\n";
    // The line break goes before each pair but the first, so the text ends on the last statement.
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (k) out += "\n";
        out += "  ";
        out += pairs[k].request;
        out += " \u2192 ";
        out += pairs[k].statement;
    }
    return out;
}

std::string OnDeviceTranslator::cleaned(std::string_view reply) {
    // Two trims, each once: what the second uncovers stays.
    const std::string trimmed(text::trimmedWhiteSpace(reply));
    // The set holds no white space, so a space inside the quotes survives: `"spin ".` loses the
    // full stop and both quotation marks and comes out as `spin` with one trailing space.
    return std::string(text::trimmedOf(trimmed, "\"'`."));
}

// The values fill the struct by position, so their order must stay that of its fields: verbs,
// entities, styles, decorations, flags.
TranslatorVocabulary OnDeviceTranslator::vocabulary() {
    return {GrammarVocabulary::verbs(), GrammarVocabulary::entities(), GrammarVocabulary::styles(),
            GrammarVocabulary::decorationHeads(), GrammarVocabulary::flags()};
}

std::optional<std::string> OnDeviceTranslator::suggestion(const std::string& text,
                                                          const TranslatorVocabulary& vocabulary,
                                                          const SuggestionValidator& validate,
                                                          const LanguageModel& model, const Meter& meter) {
    if (!model.isAvailable()) return std::nullopt;
    const std::string told = instructions(vocabulary.verbs, vocabulary.entities, vocabulary.styles,
                                          vocabulary.decorations, vocabulary.flags);
    // Either callback may be empty, as both are in the default meter and in the one onMainActor()
    // returns for a null argument.
    if (meter.began) meter.began();
    std::optional<std::string> reply;
    // Nothing thrown by the model may get past this point, or ended() would be skipped and a
    // ModelMeter behind it would stay at full.
    try {
        // A fresh session holding only the instructions; the request goes as it came.
        reply = model.respond(told, text);
    } catch (...) {
        reply.reset(); // a failed call is only no reply
    }
    if (meter.ended) meter.ended();
    if (!reply) return std::nullopt;
    const std::string line = cleaned(*reply);
    if (std::getenv("QUIB_LLM_DEBUG")) std::cerr << "llm raw: " << line << "\n" << std::flush;
    if (line.empty()) return std::nullopt;
    // A question is not a statement, so it skips the validator. Lower case serves the test alone:
    // `Ask: Which chain?` is returned with its capitals.
    if (text::lowercased(line).starts_with("ask:")) return line;
    // Without a validator no statement is offered, since nothing has vouched for the line.
    if (!validate) return std::nullopt;
    return validate(line);
}

OnDeviceTranslator::Meter OnDeviceTranslator::onMainActor(std::shared_ptr<ModelMeter> meter,
                                                          std::shared_ptr<Scheduler> mainActor) {
    // An empty meter makes suggestion() skip both calls. Otherwise each callback, and each task it
    // posts, shares ownership of the meter, so the meter is still alive when a posted call runs
    // after the request has returned.
    if (!meter || !mainActor) return {};
    return {[meter, mainActor] { mainActor->post([meter] { meter->began(); }); },
            [meter, mainActor] { mainActor->post([meter] { meter->ended(); }); }};
}

} // namespace quib
