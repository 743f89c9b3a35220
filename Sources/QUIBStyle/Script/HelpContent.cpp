/*
 * Holds the prose of the help page and builds its table of verbs with an example sentence beside
 * each. The table starts from the sentences Help gathers; each is parsed to learn its verb, the
 * first sentence per verb is kept, and a row is then made for every verb in the grammar, with or
 * without an example. The hash at the end lets rows be kept in unordered containers and agrees
 * with their defaulted equality.
 */
#include "QUIBStyle/Script/HelpContent.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include "QUIBGrammar/GrammarError.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBStyle/Script/Help.hpp"

namespace quib {

// A view onto a string literal, which lives as long as the program, so the view stays valid. The
// same holds for the two texts after it.
const std::string_view HelpContent::introduction =
    "QUIB is driven by plain English sentences, and the script of those sentences IS the figure: every colour, "
    "style and camera move you see is a line you can read, edit, save and re-run. Type a sentence below the "
    "figure, or pick one from the menus and watch it appear in the script.";

const std::string_view HelpContent::molecules =
    "A SMILES string is a structure like any other: `load smiles CC(=O)Oc1ccccc1C(=O)O` reads aspirin, lays it "
    "out flat and embeds it in three dimensions, and what arrives is the same kind of thing a ligand code "
    "resolves to — so the ligand card draws it, the viewport builds spheres and sticks from it, and every "
    "sentence that can name a ligand can name it. The string is taken whole, which is the one place brackets "
    "are allowed: they belong to the molecule, not to the grammar. RDKit does that reading and is inside the "
    "app, so a molecule you type is read on this computer and nothing is uploaded; a string it cannot read is "
    "refused in its own words, which name the character it stopped at.";

const std::string_view HelpContent::chat =
    "The chat tab answers QUESTIONS about the loaded structure, which is not the same as driving it. A question "
    "is matched against the facts QUIB holds for this entry; the on-device model only chooses WHICH fact is "
    "being asked for and never writes the answer, so no reply is composed out of a model's memory. Anything "
    "QUIB does not hold is refused in as many words.";

std::vector<HelpContent::Panel> HelpContent::panels() {
    // Panel holds views, not strings. Literals outlive the returned list, but a title or text
    // built in a temporary string here would dangle once this returns.
    return {
        {"Chat", "Ask about the structure in plain English. Answers come from the file and the databases it "
                 "names, each with its source; a question QUIB cannot answer is refused out loud rather than "
                 "guessed at."},
        {"Ramachandran", "φ/ψ for every residue, against the favoured and allowed contours. Outliers are listed, "
                         "and clicking one selects it in the figure. The regions are published broad φ/ψ "
                         "regions, NOT MolProbity's smoothed contours: an outlier here is not a "
                         "validation-grade outlier, and a count from this plot will not match one from "
                         "MolProbity."},
        {"Matrix", "The predicted aligned error of a model, or the per-residue RSRZ of a crystal structure. A "
                   "method that has neither says so."},
        {"Header", "What the depositors wrote: method, resolution, R-factors, space group, the citation."},
        {"Ligands", "Every bound component, ranked by how much of it is buried. Each is drawn as a 2-D diagram "
                    "with its formula, weight, TPSA and cLogP. TPSA is Ertl's 2000 definition, which counts "
                    "nitrogen and oxygen only; PubChem publishes the variant that includes sulfur and "
                    "phosphorus, and a card shows that second number whenever the two differ. cLogP is "
                    "Wildman-Crippen 1999."},
        {"Contacts", "The interactions a chosen ligand makes: hydrogen bonds, hydrophobic contacts, salt "
                     "bridges, π-stacking and the rest, each naming its residue."},
    };
}

std::vector<std::string> HelpContent::catalogue() { return Help::everySentence(); }

std::vector<HelpContent::Row> HelpContent::grammar() { return grammar(catalogue()); }

std::vector<HelpContent::Row> HelpContent::grammar(const std::vector<std::string>& sentences) {
    // try_emplace below leaves an existing entry alone, so the order of `sentences` decides the
    // example: of two sentences with the verb show, the first is kept.
    std::map<Verb::Value, std::string> first;
    for (const std::string& s : sentences) {
        // A sentence the parser refuses shows nothing for its verb.
        if (const auto statement = Canon::tryParse(s)) first.try_emplace(statement->verb, s);
    }
    std::vector<Row> rows;
    for (Verb v : Verb::allCases()) {
        const auto found = first.find(v);
        // A verb without a sentence keeps its row with no example, so the table shows the gap
        // instead of hiding the verb.
        rows.push_back({std::string(v.canonical()),
                        found == first.end() ? std::nullopt : std::optional<std::string>(found->second)});
    }
    // Rows were made in the order of allCases; comparing canonical words puts them in alphabetical
    // order. The stable sort would leave equal words in their former order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.verb < b.verb; });
    return rows;
}

} // namespace quib

std::size_t std::hash<quib::HelpContent::Row>::operator()(const quib::HelpContent::Row& r) const noexcept {
    // Both compared fields go into the value, so equal rows hash alike. The shifted copies of the
    // first hash give the two fields different parts in the mix, and a missing example is handled
    // by the hash of std::optional.
    const std::size_t h = std::hash<std::string>()(r.verb);
    return h ^ (std::hash<std::optional<std::string>>()(r.example) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}
