/*
 * Turns a noun phrase such as `chain A`, `residue 45` or `the ligand` into a set of atoms of one
 * structure, or throws an error that tells the user what to say instead. `reference` runs the
 * phrase through an ordered table of resolvers that share the engine's structure, its peers and
 * the names bound so far. A resolver passes the phrase on, answers it or ends the search by
 * throwing. What none of them takes is read as a one-letter residue code with a number. Pronouns
 * resolve only on an engine copy made by `binding` or `withAntecedent`, so that copy has to exist
 * before the phrase is looked up.
 */
#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBData/Geometry/Symop.hpp"
#include "QUIBData/Model/Cofactors.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"
#include "QUIBData/Selection/SelectionEngine.hpp"
#include "QUIBGrammar/Parser.hpp"
#include "QUIBGrammar/StyleWords.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

using WordSet = std::unordered_set<std::string>;

// Matched against the whole lower-cased phrase, article included, so `hinge` without `the` is not
// caught by this set.
const WordSet& vagueTerms() {
    static const WordSet words{"the binding site", "the catalytic triad", "the hinge",
                               "the hrd motif",    "the oxyanion hole",   "the active site"};
    return words;
}

const WordSet& clauseTargetWords() {
    static const WordSet words{"residues", "atoms", "chains", "sidechains", "backbone", "residue", "atom", "chain"};
    return words;
}

const WordSet& nucleotideWords() {
    static const WordSet words{"the nucleotide", "nucleotide", "the nucleotides", "nucleotides"};
    return words;
}

// Ids looked for among the ligands. None of them is also in chainBases(), so one id cannot count
// both as a bound nucleotide and as a base of the chain in nucleotideRefusal.
const WordSet& boundNucleotides() {
    static const WordSet ids{"ATP", "ADP", "AMP", "GTP", "GDP", "GMP", "ANP", "ACP", "ADN", "NAD", "FAD"};
    return ids;
}

// Deoxy and ribo forms side by side, in upper case, since the caller upper-cases the residue's id
// before looking it up.
const WordSet& chainBases() {
    static const WordSet ids{"DA", "DC", "DG", "DT", "DU", "A", "C", "G", "U"};
    return ids;
}

const WordSet& sequenceWords() {
    static const WordSet words{"the sequence", "sequence", "the sequences"};
    return words;
}

const WordSet& assemblyWords() {
    static const WordSet words{"the biological assembly", "biological assembly", "the assembly"};
    return words;
}

const WordSet& symmetryWords() {
    static const WordSet words{"symmetry", "symmetry copies"};
    return words;
}

const WordSet& labelWords() {
    static const WordSet words{"the labels", "labels", "the label"};
    return words;
}

// Copied from the grammar's own list on first use, so a flag added there is refused here too with
// no second list to maintain.
const WordSet& flagWords() {
    static const WordSet words = [] {
        const std::vector<std::string> flags = GrammarVocabulary::flags();
        return WordSet(flags.begin(), flags.end());
    }();
    return words;
}

// Takes off one leading `the ` and nothing else. The input has to be lower case already, because
// `The ` would not match.
std::string withoutArticle(const std::string& l) { return l.starts_with("the ") ? l.substr(4) : l; }

// The words after the first, split at spaces and joined by single spaces.
std::string afterFirstWord(std::string_view t) {
    std::vector<std::string_view> words = text::splitWords(t, " ");
    std::vector<std::string> rest;
    for (std::size_t k = 1; k < words.size(); ++k) rest.emplace_back(words[k]);
    return text::join(rest, " ");
}

// After each cut the search resumes at the same position, since the text behind the cut has moved
// there. `what` must not be empty: an empty pattern is found everywhere and the loop would not
// end.
std::string removingAll(std::string s, std::string_view what) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
    return s;
}

} // namespace

// Kept in lower case, as lookups use lower-cased text. The same set serves three uses: binding()
// stores a selection under each word, refuseWordsWithNoReferent rejects the words while unbound,
// and withAntecedent declines to use one as an antecedent.
const std::unordered_set<std::string>& SelectionEngine::pronouns() {
    static const WordSet words{"it", "that", "them", "those", "these"};
    return words;
}

const std::unordered_set<std::string>& SelectionEngine::styleWords() {
    static const WordSet words = [] {
        WordSet set;
        for (std::string_view word : StyleCases::rawValues) set.emplace(word);
        return set;
    }();
    return words;
}

