/*
 * Holds the words of the statement language as constant tables and answers questions about them:
 * which verb, entity, style, colour or property a piece of text means. The Vocab accessors build
 * their tables on first call and hand out references to them, or a pointer for the per-verb
 * prepositions; the question functions index the ordered tables with hash containers.
 * GrammarVocabulary exposes the same tables, some as sorted copies, and adds lookups that fold
 * case first, while ColourProperty resolves what a colouring can follow. Lookup keys are lower
 * case and compared exactly, so text has to be lowered before it reaches a Vocab lookup. Several
 * lists are ordered so that a longer phrase is tried before a shorter one it contains.
 */
#include "QUIBGrammar/Vocabulary.hpp"

#include <algorithm>
#include <utility>

#include "QUIBCore/Text.hpp"
#include "QUIBGrammar/StyleWords.hpp"

namespace quib {

namespace {

// Function-local statics give each table a thread-safe one-time build.

StringSet setOf(const std::vector<std::string>& words) { return StringSet(words.begin(), words.end()); }

// A hash set iterates in an unspecified order, so the words are copied out and sorted to give
// callers the same list on each run. The order is by byte value, which puts a phrase starting with
// "β" after the ASCII ones.
std::vector<std::string> sortedCopy(const StringSet& set) {
    std::vector<std::string> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Counts words split on spaces, so a hyphen does not separate: "ball and stick" counts 3 and
// "B-factor" counts 1. The two sorts that put multi-word phrases first rest on this.
std::size_t wordCount(std::string_view text) { return text::splitWords(text, " ").size(); }

} // namespace

// MARK: - Constant tables

const std::vector<Vocab::VerbPhrase>& Vocab::verbPhrases() {
    // A verb may have more than one row: "call that" and "call those" both give Verb::call, and
    // "look at" and "look along" both give Verb::lookAt. Each of the twenty-six verbs has at least
    // one row here, so a new verb needs one too before its canonical wording can be found in this
    // table.
    static const std::vector<VerbPhrase> table{
        {"re-resolve", Verb::reResolve},
        {"look at", Verb::lookAt},
        {"call that", Verb::call},
        {"call those", Verb::call},
        {"load", Verb::load},
        {"show", Verb::show},
        {"hide", Verb::hide},
        {"colour", Verb::colour},
        {"select", Verb::select},
        {"measure", Verb::measure},
        {"align", Verb::align},
        {"unalign", Verb::unalign},
        {"compare", Verb::compare},
        {"label", Verb::label},
        {"spin", Verb::spin},
        {"compute", Verb::compute},
        {"export", Verb::export_},
        {"sharpen", Verb::sharpen},
        {"slice", Verb::slice},
        {"annotate", Verb::annotate},
        {"use", Verb::use},
        {"turn", Verb::turn},
        {"save", Verb::save},
        {"look along", Verb::lookAt},
        {"pan", Verb::pan},
        {"zoom", Verb::zoom},
        {"count", Verb::count},
        {"mutate", Verb::mutate},
    };
    return table;
}

// Maps phrases to entities, with articles, plurals and variant spellings written out as separate
// rows because matching is exact. An entity listed under "the ..." alone, such as "the session",
// is not found here without its article; GrammarVocabulary::entity makes up for that by trying
// several forms. Phrases must be lower case, and if one were repeated the earlier row would win in
// entityOfPhrase.
const std::vector<Vocab::EntityPhrase>& Vocab::entityPhrases() {
    static const std::vector<EntityPhrase> table{
        {"ball and stick", Entity::atoms},
        {"atoms", Entity::atoms},
        {"atom", Entity::atoms},
        {"residues", Entity::residues},
        {"residue", Entity::residues},
        {"chains", Entity::chains},
        {"chain", Entity::chains},
        {"sidechain atoms", Entity::sidechains},
        {"side chain atoms", Entity::sidechains},
        {"the sidechain atoms", Entity::sidechains},
        {"sidechains", Entity::sidechains},
        {"side chains", Entity::sidechains},
        {"backbone atoms", Entity::backbone},
        {"the backbone atoms", Entity::backbone},
        {"mainchain atoms", Entity::backbone},
        {"main chain atoms", Entity::backbone},
        {"backbone", Entity::backbone},
        {"the protein", Entity::protein},
        {"the ligand", Entity::ligand},
        {"the solvent", Entity::water},
        {"solvent", Entity::water},
        {"water", Entity::water},
        {"waters", Entity::water},
        {"hydrogens", Entity::hydrogens},
        {"the metal ions", Entity::metals},
        {"metal ions", Entity::metals},
        {"the ions", Entity::metals},
        {"ions", Entity::metals},
        {"ion", Entity::metals},
        {"metals", Entity::metals},
        {"metal", Entity::metals},
        {"heteroatoms", Entity::heteroatoms},
        {"heteroatom", Entity::heteroatoms},
        {"hetero atoms", Entity::heteroatoms},
        {"het atoms", Entity::heteroatoms},
        {"hetatms", Entity::heteroatoms},
        {"hetatm", Entity::heteroatoms},
        {"the small molecules", Entity::smallMolecules},
        {"small molecules", Entity::smallMolecules},
        {"the small molecule", Entity::smallMolecules},
        {"small molecule", Entity::smallMolecules},
        {"the cofactor", Entity::cofactor},
        {"the co-factor", Entity::cofactor},
        {"the nucleic acid", Entity::nucleicAcid},
        {"the nucleic acids", Entity::nucleicAcid},
        {"the dna", Entity::nucleicAcid},
        {"the rna", Entity::nucleicAcid},
        {"helices", Entity::helices},
        {"helix", Entity::helices},
        {"the beta sheets", Entity::sheets},
        {"beta sheets", Entity::sheets},
        {"beta sheet", Entity::sheets},
        {"the strands", Entity::sheets},
        {"strands", Entity::sheets},
        {"strand", Entity::sheets},
        {"β sheets", Entity::sheets},
        {"β strands", Entity::sheets},
        {"sheets", Entity::sheets},
        {"sheet", Entity::sheets},
        {"loops", Entity::loops},
        {"loop", Entity::loops},
        {"the interface", Entity::interface},
        {"the pocket", Entity::pocket},
        {"the active site", Entity::pocket},
        {"the active-site", Entity::pocket},
        {"active site", Entity::pocket},
        {"the binding site", Entity::pocket},
        {"binding site", Entity::pocket},
        {"the binding pocket", Entity::pocket},
        {"binding pocket", Entity::pocket},
        {"the ligand binding site", Entity::pocket},
        {"the binding site residues", Entity::pocket},
        {"the active site residues", Entity::pocket},
        {"the symmetry mates", Entity::symmetryMates},
        {"the symmetry mate", Entity::symmetryMates},
        {"symmetry mates", Entity::symmetryMates},
        {"symmetry mate", Entity::symmetryMates},
        {"the crystal contacts", Entity::symmetryMates},
        {"the crystal contact", Entity::symmetryMates},
        {"crystal contacts", Entity::symmetryMates},
        {"crystal contact", Entity::symmetryMates},
        {"the disulfides", Entity::disulfides},
        {"disulfides", Entity::disulfides},
        {"the disulphides", Entity::disulfides},
        {"disulphides", Entity::disulfides},
        {"the disulfide bridges", Entity::disulfides},
        {"the disulphide bridges", Entity::disulfides},
        {"disulfide bridges", Entity::disulfides},
        {"disulfide bonds", Entity::disulfides},
        {"the ss bonds", Entity::disulfides},
        {"ss bonds", Entity::disulfides},
        {"the n terminus", Entity::nTerminus},
        {"n terminus", Entity::nTerminus},
        {"the n-terminus", Entity::nTerminus},
        {"n-terminus", Entity::nTerminus},
        {"the amino terminus", Entity::nTerminus},
        {"the c terminus", Entity::cTerminus},
        {"the c-terminus", Entity::cTerminus},
        {"c-terminus", Entity::cTerminus},
        {"the carboxy terminus", Entity::cTerminus},
        {"structures", Entity::structures},
        {"structure", Entity::structures},
        {"predictions", Entity::predictions},
        {"prediction", Entity::predictions},
        {"models", Entity::models},
        {"model", Entity::models},
        {"frames", Entity::frames},
        {"frame", Entity::frames},
        {"seeds", Entity::seeds},
        {"classes", Entity::classes},
        {"both", Entity::both},
        {"the electron density", Entity::map},
        {"electron density", Entity::map},
        {"the density", Entity::map},
        {"density", Entity::map},
        {"the 2mfo-dfc map", Entity::map},
        {"2mfo-dfc map", Entity::map},
        {"the 2fo-fc map", Entity::map},
        {"2fo-fc map", Entity::map},
        {"2mfo-dfc", Entity::map},
        {"2fo-fc", Entity::map},
        {"the electron density map", Entity::map},
        {"electron density map", Entity::map},
        {"the map", Entity::map},
        {"map", Entity::map},
        {"maps", Entity::map},
        {"the mfo-dfc map", Entity::differenceMap},
        {"mfo-dfc map", Entity::differenceMap},
        {"the fo-fc map", Entity::differenceMap},
        {"fo-fc map", Entity::differenceMap},
        {"mfo-dfc", Entity::differenceMap},
        {"fo-fc", Entity::differenceMap},
        {"the difference density", Entity::differenceMap},
        {"difference density", Entity::differenceMap},
        {"the omit map", Entity::differenceMap},
        {"omit map", Entity::differenceMap},
        {"the polder map", Entity::differenceMap},
        {"polder map", Entity::differenceMap},
        {"the difference map", Entity::differenceMap},
        {"difference map", Entity::differenceMap},
        {"the ramachandran", Entity::ramachandran},
        {"ramachandran", Entity::ramachandran},
        {"the ramachandran plot", Entity::ramachandran},
        {"ramachandran plot", Entity::ramachandran},
        {"the unit cell", Entity::unitCell},
        {"unit cell", Entity::unitCell},
        {"the cell", Entity::unitCell},
        {"cell", Entity::unitCell},
        {"the view", Entity::view},
        {"view", Entity::view},
        {"the session", Entity::session},
        {"the background", Entity::background},
        {"background", Entity::background},
        {"bgcolor", Entity::background},
        {"bg_color", Entity::background},
        {"bg", Entity::background},
        {"the bgcolor", Entity::background},
    };
    return table;
}

// Derived from StyleCases, so a style added there shows up here without a second edit.
// isStylePhrase builds its set from this list, and styles() returns it unchanged.
const std::vector<std::string>& Vocab::stylePhrases() {
    // The style words with the multi-word ones first, otherwise in case order.
    static const std::vector<std::string> table = [] {
        std::vector<std::string> words(StyleCases::rawValues.begin(), StyleCases::rawValues.end());
        // Splits the words into two groups, more than one word and exactly one, and calls members
        // of the same group equal. The stable sort then keeps case order inside each group: "ball
        // and stick", third in the enum, moves to the front and "lines", "sticks", "spheres"
        // follow. With an unstable sort the order within a group would be unspecified.
        std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
            return wordCount(a) > 1 && wordCount(b) == 1;
        });
        return words;
    }();
    return table;
}