// MARK: Reference

Selection SelectionEngine::reference(const std::string& name, std::optional<Entity> hint) const {
    const std::string t = text::trimmed(name);
    // Both spellings travel together: `lower` is for comparing words, while `text` keeps the case
    // that chain ids depend on and that error messages quote back.
    const ReferenceName n{t, text::lowercased(t), hint};
    // Tried in order, the first answer or refusal winning: a name the user
    // gave or a structure's own name before what the words mean in general.
    using Resolver = std::optional<Selection> (SelectionEngine::*)(const ReferenceName&) const;
    // The order carries meaning. calledSelection and motifReference stand before refuseVagueTerm,
    // so `the hinge` is refused only if nobody named it and no motif matched. hintedName stands
    // before componentReference for the reason given at its definition. The pronoun refusal comes
    // after calledSelection, or bound pronouns would never resolve. Moving an entry changes what
    // an ambiguous word selects.
    static constexpr Resolver resolvers[] = {
        &SelectionEngine::calledSelection,
        &SelectionEngine::motifReference,
        &SelectionEngine::structureReference,
        &SelectionEngine::hintedNumber,
        &SelectionEngine::conformerReference,
        &SelectionEngine::residueNumberReference,
        &SelectionEngine::chainReference,
        &SelectionEngine::pocketReference,
        &SelectionEngine::refuseVagueTerm,
        &SelectionEngine::targetPhraseReference,
        &SelectionEngine::hintedName,
        &SelectionEngine::componentReference,
        &SelectionEngine::cofactorClassReference,
        &SelectionEngine::refuseWordsWithNoReferent,
        &SelectionEngine::atomBearingEntityReference,
        &SelectionEngine::refuseWhatIsNotAtoms,
    };
    // An empty optional means `not mine, try the next`. An optional holding an empty selection is
    // an answer and stops the loop, which structureScope relies on for the name of a peer.
    for (Resolver resolver : resolvers)
        if (std::optional<Selection> found = (this->*resolver)(n)) return std::move(*found);
    return oneLetterResidue(t);
}

// Compares the author's chain id with exact case, so `a` and `A` are different chains. Several
// chain records can carry the same author id, and residues of all of them are taken. A residue
// whose chain index is out of range belongs to no chain and is left out; an unknown id gives an
// empty selection rather than an error.
Selection SelectionEngine::chainAtoms(const std::string& id) const {
    const Structure& s = *structure_;
    return residuesWhere([&](const Residue& r, std::size_t) {
        return r.chainIndex >= 0 && r.chainIndex < std::int64_t(s.chains.size()) &&
               s.chains[std::size_t(r.chainIndex)].authAsymID == id;
    });
}

// Only the author's number is tested, so residue 45 of each chain that has one is selected.
// Residues without an author number never match.
Selection SelectionEngine::residuesNumbered(std::int64_t number) const {
    return residuesWhere([number](const Residue& r, std::size_t) { return r.authSeqID && *r.authSeqID == number; });
}

// What "call that …" named, and the pronouns once bound.
std::optional<Selection> SelectionEngine::calledSelection(const ReferenceName& n) const {
    // Keys are matched against the lower-cased phrase, so whatever fills this map has to store its
    // names in lower case.
    if (const auto hit = named_.find(n.lower); hit != named_.end()) return hit->second;
    return std::nullopt;
}

// A motif this structure's family places, or the refusal for one it cannot.
std::optional<Selection> SelectionEngine::motifReference(const ReferenceName& n) const {
    const Structure& s = *structure_;
    const std::int64_t atomCount = s.atomCount();
    const MotifMap assigned = MotifNames::assignedMotifs(s);
    if (const auto motif = MotifNames::match(n.text, assigned)) {
        Selection::Builder out(atomCount);
        // Rows are indices into the residue list, and each contributes its whole atom range. Rows
        // outside the list are skipped, which keeps the indexing below in bounds.
        for (std::int64_t row : MotifNames::residues(*motif, assigned)) {
            if (row < 0 || row >= s.residueCount()) continue;
            const IndexRange atoms = s.residues[std::size_t(row)].atoms;
            out.setRange(atoms.lower, atoms.upper);
        }
        return std::move(out).build();
    }
    // Reached when no motif matched. With no motifs assigned at all, a name that some annotation
    // source is known to use gets an error naming that source, instead of falling through to a
    // vaguer refusal.
    if (assigned.empty())
        if (const auto source = MotifNames::sourceThatNames(n.text))
            throw SelectionError::needsAnnotationSource(n.text, *source);
    // The unplaceable table is keyed by normalised motif name, and each name lists the families
    // that cannot place it, with a reason. Only an entry for this structure's own family raises
    // the error; for another family the phrase goes on to the later resolvers.
    if (s.motifSource) {
        const auto entries = FamilyMotifs::unplaceable().find(MotifNames::normalise(n.text));
        if (entries != FamilyMotifs::unplaceable().end())
            for (const FamilyMotifs::Unplaceable& entry : entries->second)
                if (entry.family == *s.motifSource) throw SelectionError::cannotBePlaced(n.text, entry.because);
    }
    return std::nullopt;
}