// The base colours. The replacement phrases in legacyColours are built from these words, so
// renaming or removing one here means changing the rows there that use it.
const std::vector<std::string>& Vocab::hues() {
    static const std::vector<std::string> table{
        "red", "orange", "yellow", "lime", "green", "teal", "cyan", "blue", "indigo", "violet", "magenta", "pink",
    };
    return table;
}

// Shade words that stand before a hue, as in the "deep pink" and "pale lime" that legacyColours
// produces.
const std::vector<std::string>& Vocab::steps() {
    static const std::vector<std::string> table{"pale", "light", "deep", "dark"};
    return table;
}

// Kept apart from the hues, so isHue("grey") is false and isNeutral("grey") is true; a caller that
// accepts both kinds has to ask both questions.
const std::vector<std::string>& Vocab::neutrals() {
    static const std::vector<std::string> table{"white", "black", "grey"};
    return table;
}

const std::vector<std::string>& Vocab::materials() {
    static const std::vector<std::string> table{
        "matte", "glossy", "metallic", "glass", "waxy", "clay", "toon", "frosted",
    };
    return table;
}

const std::vector<std::string>& Vocab::comparators() {
    static const std::vector<std::string> table{"above", "below"};
    return table;
}

const std::vector<std::string>& Vocab::axes() {
    static const std::vector<std::string> table{"x", "y", "z"};
    return table;
}

const std::vector<std::string>& Vocab::directions() {
    static const std::vector<std::string> table{"front", "back", "left", "right", "top", "bottom"};
    return table;
}

// These names keep their capitals, unlike the lookup keys in the other tables. Lowered text such
// as "nature single column" does not compare equal to an entry, so a comparison has to preserve or
// fold case on both sides.
const std::vector<std::string>& Vocab::journalPresets() {
    static const std::vector<std::string> table{
        "Nature single column",
        "Nature double column",
        "Science single column",
        "Cell single column",
        "Cell double column",
        "PNAS single column",
        "eLife single column",
        "ACS single column",
        "IUCr single column",
        "slide",
        "poster",
        "thesis",
    };
    return table;
}

// Multi-word kinds come first, then the single words. The names are lower case with no space in
// "chi1" to "chi4"; torsionDisplay holds the spaced form for those four. GrammarVocabulary returns
// this one list under two names, measureKinds and measurables.
const std::vector<std::string>& Vocab::measureKinds() {
    static const std::vector<std::string> table{
        "hydrogen bonds", "buried area", "radius of gyration",
        "centre of mass", "contacts",    "clashes",
        "distance",       "angle",       "dihedral",
        "rmsd",           "phi",         "psi",
        "omega",          "chi1",        "chi2",
        "chi3",           "chi4",
    };
    return table;
}

// These are the lower-case spellings used for matching. The form shown to a reader comes from
// propertyDisplay, so an entry that needs capitals, such as "plddt", needs a row there as well.
// This list is separate from ColourProperty::names, which has entries like "rainbow" and "domain"
// that are absent here, and lacks others such as "rscc" and "depth".
const std::vector<std::string>& Vocab::properties() {
    static const std::vector<std::string> table{
        "b-factor",
        "bfactor",
        "occupancy",
        "plddt",
        "pae",
        "iptm",
        "ptm",
        "conservation",
        "charge",
        "electrostatics",
        "rmsf",
        "rmsd",
        "chain",
        "element",
        "secondary structure",
        "depth",
        "rscc",
        "local resolution",
        "flexibility",
        "hydrophobicity",
    };
    return table;
}

// Where one head ends with another, the longer one is listed first: "yellow carbons" before
// "carbons", "their names" before "names", "filled bases" before "bases". The list is wider than
// the decorations set, which it contains in full; "flat sheets", "names", "contacts" and "clashes"
// are among the heads that are not in that set.
const std::vector<std::string>& Vocab::decorationHeads() {
    static const std::vector<std::string> table{
        "yellow carbons", "cyan carbons",
        "carbons",        "outlines",
        "shadows",        "ambient occlusion",
        "rim lighting",   "dramatic lighting",
        "flat lighting",  "three point lighting",
        "carve",          "probe",
        "hydrogens",      "sidechains",
        "labels",         "arrows",
        "flat sheets",    "their names",
        "names",          "hatching",
        "halftone",       "flat colour",
        "wash",           "filled bases",
        "base blocks",    "base slabs",
        "base ladder",    "ladder rungs",
        "ring fill",      "bases",
        "hydrogen bonds", "contacts",
        "clashes",
    };
    return table;
}

// The order matters to a reader that takes the first head that fits: "in contact with" has to
// precede "in", "at frame" has to precede "at", and "within" precedes "with", whose letters it
// begins with. Put a new head ahead of any shorter head that starts it.
const std::vector<std::string>& Vocab::filterHeads() {
    // Longer heads come before their prefixes ("that moved more than" before "that moved").
    static const std::vector<std::string> table{
        "in contact with",
        "contacting",
        "that moved more than",
        "that moved",
        "mutated from",
        "present in",
        "missing from",
        "the equivalent",
        "more than",
        "within",
        "touching",
        "named",
        "with",
        "of",
        "in",
        "from",
        "at frame",
        "at model",
        "at seed",
        "at class",
        "at",
        "when",
        "by",
    };
    return table;
}

// Flags that are more than one plain word, held in trial order rather than in a set. The two
// "-containing" spellings appear both here and in flagFilters, so a change to either has to be
// made in both tables.
const std::vector<std::string>& Vocab::multiWordFlags() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> flags{
            "well supported by density", "not well supported by density",
            "a crystal contact",         "at a crystal contact",
            "a biological interface",    "at a biological interface",
            "positively charged",        "negatively charged",
            "sulfur-containing",         "sulphur-containing",
        };
        // Longest first, so a flag is tried before any flag it contains.
        std::stable_sort(flags.begin(), flags.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        return flags;
    }();
    return table;
}

// MARK: - Sets

const StringSet& Vocab::flagFilters() {
    // Single-token flags, with no spaces in any entry, so membership can be asked of one word.
    // Phrases such as "positively charged" are in multiWordFlags instead, and
    // GrammarVocabulary::flags, which sorts this set, does not include them.
    static const StringSet table{
        "buried",
        "exposed",
        "charged",
        "polar",
        "hydrophobic",
        "aromatic",
        "acidic",
        "basic",
        "positive",
        "negative",
        "aliphatic",
        "small",
        "tiny",
        "neutral",
        "nonpolar",
        "non-polar",
        "apolar",
        "sulfur-containing",
        "sulphur-containing",
        "conserved",
        "variable",
        "flexible",
        "rigid",
        "clashing",
        "mutated",
        "moved",
        "observed",
        "glycosylated",
        "phosphorylated",
        "engineered",
    };
    return table;
}

// A set for membership tests, where order plays no part. Each entry is also in decorationHeads,
// which holds the trial order, so a decoration added here should get a place there too.
const StringSet& Vocab::decorations() {
    static const StringSet table{
        "outlines",      "hydrogens",
        "labels",        "arrows",
        "sidechains",    "shadows",
        "carve",         "carbons",
        "probe",         "ambient occlusion",
        "rim lighting",  "dramatic lighting",
        "flat lighting", "three point lighting",
        "hatching",      "halftone",
        "flat colour",   "wash",
        "bases",         "filled bases",
        "base blocks",   "base slabs",
        "base ladder",   "ladder rungs",
        "ring fill",
    };
    return table;
}