std::optional<Selection> SelectionEngine::structureReference(const ReferenceName& n) const {
    return structureScope(n.text);
}

// A bare number where the phrase asks for residues or models.
std::optional<Selection> SelectionEngine::hintedNumber(const ReferenceName& n) const {
    // A number with no residue behind it ends the search with an error, while text that is no
    // number passes on. For models both cases pass on, because modelReference returns nothing
    // instead of throwing.
    if (n.hint == Entity::residues) {
        if (const auto number = numbers::parseInt64(n.text)) {
            Selection out = residuesNumbered(*number);
            if (out.isEmpty()) throw SelectionError::unresolvedReference("residue " + numbers::integer(*number));
            return out;
        }
    } else if (n.hint == Entity::models) {
        return modelReference(n.text);
    }
    return std::nullopt;
}

// "conformer A", "altloc B": the atoms of that alternate location and those with none.
std::optional<Selection> SelectionEngine::conformerReference(const ReferenceName& n) const {
    if (!n.lower.starts_with("conformer ") && !n.lower.starts_with("altloc ")) return std::nullopt;
    const std::string code = text::uppercased(text::trimmed(afterFirstWord(n.text)));
    // Only the first byte of the code counts. The column holds one byte per atom, so a non-ASCII
    // first byte (0x80 or above) is turned away here and ends in the error below.
    const unsigned char letter = code.empty() ? 0 : static_cast<unsigned char>(code[0]);
    if (letter != 0 && letter < 0x80) {
        const Column<std::uint8_t>& alt = structure_->atoms.altLoc;
        // The letter must occur somewhere before atoms are collected. Without this test, asking
        // for a conformer the structure lacks would still return each atom with no alternate
        // location. With codes 0, A and B present, `conformer A` yields the atoms coded 0 and A.
        if (std::find(alt.begin(), alt.end(), letter) != alt.end())
            return SelectionOps::selection(*structure_, [&](std::int64_t i) {
                // Atoms beyond the end of the column are treated as having no alternate location,
                // so they belong to each conformer.
                const std::uint8_t c = std::size_t(i) < alt.size() ? alt[std::size_t(i)] : 0;
                return c == letter || c == 0;
            });
    }
    throw SelectionError::unresolvedReference(n.text);
}

std::optional<Selection> SelectionEngine::residueNumberReference(const ReferenceName& n) const {
    if (!n.lower.starts_with("residue ") && !n.lower.starts_with("residues ")) return std::nullopt;
    const std::string rest = afterFirstWord(n.text);
    // Spaces and commas around the number are dropped, so `residue 45,` reads as 45. Once the
    // phrase has begun with `residue`, failing to parse and finding no such residue both throw; no
    // later resolver sees it.
    const auto number = numbers::parseInt64(text::trimmedOf(rest, " ,"));
    if (number) {
        Selection out = residuesNumbered(*number);
        if (!out.isEmpty()) return out;
    }
    throw SelectionError::unresolvedReference(n.text);
}

// "chain A", "chains A and B", "chains A, B".
std::optional<Selection> SelectionEngine::chainReference(const ReferenceName& n) const {
    if (!n.lower.starts_with("chain ") && !n.lower.starts_with("chains ")) return std::nullopt;
    Selection out(structure_->atomCount());
    const std::vector<std::string_view> words = text::splitWords(n.text, " ");
    // Word 0 is `chain` or `chains`. For `chains A, B` the words are `A,` and `B`, and trimming
    // the comma gives the ids A and B. Each chain is added to the union, and an id that matches
    // nothing adds nothing, so the error below appears only when the whole list came up empty.
    for (std::size_t k = 1; k < words.size(); ++k) {
        if (words[k] == "and" || words[k] == ",") continue;
        const std::string id(text::trimmedOf(words[k], ","));
        out = out.unionWith(chainAtoms(id));
    }
    if (out.isEmpty()) throw SelectionError::unresolvedReference(n.text);
    return out;
}