// A subset of decorations. The ready-made heads "yellow carbons" and "cyan carbons" are in
// decorationHeads, not here.
const StringSet& Vocab::colourableDecorations() {
    static const StringSet table{"carbons", "hydrogens"};
    return table;
}

// The measure kinds that take an article, as in "the distance" beside plain "contacts". Each entry
// has to be spelled exactly as in measureKinds, since the two tables are tied together by text
// alone.
const StringSet& Vocab::articledMeasureKinds() {
    static const StringSet table{
        "buried area", "radius of gyration", "centre of mass", "distance", "angle", "dihedral",
    };
    return table;
}

// Stored in lower case, so a direct lookup misses "It"; GrammarVocabulary::isPronoun lowers the
// word first.
const StringSet& Vocab::pronouns() {
    static const StringSet table{"it", "that", "them", "those", "these"};
    return table;
}

// Words that may stand before a selection noun in namesTheSelection. "this" and "my" count there
// although they are not articles, and "a" and "an" do not count although they are.
const StringSet& Vocab::selectionDeterminers() {
    static const StringSet table{"the", "my", "this"};
    return table;
}

// One of these must be left once namesTheSelection has dropped a leading determiner.
const StringSet& Vocab::selectionNouns() {
    static const StringSet table{"selection", "selected"};
    return table;
}

// Being an article here does not mean that GrammarVocabulary::entity strips the word: it removes a
// leading "the " and leaves "a" and "an" in place, so "a helix" finds no entity there.
const StringSet& Vocab::articles() {
    static const StringSet table{"the", "a", "an"};
    return table;
}

// Lower-case names without a leading dot. "cif" and "mmcif" are separate entries, and "png" is
// also a verb synonym for "export", so what that word means depends on where it stands in the
// line.
const StringSet& Vocab::formats() {
    static const StringSet table{"png", "pdf", "svg", "tiff", "pdb", "cif", "mmcif"};
    return table;
}

// The same six words are the keys of the align and compare map in prepositionSynonyms, where each
// becomes "to". Keep the two lists in step, or a word will be accepted as introducing a target in
// one place and not rewritten in the other.
const StringSet& Vocab::targetSynonyms() {
    static const StringSet table{"with", "against", "onto", "versus", "vs", "v"};
    return table;
}

bool Vocab::takesTarget(Verb verb) { return verb == Verb::align || verb == Verb::compare; }

// MARK: - Maps

const StringMap& Vocab::verbSynonyms() {
    // Grouped by replacement for reading, then inverted into word-to-replacement. A replacement is
    // text to be read again, not a Verb, so it can carry an object with it: "deselect" becomes
    // "select nothing" and "reset" becomes "look at everything". "zoom" is a key here and also a
    // row of verbPhrases, so the outcome for that word depends on which table is asked first.
    static const StringMap table = [] {
        const std::vector<std::pair<std::string, std::vector<std::string>>> groups{
            {"hide", {"h", "remove", "delete"}},
            {"show", {"s", "display", "contour"}},
            {"select", {"sel", "pick", "highlight", "choose", "indicate"}},
            {"select nothing", {"deselect"}},
            {"colour", {"col", "c", "paint", "set", "tint", "recolor", "recolour"}},
            {"measure", {"m"}},
            {"label", {"l", "tag"}},
            {"export", {"exp", "ray", "png", "snapshot", "screenshot", "mpng"}},
            {"load", {"fetch", "open", "get", "download", "grab", "parse"}},
            {"align",
             {"superpose", "superimpose", "overlay", "super", "cealign", "fit", "match", "matchmaker", "alignto",
              "pairfit", "usalign"}},
            {"unalign", {"unsuperpose", "matrix_reset"}},
            {"compute", {"calculate"}},
            {"look at", {"orient", "center", "centre", "zoom", "focus", "cofr", "origin"}},
            {"look at everything", {"reset"}},
            {"re-resolve", {"reresolve"}},
            {"annotate", {"note", "assert"}},
            {"turn", {"rotate"}},
            {"call", {"name"}},
            {"spin", {"rock", "roll", "wobble"}},
            {"pan", {"move", "shift", "translate"}},
            {"use", {"apply"}},
        };
        StringMap map;
        // emplace leaves an existing key alone, so a word put in two groups would keep the
        // replacement of the earlier group and the later one would be ignored without notice.
        for (const auto& [replacement, words] : groups)
            for (const auto& word : words) map.emplace(word, replacement);
        return map;
    }();
    return table;
}

// Values are phrases, and each must itself be a row of entityPhrases: GrammarVocabulary::entity
// looks the replacement up there once and does not follow a second synonym. For "lig" it gets "the
// ligand" and from that Entity::ligand. A replacement spelled differently from its row would make
// the synonym resolve to nothing.
const StringMap& Vocab::entitySynonyms() {
    static const StringMap table{
        {"wat", "water"},
        {"h2o", "water"},
        {"hoh", "water"},
        {"hydro", "hydrogens"},
        {"hydrogen", "hydrogens"},
        {"h", "hydrogens"},
        {"lig", "the ligand"},
        {"ligand", "the ligand"},
        {"prot", "the protein"},
        {"protein", "the protein"},
        {"polymer", "the protein"},
        {"dna", "the nucleic acid"},
        {"rna", "the nucleic acid"},
        {"nucleic", "the nucleic acid"},
        {"nucleic acid", "the nucleic acid"},
        {"sc", "sidechains"},
        {"bb", "backbone"},
        {"res", "residues"},
        {"resi", "residues"},
        {"resn", "residues"},
        {"everything", "atoms"},
        {"all", "atoms"},
        {"cofactor", "the cofactor"},
        {"co-factor", "the cofactor"},
        {"cofactors", "the cofactor"},
        {"co-factors", "the cofactor"},
        {"symmetry mate", "the symmetry mates"},
        {"symmetry mates", "the symmetry mates"},
        {"crystal contact", "the symmetry mates"},
        {"crystal contacts", "the symmetry mates"},
    };
    return table;
}