std::optional<Selection> SelectionEngine::pocketReference(const ReferenceName& n) const {
    // Goes through the grammar's vocabulary, so each word it maps to the pocket entity is accepted
    // here, ahead of the refusal of vague terms.
    if (GrammarVocabulary::entity(n.lower) == Entity::pocket) return baseSet(Entity::pocket);
    return std::nullopt;
}

std::optional<Selection> SelectionEngine::refuseVagueTerm(const ReferenceName& n) const {
    // Whatever could have given the phrase a meaning, a user's name or a placed motif, has already
    // been tried by now.
    if (vagueTerms().contains(n.lower)) throw SelectionError::needsResolver(n.text);
    return std::nullopt;
}

// A target phrase, with or without its article.
std::optional<Selection> SelectionEngine::targetPhraseReference(const ReferenceName& n) const {
    const std::string& l = n.lower;
    const auto& targets = targetPhrases();
    auto hit = targets.find(l);
    // The table may hold a phrase with or without its article, so three spellings are tried: as
    // typed, with `the ` removed, and with `the ` added. Typing `ligand` therefore finds an entry
    // stored as `the ligand`.
    if (hit == targets.end() && l.starts_with("the ")) hit = targets.find(l.substr(4));
    if (hit == targets.end()) hit = targets.find("the " + l);
    if (hit != targets.end()) return baseSet(hit->second);
    return std::nullopt;
}

// A chain or an atom name is what such a hint asks for, so it is tried before
// component ids: an RNA's adenosines are component "A" and a calcium ion is
// component "CA", and neither should stand in for chain A or the CA atoms.
std::optional<Selection> SelectionEngine::hintedName(const ReferenceName& n) const {
    // The length is counted in characters as a reader sees them, not bytes, and anything over four
    // is not tried as a chain id. Chain ids keep their case while atom names are upper-cased. An
    // empty result is no error here, so the word can still be a component or an entity.
    if (n.hint == Entity::chains && text::graphemeCount(n.text) <= 4) {
        Selection out = chainAtoms(n.text);
        if (!out.isEmpty()) return out;
    } else if (n.hint == Entity::atoms) {
        const Structure& s = *structure_;
        Selection out = SelectionOps::selection(s, AtomTests::atomName(s, text::uppercased(n.text)));
        if (!out.isEmpty()) return out;
    }
    return std::nullopt;
}

// A component id present here, with or without an article.
std::optional<Selection> SelectionEngine::componentReference(const ReferenceName& n) const {
    const Structure& s = *structure_;
    const std::string c = text::uppercased(n.lower.starts_with("the ") ? n.text.substr(4) : n.text);
    // A component can be listed with the structure and yet have no residue. It passes this test
    // and is then passed on by the empty check below, so the later resolvers still get the word.
    const bool known = s.components.contains(c) || std::any_of(s.residues.begin(), s.residues.end(),
                                                               [&](const Residue& r) { return r.compID == c; });
    if (!known) return std::nullopt;
    Selection out = residuesWhere([&](const Residue& r, std::size_t) { return r.compID == c; });
    if (out.isEmpty()) return std::nullopt;
    return out;
}

std::optional<Selection> SelectionEngine::cofactorClassReference(const ReferenceName& n) const {
    if (auto cofactor = cofactorClassNamed(n.lower); cofactor && !cofactor->isEmpty()) return cofactor;
    return std::nullopt;
}

// Words that could name atoms, but name nothing in this context.
std::optional<Selection> SelectionEngine::refuseWordsWithNoReferent(const ReferenceName& n) const {
    const std::string& t = n.text;
    const std::string& l = n.lower;
    // These words are refused only when calledSelection found no binding for them. The tests below
    // run from the most specific cause to the least, so that the message explains the actual
    // reason.
    if (pronouns().contains(l))
        throw SelectionError::couldNotResolveHere(
            "'" + t +
            "' is QUIB's word for what is selected now, and nothing is selected. Say what you mean once — `select the "
            "ligand` — and `" +
            t + "` refers to it from then on.");
    // Bound by whoever knows what is selected now; reaching here, nothing is.
    if (GrammarVocabulary::namesTheSelection(l))
        throw SelectionError::couldNotResolveHere(
            "'" + t +
            "' is what the latest `select` line or the find box chose, and nothing is selected. Select something "
            "first — `select the ligand` — and `" +
            t + "` names it from then on.");

    // Has to run before atomBearingEntityReference, which could otherwise answer such a word with
    // a base set and lose the explanation about clauses.
    if (clauseTargetWords().contains(l))
        throw SelectionError::couldNotResolveHere(
            "a filter's target cannot carry a clause — the grammar keeps those flat, so `within 4 Å of " + l +
            " that …` reads as two filters on the thing you are selecting. Name it first: `select " + l +
            " that …`, then `call that the ones I mean`, then `select residues within 4 Å of the ones I mean`. (`of "
            "element X` and `named X` need none of this: those describe the target and are taken with it.)");

    if (nucleotideWords().contains(l)) return nucleotideRefusal(t);

    // The article is removed first, so a flag word gets the same answer with and without `the`.
    // The message prints the bare word because it suggests putting `residues` after it.
    if (const std::string w = withoutArticle(l); flagWords().contains(w))
        throw SelectionError::couldNotResolveHere("`" + w +
                                                  "` describes residues rather than naming anything, and no selection "
                                                  "has been called that. Say which: `" +
                                                  w + " residues`.");
    return std::nullopt;
}

std::optional<Selection> SelectionEngine::atomBearingEntityReference(const ReferenceName& n) const {
    const std::optional<Entity> entityWord = GrammarVocabulary::entity(n.lower);
    // Only entities listed as bearing atoms become a base set. Other vocabulary words go on to
    // refuseWhatIsNotAtoms, which can say what they are.
    if (entityWord && atomBearingTargets().contains(*entityWord)) return baseSet(*entityWord);
    return std::nullopt;
}

// Words for things that are real but are not sets of atoms.
std::optional<Selection> SelectionEngine::refuseWhatIsNotAtoms(const ReferenceName& n) const {
    const std::string& t = n.text;
    const std::string& l = n.lower;
    if (styleWords().contains(l) || styleWords().contains(withoutArticle(l))) {
        // The suggested `show ... as` needs the bare style name, whereas the suggested `hide`
        // repeats the phrase as typed in lower case, article included.
        const std::string style = removingAll(l, "the ");
        throw SelectionError::notAnAtomSelection(t, "a " + style +
                                                        " is a way of DRAWING atoms rather than a set of them. `show "
                                                        "<selection> as " +
                                                        style + "` draws it and `hide " + l + "` takes it off.");
    }

    if (sequenceWords().contains(l))
        throw SelectionError::notAnAtomSelection(
            t, "it is the chain read out as letters, in a panel beside the figure. Typing `show the sequence` opens "
               "it; a SCRIPT cannot, because a panel is part of the window rather than part of the figure and an "
               "exported figure is the same either way.");

    if (assemblyWords().contains(l)) return assemblyRefusal(t);
    if (symmetryWords().contains(l)) return symmetryRefusal();

    if (labelWords().contains(l))
        throw SelectionError::notAnAtomSelection(
            t, "labels are drawn on the figure rather than being part of the molecule. `label <selection>` adds them "
               "and `hide the labels` takes them all off.");

    if (l == "nothing" || l == "none")
        throw SelectionError::notAnAtomSelection(
            t, "it is the empty selection. `select nothing` clears what is selected; nothing needs looking up.");
    return std::nullopt;
}

// Each path throws; the return type only lets the caller write it as a return. It collects the
// meanings the word could have in this structure, at most two, and the wording depends on whether
// there are none, one or both.
Selection SelectionEngine::nucleotideRefusal(const std::string& t) const {
    const Structure& s = *structure_;
    std::vector<std::string> options;
    std::vector<std::string> bound;
    for (const std::string& id : ligandCompIDs())
        if (boundNucleotides().contains(id)) bound.push_back(id);
    // The separator closes one code span and opens the next, so ATP and ADP come out as `select
    // ATP` or `select ADP`, each a command that can be typed.
    if (!bound.empty()) options.push_back("the bound one — `select " + text::join(bound, "` or `select ") + "`");
    // Residues without atoms are ignored, since a base that has no atoms could not be selected by
    // following the advice.
    const bool chainBase = std::any_of(s.residues.begin(), s.residues.end(), [](const Residue& r) {
        return !r.atoms.isEmpty() && chainBases().contains(text::uppercased(r.compID));
    });
    if (chainBase) options.push_back("a base of the chain — `select the nucleic acid`, or `select residue <n>`");

    if (options.empty())
        throw SelectionError::couldNotResolveHere("this structure has neither a bound nucleotide nor a nucleic acid "
                                                  "chain, so there is nothing `" +
                                                  t + "` could mean here.");
    if (options.size() == 1)
        throw SelectionError::couldNotResolveHere(
            "`" + t +
            "` means a bound nucleotide in one structure and a base of the chain "
            "in another, so QUIB does not take it as a noun. Here it can only be " +
            options.front() + ".");
    throw SelectionError::couldNotResolveHere("`" + t +
                                              "` means two things and this structure has both, so QUIB will "
                                              "not choose: " +
                                              text::join(options, "; or ") + ".");
}