// The shared synonym table minus the words that mean a selection. Building it calls entityOfPhrase
// and entitySynonyms, so neither of those may come to depend on styleSynonyms: re-entering a
// function-local static while it is being initialised is undefined behaviour.
const StringMap& Vocab::styleSynonyms() {
    static const StringMap table = [] {
        StringMap map;
        for (const StyleSynonym& row : styleSynonymTable) {
            // Inside a statement a word that names a selection means the selection.
            if (isEntityPhrase(row.word) || lookup(entitySynonyms(), row.word)) continue;
            // The enum value is used as an index into rawValues, so the two lists in StyleCases
            // must stay in the same order. "putty" has StyleCases::worm, which is 8, and
            // rawValues[8] is "worm".
            map.emplace(row.word, StyleCases::rawValues[row.style]);
        }
        return map;
    }();
    return table;
}

// Separate from legacyColours because the replacement is a bare hue: a step word in front stays
// valid, so "deep purple" can become "deep violet".
const StringMap& Vocab::hueSynonyms() {
    static const StringMap table{{"purple", "violet"}};
    return table;
}

// Colour names from elsewhere, each replaced by a phrase in this language's own terms: a hue, a
// step and a hue, or grey with a percentage. "firebrick" gives "dark red" and "gray80" gives "grey
// 80%". Values are ready-to-read text, so a new row should use words from steps, hues and
// neutrals. Several names share a value, so the mapping cannot be reversed.
const StringMap& Vocab::legacyColours() {
    static const StringMap table{
        {"deepsalmon", "deep pink"},
        {"salmon", "light pink"},
        {"smudge", "pale lime"},
        {"palecyan", "pale cyan"},
        {"paleyellow", "pale yellow"},
        {"lightblue", "light blue"},
        {"lightpink", "light pink"},
        {"slate", "light indigo"},
        {"firebrick", "dark red"},
        {"brightorange", "orange"},
        {"wheat", "pale orange"},
        {"tv_blue", "blue"},
        {"tv_red", "red"},
        {"tv_green", "green"},
        {"tv_yellow", "yellow"},
        {"tv_orange", "orange"},
        {"marine", "deep blue"},
        {"olive", "dark lime"},
        {"brown", "deep orange"},
        {"forest", "deep green"},
        {"hotpink", "pink"},
        {"ruby", "dark red"},
        {"chocolate", "dark red"},
        {"raspberry", "deep pink"},
        {"skyblue", "deep blue"},
        {"aquamarine", "pale teal"},
        {"greencyan", "light teal"},
        {"limegreen", "light green"},
        {"limon", "light lime"},
        {"chartreuse", "light green"},
        {"splitpea", "lime"},
        {"sand", "yellow"},
        {"dirtyviolet", "red"},
        {"violetpurple", "deep magenta"},
        {"purpleblue", "deep violet"},
        {"warmpink", "deep pink"},
        {"darksalmon", "red"},
        {"yelloworange", "light yellow"},
        {"bluewhite", "pale violet"},
        {"gold", "light yellow"},
        {"navy", "dark blue"},
        {"tan", "light orange"},
        {"turquoise", "light teal"},
        {"maroon", "dark red"},
        {"beige", "pale yellow"},
        {"crimson", "deep red"},
        {"coral", "red"},
        {"lavender", "pale indigo"},
        {"khaki", "pale yellow"},
        {"plum", "light magenta"},
        {"fuchsia", "magenta"},
        {"aqua", "light teal"},
        {"scarlet", "red"},
        {"amber", "light yellow"},
        {"lilac", "light magenta"},
        {"mauve", "light violet"},
        {"burgundy", "dark red"},
        {"mint", "light green"},
        {"peach", "pale yellow"},
        {"rose", "pink"},
        {"cornflowerblue", "blue"},
        {"dodgerblue", "blue"},
        {"steelblue", "deep cyan"},
        {"royalblue", "deep blue"},
        {"seagreen", "deep green"},
        {"orangered", "red"},
        {"goldenrod", "yellow"},
        {"indianred", "deep red"},
        {"tomato", "red"},
        {"orchid", "magenta"},
        {"sienna", "deep orange"},
        {"gray80", "grey 80%"},
        {"grey80", "grey 80%"},
        {"gray70", "grey 70%"},
        {"grey70", "grey 70%"},
        {"gray50", "grey 50%"},
        {"grey50", "grey 50%"},
        {"gray20", "grey 20%"},
        {"grey20", "grey 20%"},
    };
    return table;
}

// Holds just the properties whose display form differs from the matching form. A word without a
// row, such as "occupancy", is shown as it is, so a null lookup result here is a normal answer.
// Keys must be spelled as in properties; "b-factor" and "bfactor" share one display form.
const StringMap& Vocab::propertyDisplay() {
    static const StringMap table{
        {"b-factor", "B-factor"}, {"bfactor", "B-factor"}, {"plddt", "pLDDT"}, {"pae", "PAE"},   {"iptm", "ipTM"},
        {"ptm", "pTM"},           {"rmsf", "RMSF"},        {"rmsd", "RMSD"},   {"rscc", "RSCC"},
    };
    return table;
}

// Covers the four numbered torsions. "phi", "psi" and "omega" have no row because their written
// form is the same as their key.
const StringMap& Vocab::torsionDisplay() {
    static const StringMap table{{"chi1", "chi 1"}, {"chi2", "chi 2"}, {"chi3", "chi 3"}, {"chi4", "chi 4"}};
    return table;
}

// Keys are lower case, values are the symbol to write. "å" is a key but the capital "Å" is not, so
// a unit has to be lowered before the lookup; "°" maps to itself so that text already using the
// symbol is accepted.
const StringMap& Vocab::units() {
    // "Å" is U+00C5, not the angstrom sign U+212B.
    static const StringMap table{
        {"a", "Å"},      {"å", "Å"},       {"ang", "Å"}, {"angstrom", "Å"}, {"angstroms", "Å"},
        {"degree", "°"}, {"degrees", "°"}, {"deg", "°"}, {"°", "°"},
    };
    return table;
}

// The values are atom names, not elements: "CA" is the alpha carbon here, while in elementWords
// the same two letters are the symbol for calcium. A caller has to remember which table an answer
// came from. Singular and plural are separate rows because lookups are exact.
const StringMap& Vocab::greekAtomWords() {
    static const StringMap table{
        {"alpha carbon", "CA"},   {"alpha carbons", "CA"},   {"beta carbon", "CB"},  {"beta carbons", "CB"},
        {"gamma carbon", "CG"},   {"gamma carbons", "CG"},   {"delta carbon", "CD"}, {"delta carbons", "CD"},
        {"epsilon carbon", "CE"}, {"epsilon carbons", "CE"}, {"zeta carbon", "CZ"},  {"zeta carbons", "CZ"},
    };
    return table;
}

// Gives the three-letter code for a residue written as its code, its name or its plural, all in
// lower case.
const StringMap& Vocab::residueNameWords() {
    static const StringMap table = [] {
        const std::vector<std::pair<std::string, std::string>> residues{
            {"ALA", "alanine"},    {"ARG", "arginine"},      {"ASN", "asparagine"}, {"ASP", "aspartate"},
            {"CYS", "cysteine"},   {"GLN", "glutamine"},     {"GLU", "glutamate"},  {"GLY", "glycine"},
            {"HIS", "histidine"},  {"ILE", "isoleucine"},    {"LEU", "leucine"},    {"LYS", "lysine"},
            {"MET", "methionine"}, {"PHE", "phenylalanine"}, {"PRO", "proline"},    {"SER", "serine"},
            {"THR", "threonine"},  {"TRP", "tryptophan"},    {"TYR", "tyrosine"},   {"VAL", "valine"},
        };
        StringMap map;
        for (const auto& [code, name] : residues) {
            // Three keys per residue: for {"ALA", "alanine"} these are "ala", "alanine" and
            // "alanines", and each maps to "ALA". The plural is formed by adding "s", so a name
            // with an irregular plural would need its own assignment like the two below.
            map[text::lowercased(code)] = code;
            map[name] = code;
            map[name + "s"] = code;
        }
        // The first word of "aspartic acid" and "glutamic acid". The table lists these residues as
        // "aspartate" and "glutamate", so the acid names would otherwise go unrecognised.
        map["aspartic"] = "ASP";
        map["glutamic"] = "GLU";
        return map;
    }();
    return table;
}

// Maps element names to upper-case symbols. Plurals and the ion forms, such as "chloride" beside
// "chlorine", are listed by hand, so a plural that is not written out, such as "coppers", is not
// found.
const StringMap& Vocab::elementWords() {
    static const StringMap table = [] {
        const std::vector<std::pair<std::string, std::vector<std::string>>> elements{
            {"C", {"carbon", "carbons"}},
            {"N", {"nitrogen", "nitrogens"}},
            {"O", {"oxygen", "oxygens"}},
            {"S", {"sulfur", "sulfurs", "sulphur", "sulphurs"}},
            {"P", {"phosphorus", "phosphorous"}},
            {"SE", {"selenium"}},
            {"FE", {"iron", "irons"}},
            {"ZN", {"zinc", "zincs"}},
            {"MG", {"magnesium"}},
            {"MN", {"manganese"}},
            {"CA", {"calcium"}},
            {"NA", {"sodium"}},
            {"K", {"potassium"}},
            {"CL", {"chlorine", "chloride", "chlorides"}},
            {"CU", {"copper"}},
            {"NI", {"nickel"}},
            {"CO", {"cobalt"}},
            {"MO", {"molybdenum"}},
            {"F", {"fluorine", "fluoride"}},
            {"BR", {"bromine", "bromide"}},
            {"I", {"iodine", "iodide"}},
        };
        StringMap map;
        // Assignment, not emplace: a word listed twice takes the later symbol.
        for (const auto& [symbol, words] : elements)
            for (const auto& word : words) map[word] = symbol;
        return map;
    }();
    return table;
}

// The rewriting depends on the verb, since the same preposition differs between verbs: "with"
// turns into "to" for align and compare, whereas for label it is what "by" turns into. For colour,
// "to" becomes "in", so "to red" reads as "in red". The result points at a static map and must not
// be freed.
const StringMap* Vocab::prepositionSynonyms(Verb verb) {
    static const StringMap target{
        {"with", "to"}, {"against", "to"}, {"onto", "to"}, {"versus", "to"}, {"vs", "to"}, {"v", "to"},
    };
    static const StringMap label{{"by", "with"}};
    static const StringMap colour{{"to", "in"}};
    switch (verb) {
    case Verb::align:
    case Verb::compare: return &target;
    case Verb::label: return &label;
    case Verb::colour: return &colour;
    // Null means that the verb has no substitutions, which is the usual case, so callers must test
    // the pointer before looking anything up. A new verb lands here until it is given a case.
    default: return nullptr;
    }
}

// MARK: - Questions

bool Vocab::isEntityPhrase(std::string_view phrase) { return entityOfPhrase(phrase).has_value(); }