// Each path throws, with a message fitted to what the file holds: no assembly, an assembly of only
// some chains, one equal to the deposited chains, or one with generated copies. Only instances
// with a transform other than the identity count as copies, as the identity is the deposited set
// itself.
Selection SelectionEngine::assemblyRefusal(const std::string& t) const {
    const Structure& s = *structure_;
    std::int64_t copies = 0;
    try {
        for (const AssemblyInstance& instance : AssemblyExpander::instances(s, std::nullopt))
            if (!instance.transform.isIdentity()) ++copies;
    } catch (const AssemblyError&) {
        // No expansion counts as no copies.
    }
    const std::optional<Assembly> assembly = s.defaultAssembly();
    if (!assembly)
        throw SelectionError::couldNotResolveHere("this file declares no biological assembly, so there is nothing `" +
                                                  t +
                                                  "` to name. What is on screen is the asymmetric unit, which is all "
                                                  "the file holds.");
    if (copies == 0) {
        // The identity over only some of the deposited chains: the assembly is
        // those chains, not the file (1AKE's assembly 1 is chain A alone).
        std::set<std::string> deposited, held;
        // Generators name chains by label id, but users see author ids, so matches are translated
        // before counting. Sets are needed because several label chains can share an author id: a
        // protein and its waters both shown as A count once.
        for (const Chain& chain : s.chains) deposited.insert(chain.authAsymID);
        for (const AssemblyGen& gen : assembly->gens)
            for (const std::string& asym : gen.asymIDs)
                for (const Chain& chain : s.chains)
                    if (chain.labelAsymID == asym) held.insert(chain.authAsymID);
        // With held {A} and deposited {A, B}, 1 is less than 2 and the message says `1 of the 2
        // chains deposited (A and B)`. If held covers them all, or no generator id matched a
        // chain, the general message further down is used.
        if (!held.empty() && held.size() < deposited.size()) {
            // Needs a non-empty set, because it takes the last element; the test above ensures
            // that for both calls. Sets are sorted, so {C, A, B} prints as `A, B and C`, a form
            // that chainReference can read back.
            const auto listed = [](const std::set<std::string>& ids) {
                const std::vector<std::string> all(ids.begin(), ids.end());
                if (all.size() == 1) return all.front();
                return text::join(std::vector<std::string>(all.begin(), all.end() - 1), ", ") + " and " + all.back();
            };
            const std::string chains = (held.size() == 1 ? "chain " : "chains ") + listed(held);
            throw SelectionError::couldNotResolveHere(
                "assembly " + assembly->id + " holds " + chains + ", " + numbers::integer(std::int64_t(held.size())) +
                " of the " + numbers::integer(std::int64_t(deposited.size())) + " chains deposited (" +
                listed(deposited) + "): its generator is the identity, so nothing is copied. `" + t +
                "` is not a set of atoms of its own; `select " + chains + "` names " +
                (held.size() == 1 ? "that chain." : "those chains."));
        }
        throw SelectionError::couldNotResolveHere(
            "assembly " + assembly->id +
            " is what you are already looking at: its generator is the identity, so the deposited chains ARE the "
            "assembly and nothing is copied. `" +
            t + "` has no atoms of its own to select.");
    }
    throw SelectionError::couldNotResolveHere(
        "assembly " + assembly->id + " is already drawn — " + numbers::integer(copies) + " generated " +
        (copies == 1 ? "copy" : "copies") +
        " beside the deposited chains. They are instances rather than atoms (a transform and a label), so `" + t +
        "` is not something a selection can name.");
}

// Always throws. The message lists just what the file provides, and with no symmetry data the
// detail is an empty string, so the sentence still reads properly.
Selection SelectionEngine::symmetryRefusal() const {
    const Structure& s = *structure_;
    std::vector<std::string> parts;
    if (const auto n = std::int64_t(s.assemblies.size()); n >= 1)
        parts.push_back(numbers::integer(n) + (n == 1 ? " assembly" : " assemblies"));
    if (const auto m = std::int64_t(s.operations.size()); m >= 1)
        parts.push_back(numbers::integer(m) + " symmetry operation(s)");
    if (s.spaceGroupName) {
        std::string part = "space group " + *s.spaceGroupName;
        // The count is worked out before anything is appended, so if the lookup throws, `part`
        // still holds the plain space group name and is reported without a number.
        try {
            part += " (" + numbers::integer(std::int64_t(Symop::operators(*s.spaceGroupName).size())) + " operators)";
        } catch (const std::exception&) {
            // Without the table the count is left out.
        }
        parts.push_back(part);
    }
    if (const std::optional<UnitCell> cell = s.crystalCell()) parts.push_back("cell " + cell->described());
    const std::string detail = parts.empty() ? "" : " — " + text::join(parts, ", ");
    throw SelectionError::couldNotResolveHere(
        "QUIB reads this file's symmetry" + detail +
        " — and does not place the copies yet. The operators are known; applying them to the atoms and drawing the "
        "result is the part that is missing, so there are no mates to select. Biological assemblies are a separate "
        "thing and are drawn.");
}

// The last resort of reference(): it either finds a residue such as `A45`, alanine 45, or throws.
// It never returns an empty selection.
Selection SelectionEngine::oneLetterResidue(const std::string& t) const {
    const Structure& s = *structure_;
    const auto read = oneLetterCodeAndNumber(t);
    if (!read) throw SelectionError::unresolvedReference(t);
    const auto& [code, number] = *read;
    std::vector<std::string> candidates{code};
    // One letter can stand for more than one component. When the full list is available it
    // replaces the single code, and the first candidate with atoms at that number wins, so list
    // order decides. The error below still quotes the single code.
    if (auto all = oneLetterCodesAndNumber(t)) candidates = all->first;
    for (const std::string& candidate : candidates) {
        Selection out = SelectionOps::selection(s, AtomTests::componentNameAndNumber(s, candidate, number));
        if (!out.isEmpty()) return out;
    }
    const std::string n = numbers::integer(number);
    // The same text may have been meant as chain plus number, so for `A45` the message also offers
    // `residue 45 of chain A`. Taking the first character is fine here because the text has
    // already parsed as a letter and a number.
    const std::string chain = text::uppercased(text::graphemes(t).front());
    throw SelectionError::couldNotResolveHere("'" + t + "' means " + code + n + ", and this structure has no " + code +
                                              " at " + n + ". If you meant residue " + n + " of chain " + chain +
                                              ", say `residue " + n + " of chain " + chain + "`.");
}

// MARK: Structures and models

std::optional<Selection> SelectionEngine::structureScope(const std::string& name) const {
    // The structure's own name gives all of its atoms. A peer's name gives an empty selection
    // sized for this structure, which differs from no answer: the name is known but covers nothing
    // here, and the search stops instead of reading it as a component or chain. A name neither
    // knows returns nothing.
    const std::int64_t n = structure_->atomCount();
    if (isSelf(name)) return Selection::all(n);
    if (!peers_) return std::nullopt;
    const std::string lower = text::lowercased(name);
    if (peers_->structure(name) || (lower.starts_with("the ") && peers_->structure(lower.substr(4))))
        return Selection(n);
    return std::nullopt;
}

// Case is ignored, and the article may be on either side: with a self name of `the kinase`, both
// `kinase` and `the kinase` match. The structure's id is accepted as well, but only without an
// article.
bool SelectionEngine::isSelf(const std::string& name) const {
    const std::string n = text::lowercased(name);
    const std::string self = text::lowercased(selfName_);
    return n == self || n == "the " + self || self == "the " + n || n == text::lowercased(structure_->id);
}