// Looks up the exact phrase, with no trimming, case folding or article handling: "water" is found,
// "Water" and "the water" are not. GrammarVocabulary::entity is the tolerant version. Words that
// are in entitySynonyms alone, such as "hoh", give nullopt here.
std::optional<Entity> Vocab::entityOfPhrase(std::string_view phrase) {
    using EntityIndex = std::unordered_map<std::string, Entity, StringHash, std::equal_to<>>;
    static const EntityIndex index = [] {
        EntityIndex map;
        // The first row for a phrase wins, as emplace does not overwrite. The index is a copy made
        // once, from a table that is const, so the two cannot drift apart while the program runs.
        for (const auto& row : entityPhrases()) map.emplace(row.phrase, row.entity);
        return map;
    }();
    auto it = index.find(phrase);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// Like the similar questions below, this builds a hash set from the ordered list once and then
// tests membership without allocating, since StringSet accepts a string_view as a key. The match
// is on exact lower-case text, and "purple" is false until hueSynonyms has turned it into
// "violet".
bool Vocab::isHue(std::string_view word) {
    static const StringSet set = setOf(hues());
    return contains(set, word);
}

bool Vocab::isNeutral(std::string_view word) {
    static const StringSet set = setOf(neutrals());
    return contains(set, word);
}

bool Vocab::isStep(std::string_view word) {
    static const StringSet set = setOf(steps());
    return contains(set, word);
}

bool Vocab::isMaterial(std::string_view word) {
    static const StringSet set = setOf(materials());
    return contains(set, word);
}

bool Vocab::isDirection(std::string_view word) {
    static const StringSet set = setOf(directions());
    return contains(set, word);
}

bool Vocab::isAxis(std::string_view word) {
    static const StringSet set = setOf(axes());
    return contains(set, word);
}

bool Vocab::isComparator(std::string_view word) {
    static const StringSet set = setOf(comparators());
    return contains(set, word);
}

// Tests the matching form and not the display form: "b-factor" is true and "B-factor" is false.
// Text that has been through propertyDisplay has to be lowered before it is asked about again.
bool Vocab::isProperty(std::string_view word) {
    static const StringSet set = setOf(properties());
    return contains(set, word);
}

// Accepts the canonical style words, "ball and stick" included, and not their synonyms: "licorice"
// is false here and has to go through styleSynonyms first.
bool Vocab::isStylePhrase(std::string_view phrase) {
    static const StringSet set = setOf(stylePhrases());
    return contains(set, phrase);
}

// MARK: - GrammarVocabulary

std::vector<std::string> GrammarVocabulary::verbs() {
    // The set drops repeats and sortedCopy then fixes the order. A new vector is built on each
    // call, so a caller that needs the list often should keep it. Synonyms from verbSynonyms are
    // not part of the result.
    StringSet distinct;
    for (const auto& row : Vocab::verbPhrases()) distinct.insert(row.phrase);
    return sortedCopy(distinct);
}

// Returns the listed phrases, not the entities, so an entity with many spellings appears many
// times over: "helix" and "helices" are both present. Words known only to entitySynonyms are left
// out, though GrammarVocabulary::entity understands them.
std::vector<std::string> GrammarVocabulary::entities() {
    StringSet distinct;
    for (const auto& row : Vocab::entityPhrases()) distinct.insert(row.phrase);
    return sortedCopy(distinct);
}

const std::vector<std::string>& GrammarVocabulary::styles() { return Vocab::stylePhrases(); }
const std::vector<std::string>& GrammarVocabulary::hues() { return Vocab::hues(); }
const std::vector<std::string>& GrammarVocabulary::steps() { return Vocab::steps(); }
const std::vector<std::string>& GrammarVocabulary::neutrals() { return Vocab::neutrals(); }
const std::vector<std::string>& GrammarVocabulary::materials() { return Vocab::materials(); }
const std::vector<std::string>& GrammarVocabulary::comparators() { return Vocab::comparators(); }
const std::vector<std::string>& GrammarVocabulary::journalPresets() { return Vocab::journalPresets(); }
const std::vector<std::string>& GrammarVocabulary::measureKinds() { return Vocab::measureKinds(); }
const std::vector<std::string>& GrammarVocabulary::measurables() { return Vocab::measureKinds(); }
const StringSet& GrammarVocabulary::measurablesTakingArticle() { return Vocab::articledMeasureKinds(); }
const std::vector<std::string>& GrammarVocabulary::decorationHeads() { return Vocab::decorationHeads(); }
const StringSet& GrammarVocabulary::decorations() { return Vocab::decorations(); }
const std::vector<std::string>& GrammarVocabulary::filterHeads() { return Vocab::filterHeads(); }
const std::vector<std::string>& GrammarVocabulary::filterKeywords() { return Vocab::filterHeads(); }
// This and the next two copy an unordered set into a new sorted vector on each call, which is why
// they return by value while the functions above return references to the tables.
std::vector<std::string> GrammarVocabulary::flags() { return sortedCopy(Vocab::flagFilters()); }
std::vector<std::string> GrammarVocabulary::pronouns() { return sortedCopy(Vocab::pronouns()); }
std::vector<std::string> GrammarVocabulary::articles() { return sortedCopy(Vocab::articles()); }
const StringMap& GrammarVocabulary::legacyColours() { return Vocab::legacyColours(); }

// Gives the properties in table order but in display spelling. There is one entry per row, so
// positions match Vocab::properties, and "b-factor" and "bfactor" both come out as "B-factor".
std::vector<std::string> GrammarVocabulary::properties() {
    std::vector<std::string> out;
    out.reserve(Vocab::properties().size());
    for (const auto& word : Vocab::properties()) {
        const std::string* display = lookup(Vocab::propertyDisplay(), word);
        // A null display means that the word has no special spelling, so the matching form is
        // used: "plddt" becomes "pLDDT" while "occupancy" stays as it is.
        out.push_back(display ? *display : word);
    }
    return out;
}

bool GrammarVocabulary::isPronoun(std::string_view word) { return contains(Vocab::pronouns(), text::lowercased(word)); }

// True for a selection noun alone or after one determiner, whatever the case and with spaces, tabs
// or newlines between the words. "My Selection" is lowered, loses "my" and leaves "selection", so
// it is true. "the atoms" is false, and so is "the my selection", because a determiner is dropped
// only from a phrase of exactly two words.
bool GrammarVocabulary::namesTheSelection(std::string_view phrase) {
    const std::string lowered = text::lowercased(phrase);
    std::vector<std::string_view> words;
    // The views point into lowered, so that string has to stay alive and unchanged for as long as
    // words is in use.
    for (std::string_view word : text::splitWords(lowered, " \t\n")) words.push_back(word);
    if (words.size() == 2 && contains(Vocab::selectionDeterminers(), words.front())) words.erase(words.begin());
    // The size is tested before front() is called, so a phrase with no words gives false instead
    // of reading from an empty vector.
    return words.size() == 1 && contains(Vocab::selectionNouns(), words.front());
}

// Resolves a name as a person might type it, ignoring case, outer white space and a missing or
// extra "the". Returns nullopt when no form is known, and also for a style phrase such as "ball
// and stick".
std::optional<Entity> GrammarVocabulary::entity(std::string_view named) {
    const std::string s = text::trimmed(text::lowercased(named));
    constexpr std::string_view article = "the ";
    const std::string bare = s.starts_with(article) ? s.substr(article.size()) : s;
    // The text as given goes first, then without its article, then with one, so an exact row beats
    // a derived form. "the water" succeeds on the second form, since the table has plain "water";
    // "session" succeeds on the third, since the table has only "the session". For text without an
    // article the first two forms are equal and the repeat changes nothing.
    for (const std::string& candidate : {s, bare, std::string(article) + bare}) {
        // A style, not a selection, even though the phrase table lists it.
        if (Vocab::isStylePhrase(candidate)) continue;
        if (auto found = Vocab::entityOfPhrase(candidate)) return found;
        // Synonyms are tried for a form only after the phrase table has failed on it, and the
        // replacement must be a phrase itself. "Ligand" is lowered to "ligand", which has no row,
        // then becomes "the ligand", which has one.
        if (const std::string* replacement = lookup(Vocab::entitySynonyms(), candidate))
            if (auto found = Vocab::entityOfPhrase(*replacement)) return found;
    }
    return std::nullopt;
}

// MARK: - ColourProperty

namespace {

// Synonym keys in a fixed order, so that spellingsByLength does not depend on hash order.
const std::vector<std::pair<std::string, std::string>>& colourPropertySynonymList() {
    // Flattens the groups into pairs of synonym and name. Synonyms are lower case, while the names
    // on the left must match ColourProperty::names letter for letter, because canonical returns
    // them as they stand. Some words mean something else in other tables: "cpk" is the element
    // colouring here and the spheres style in styleSynonymTable.
    static const std::vector<std::pair<std::string, std::string>> list = [] {
        const std::vector<std::pair<std::string, std::vector<std::string>>> groups{
            {"B-factor",
             {"bfactor", "bfactors", "b-factors", "b factor", "b factors", "b", "bfac", "b value", "b values",
              "b-value", "b-values", "temperature factor", "temperature factors", "temperature", "tempfactor",
              "temp factor", "thermal factor"}},
            {"secondary structure", {"ss", "sse", "dssp", "secondary", "secondary structures"}},
            {"domain", {"domains", "pfam", "family", "families", "pfam domain", "pfam domains"}},
            {"chain", {"chains", "chain id", "chainid", "chain identifier"}},
            {"element", {"elements", "atom type", "atom types", "atom", "cpk", "element type"}},
            {"occupancy", {"occupancies", "occ", "q"}},
            {"charge", {"charges", "formal charge", "formal charges"}},
            {"rainbow",
             {"spectrum", "rainbows", "n to c", "n-to-c", "residue number", "residue index", "sequence position"}},
            {"hydrophobicity", {"hydrophobic", "hydropathy", "hydrophobicities", "kyte-doolittle"}},
            {"pLDDT", {"plddts", "confidence", "model confidence"}},
            {"RMSF", {"fluctuation", "fluctuations"}},
            {"PAE", {"predicted aligned error"}},
            {"conservation", {"sequence conservation"}},
            {"electrostatics", {"electrostatic", "electrostatic potential", "potential", "coulombic", "esp"}},
            {"local resolution", {"resolution", "locres"}},
        };
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& [name, words] : groups)
            for (const auto& word : words) pairs.emplace_back(word, name);
        return pairs;
    }();
    return list;
}

} // namespace

// The canonical names in the spelling that is shown, capitals included. canonical pairs this list
// with a lowered copy by position, and the order also decides ties in byLength and
// spellingsByLength.
const std::vector<std::string>& ColourProperty::names() {
    static const std::vector<std::string> table{
        "chain",
        "element",
        "B-factor",
        "occupancy",
        "charge",
        "rainbow",
        "hydrophobicity",
        "secondary structure",
        "pLDDT",
        "RMSF",
        "PAE",
        "conservation",
        "electrostatics",
        "local resolution",
        "chemistry",
        "motif",
        "domain",
    };
    return table;
}

// The same pairs as the ordered list, hashed for single lookups. Should a synonym be listed twice,
// the first pair is the one kept.
const StringMap& ColourProperty::synonyms() {
    static const StringMap table = [] {
        const auto& list = colourPropertySynonymList();
        return StringMap(list.begin(), list.end());
    }();
    return table;
}

// Sorted by number of words, not letters: "secondary structure" and "local resolution" come first,
// then the one-word names in the order of names(). This list keeps display spelling and has no
// synonyms; spellingsByLength covers the lowered forms and the synonyms.
const std::vector<std::string>& ColourProperty::byLength() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> sorted = names();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const std::string& a, const std::string& b) { return wordCount(a) > wordCount(b); });
        return sorted;
    }();
    return table;
}

// Every accepted spelling, name or synonym, as a list of lower-case words ready to be compared
// word by word. An entry does not say which property it stands for; joining the matched words with
// spaces and passing them to canonical gives that.
const std::vector<std::vector<std::string>>& ColourProperty::spellingsByLength() {
    static const std::vector<std::vector<std::string>> table = [] {
        std::vector<std::vector<std::string>> spellings;
        auto add = [&spellings](std::string_view spelling) {
            std::vector<std::string> words;
            // The words are copied into strings because the views refer to the argument, which is
            // a temporary for the lowered names and is gone once the call ends.
            for (std::string_view word : text::splitWords(spelling, " ")) words.emplace_back(word);
            spellings.push_back(std::move(words));
        };
        // Names are added before synonyms, and the stable sort keeps that order among spellings
        // with the same number of words. Sorting by word count puts "b factor" ahead of "b";
        // reversed, the single letter would match first and leave "factor" behind as stray text.
        for (const auto& name : names()) add(text::lowercased(name));
        for (const auto& pair : colourPropertySynonymList()) add(pair.first);
        // Most words first, so the parser takes the longest spelling that matches.
        std::stable_sort(spellings.begin(), spellings.end(),
                         [](const auto& a, const auto& b) { return a.size() > b.size(); });
        return spellings;
    }();
    return table;
}

// Turns a name or synonym in any case into the display name, or nullopt when it is unknown.
// "PLDDT" becomes "plddt", equals entry 8 of the lowered list and returns names()[8], "pLDDT";
// "Temperature" matches no name and reaches "B-factor" through the synonyms. White space is not
// trimmed or collapsed, so the caller has to pass clean words.
std::optional<std::string> ColourProperty::canonical(std::string_view word) {
    // A lowered copy of names() in the same order, built once. The shared index is what links a
    // lowered entry back to its display spelling, so nothing may be skipped or reordered while
    // filling it.
    static const std::vector<std::string> lowered = [] {
        std::vector<std::string> out;
        for (const auto& name : names()) out.push_back(text::lowercased(name));
        return out;
    }();
    const std::string key = text::lowercased(word);
    for (std::size_t i = 0; i < lowered.size(); ++i)
        if (lowered[i] == key) return names()[i];
    // Names are checked before synonyms, so a synonym spelled like a lowered name would never be
    // consulted. The stored name is returned by value, already in display spelling.
    if (const std::string* name = lookup(synonyms(), key)) return *name;
    return std::nullopt;
}

} // namespace quib