std::optional<Selection> SelectionEngine::modelReference(const std::string& name) const {
    const std::string t = text::trimmed(name);
    // A view into `t`, which therefore has to stay unchanged while the digits are checked. The
    // sign is skipped only for this check; the parse below gets the whole text.
    std::string_view digits = t;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto value = numbers::parseInt64(t);
    // Model numbers are stored as 32-bit values, so the range is tested before the cast. Otherwise
    // 4294967297 would wrap round to 1 and select model 1.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const auto model = std::int32_t(*value);
    const Column<std::int32_t>& models = structure_->atoms.modelNumber;
    Selection out = SelectionOps::selection(
        *structure_, [&](std::int64_t i) { return std::size_t(i) < models.size() && models[std::size_t(i)] == model; });
    if (out.isEmpty()) return std::nullopt;
    return out;
}

// The name is only checked for existence here, as typed and then in lower case without its
// article. The comparator itself is built from the peers and this structure, so the caller still
// has to tell it which peer to compare with.
Comparator SelectionEngine::comparator(const std::string& name, const Filter& filter) const {
    if (!peers_) throw CompareError::noContext(filter.canonical);
    if (!peers_->structure(name) && !peers_->structure(withoutArticle(text::lowercased(name))))
        throw CompareError::noSuchStructure(name);
    return Comparator(*peers_, selfName_, *structure_);
}

// MARK: Cofactor classes

std::optional<Selection> SelectionEngine::cofactorClassNamed(std::string_view name) const {
    // The name must arrive in lower case, since it is compared with lower-cased class names. At
    // most one article is removed, and a name that is empty afterwards matches nothing.
    std::string wanted(name);
    for (std::string_view article : {"the ", "a ", "an "})
        if (wanted.starts_with(article)) {
            wanted.erase(0, article.size());
            break;
        }
    if (wanted.empty()) return std::nullopt;

    const Structure& s = *structure_;
    std::unordered_set<std::string> collected;
    std::unordered_map<std::string, bool> classMatches; // by upper-cased id, so each is looked up once
    for (const Residue& r : s.residues) {
        // A residue counts as hetero as soon as one atom carries the flag, and the loop stops
        // there. The atom range is clamped to the structure, and atoms beyond the end of the flag
        // column count as not hetero.
        bool hetero = false;
        for (std::int64_t i = std::max<std::int64_t>(r.atoms.lower, 0);
             i < std::min(r.atoms.upper, s.atomCount()) && !hetero; ++i)
            hetero = std::size_t(i) < s.atoms.isHetatm.size() && s.atoms.isHetatm[std::size_t(i)] != 0;
        if (!hetero) continue;
        const std::string id = text::uppercased(r.compID);
        auto [it, fresh] = classMatches.try_emplace(id, false);
        // A failed match is stored too, so an id that occurs thousands of times, such as water,
        // costs one table lookup.
        if (fresh) {
            const auto cls = Cofactors::byCompID().find(id);
            it->second = cls != Cofactors::byCompID().end() && text::lowercased(cls->second) == wanted;
        }
        if (it->second) collected.insert(id);
    }
    if (collected.empty()) return std::nullopt;
    // Selects by id alone: once an id has qualified through one hetero residue, each residue with
    // that id is included, hetero or not.
    return residuesWhere([&](const Residue& r, std::size_t) { return collected.contains(text::uppercased(r.compID)); });
}

// MARK: Pronouns

SelectionEngine SelectionEngine::binding(const Selection& pronounsTo) const {
    // Works on a copy, so the engine it is called on keeps its bindings. All pronouns are pointed
    // at the same selection, replacing whatever they meant before.
    SelectionEngine copy = *this;
    for (const std::string& pronoun : pronouns()) copy.named_[pronoun] = pronounsTo;
    return copy;
}

SelectionEngine SelectionEngine::withAntecedent(const std::optional<std::string>& text) const {
    // A pronoun as antecedent would only refer to itself, so the current bindings are kept. The
    // parameter shares its name with the `text` namespace; a lookup before `::` ignores variables,
    // so `text::lowercased` still reaches the function.
    if (!text || text->empty() || pronouns().contains(text::lowercased(*text))) return *this;
    try {
        const Statement statement = Canon::parse("select " + *text);
        if (statement.object) {
            // Resolved with the present bindings, so the antecedent may itself use names given
            // earlier. An empty result binds nothing, which leaves pronouns with their former
            // meaning or their refusal.
            const Selection antecedent = resolve(*statement.object);
            if (!antecedent.isEmpty()) return binding(antecedent);
        }
    } catch (const Error&) {
        // An antecedent that does not read or resolve binds nothing.
    }
    return *this;
}

} // namespace quib
