/*
 * Turns a loaded structure and its outside records into a list of short worded facts, then picks
 * the one that best matches a question. build first makes one pass over the residue rows to fill a
 * Tally, and the fact writers word that tally, the header, UniProt, Pfam and KLIFS records into
 * Fact entries with search terms. Whatever could not be stated goes into a second list of absent
 * items, which missing reports. The order in which build calls the writers matters, since answer
 * settles a tied score in favour of the earlier fact. Terms must be lower case, because answer
 * compares them with the lower-cased question.
 */
#include "QUIBData/Annotations/StructureFacts.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/MotifNames.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/ComputedFamilies.hpp"

namespace quib {

namespace {

using Fact = StructureFacts::Fact;
using Source = StructureFacts::Source;

std::string decimal(std::int64_t n) { return numbers::integer(n); }

// The rule for what belongs to a word. wordsOf splits questions by it and isPhrase sorts terms by
// it, so the two must agree: a term holding a character that splits words could never equal a
// single question word.
bool isWordCharacter(char32_t c) { return text::isLetter(c) || text::hasNumericValue(c); }

// What one pass over the residue rows and the polymer atom slots finds.
struct Tally {
    // Includes residues that are in the sequence but not observed; those are also counted in
    // unobserved.
    std::int64_t polymerResidues = 0;
    std::int64_t waters = 0;
    std::int64_t unobserved = 0;
    // Component identifiers of rows that are neither polymer nor water, each kept once however
    // many copies are bound.
    std::set<std::string> ligands;
    std::map<std::string, std::int64_t> names;    // component identifier to polymer residue count
    std::map<std::string, std::int64_t> chains;   // author chain identifier to polymer residue count
    std::map<std::string, std::int64_t> firstRow; // author chain identifier to its first polymer row
    std::set<PolymerKind> kinds;
    // Plain sum of the component formula weights. The waters lost in forming the chain are still
    // in it and are taken off in weightText.
    double weight = 0;
    // Polymer components with no known formula weight. A single entry makes the sum incomplete, so
    // weightText then states no weight.
    std::set<std::string> weightless;
    // Divided by bCount for the mean, so both must grow together, once for each polymer atom slot
    // that has a B-factor.
    double bTotal = 0;
    std::int64_t bCount = 0;
    std::int64_t phosphorus = 0; // polymer atom slots named "P"
};

// The interned name ids that spell "P", so slots are tested without string compares.
std::vector<bool> phosphorusNames(const Structure& s) {
    std::vector<bool> isP(s.atomNames.size(), false);
    for (std::size_t i = 0; i < s.atomNames.size(); ++i) isP[i] = s.atomNames[i] == "P";
    return isP;
}

// False for a slot or name id out of range, so callers may pass a residue's slot range without
// checking it against the name column.
bool slotIsP(const Structure& s, const std::vector<bool>& isP, std::int64_t slot) {
    if (slot < 0 || std::size_t(slot) >= s.atoms.nameID.size()) return false;
    const std::int32_t id = s.atoms.nameID[std::size_t(slot)];
    return id >= 0 && std::size_t(id) < isP.size() && isP[std::size_t(id)];
}

// Null when the residue's entity id is not in the table. The pointer leads into s.entities and
// lasts no longer than the structure.
const StructureEntity* entityOf(const Structure& s, const Residue& r) {
    const auto found = s.entities.find(r.entityID);
    return found == s.entities.end() ? nullptr : &found->second;
}

// Counts are gathered by chain index during the pass and folded into author chain identifiers
// afterwards, which spares a string look-up in the chain maps for each residue.
Tally tally(const Structure& s, const std::vector<bool>& isP) {
    Tally t;
    std::vector<std::int64_t> byChainIndex(s.chains.size(), 0);
    // -1 marks a chain row that has had no polymer residue yet; row 0 is a valid first row, so
    // zero could not serve.
    std::vector<std::int64_t> firstByChainIndex(s.chains.size(), -1);
    // The B-factor column can be shorter than a residue's slot range, so the B-factor loop stops
    // at this bound as well.
    const std::int64_t bSlots = std::int64_t(s.atoms.bFactor.size());
    // Component look-ups repeat for every residue of a kind; the last one is kept.
    const std::string* lastName = nullptr;
    // Null also records that the last look-up found nothing, so a run of unknown components is not
    // searched for again and again.
    const ComponentRef* lastComponent = nullptr;
    for (std::size_t row = 0; row < s.residues.size(); ++row) {
        const Residue& r = s.residues[row];
        const StructureEntity* entity = entityOf(s, r);
        const bool polymer = s.inPolymer(std::int64_t(row));
        const bool water = ComponentCodes::isHOH(r.compID);
        // Water is counted before the polymer test and is kept out of the ligands below, so it
        // never shows up as something bound.
        if (water) t.waters += 1;
        if (!polymer) {
            if (!water) t.ligands.insert(r.compID);
            continue;
        }
        t.polymerResidues += 1;
        if (!r.isObserved) t.unobserved += 1;
        // A residue whose chain index lies outside the table still counts in the totals, but
        // belongs to no chain.
        if (r.chainIndex >= 0 && std::size_t(r.chainIndex) < s.chains.size()) {
            const std::size_t c = std::size_t(r.chainIndex);
            byChainIndex[c] += 1;
            // Rows are visited in ascending order, so the first one seen for a chain is its
            // lowest.
            if (firstByChainIndex[c] < 0) firstByChainIndex[c] = std::int64_t(row);
        }
        t.names[r.compID] += 1;
        if (entity->polymerKind) t.kinds.insert(*entity->polymerKind);
        if (!lastName || *lastName != r.compID) {
            const auto found = s.components.find(r.compID);
            lastComponent = found == s.components.end() ? nullptr : &found->second;
            // Points at the identifier inside the structure's own residue row, which stays in
            // place during the pass, so no string is copied.
            lastName = &r.compID;
        }
        if (lastComponent && lastComponent->formulaWeight)
            t.weight += *lastComponent->formulaWeight;
        else
            t.weightless.insert(r.compID);
        // A negative lower bound is raised to zero, as the slot is cast to an unsigned index
        // below.
        const std::int64_t lower = std::max<std::int64_t>(r.atoms.lower, 0);
        for (std::int64_t slot = lower; slot < std::min(r.atoms.upper, bSlots); ++slot) {
            t.bTotal += double(s.atoms.bFactor[std::size_t(slot)]);
            t.bCount += 1;
        }
        // Kept apart from the B-factor loop because it must cover the whole slot range even where
        // B-factors are missing; slotIsP does its own bounds check.
        for (std::int64_t slot = lower; slot < r.atoms.upper; ++slot)
            if (slotIsP(s, isP, slot)) t.phosphorus += 1;
    }
    // Chain rows that share an author identifier count as one chain; its first
    // polymer row is the earliest of theirs.
    for (std::size_t c = 0; c < s.chains.size(); ++c) {
        // Chain rows without polymer, such as those holding only water or ligands, are left out of
        // the chain count.
        if (firstByChainIndex[c] < 0) continue;
        const std::string& id = s.chains[c].authAsymID;
        t.chains[id] += byChainIndex[c];
        // emplace leaves an existing entry alone, so the smaller row is then taken by hand. Two
        // chain rows that share the identifier A and start at rows 120 and 40 give A a first row
        // of 40.
        auto [first, inserted] = t.firstRow.emplace(id, firstByChainIndex[c]);
        if (!inserted) first->second = std::min(first->second, firstByChainIndex[c]);
    }
    return t;
}

// Zero for a component the polymer does not contain, so the charge and aromatic sums can add names
// without testing for them.
std::int64_t countOf(const Tally& t, std::string_view name) {
    const auto found = t.names.find(std::string(name));
    return found == t.names.end() ? 0 : found->second;
}

// The switch has no default: `other`, and any value not listed, falls through to the wording at
// the end.
std::string kindWord(PolymerKind kind) {
    switch (PolymerKind::Value(kind)) {
    case PolymerKind::polypeptide: return "protein";
    case PolymerKind::dna: return "DNA";
    case PolymerKind::rna: return "RNA";
    case PolymerKind::hybrid: return "a DNA/RNA hybrid";
    case PolymerKind::saccharide: return "a sugar";
    case PolymerKind::other: break;
    }
    return "a polymer of an unnamed kind";
}

// The distinct labels of residue rows 0 up to the last row, in order of first appearance.
std::vector<std::string> labelsInRowOrder(const std::map<std::int64_t, std::string>& table, std::int64_t rows) {
    std::vector<std::string> labels;
    std::set<std::string> seen;
    // The map is ordered by row, which gives the order of appearance. With 6 rows, a table of -1:
    // x, 2: hinge, 4: loop, 5: hinge, 9: y yields hinge, loop; the keys -1 and 9 name no row and
    // are passed over.
    for (auto it = table.lower_bound(0); it != table.end() && it->first < rows; ++it)
        if (seen.insert(it->second).second) labels.push_back(it->second);
    return labels;
}

// Three labels a, b and c give "3: a, b, c". An empty list would give "0: ", so callers test for
// that first.
std::string counted(const std::vector<std::string>& labels) {
    return decimal(std::int64_t(labels.size())) + ": " + text::join(labels, ", ");
}

// Starts from the summed component weights, takes off one water for each link between residues,
// then a correction for each 5' end that lacks its phosphate. Components of unknown weight yield
// no fact but an entry in `absent`; a sum that is not positive yields neither.
std::optional<std::string> weightText(const Structure& s, const Tally& t, const std::vector<bool>& isP,
                                      std::vector<std::string>& absent) {
    if (!t.weightless.empty()) {
        absent.push_back("a weight for " + text::join({t.weightless.begin(), t.weightless.end()}, ", "));
        return std::nullopt;
    }
    if (!(t.weight > 0)) return std::nullopt;
    std::int64_t waters = 0;
    // A chain of n residues has n - 1 links, each of which released one water. Chains of 3 and 5
    // residues lose 2 + 4 = 6 waters, or 108.1 Da.
    for (const auto& [chain, count] : t.chains) waters += std::max<std::int64_t>(count - 1, 0);
    double ends = 0;
    for (const auto& [chain, row] : t.firstRow) {
        const Residue& first = s.residues[std::size_t(row)];
        const StructureEntity* entity = entityOf(s, first);
        // A polypeptide has no 5' end, so its chains need no phosphate correction.
        if (entity && entity->polymerKind == PolymerKind(PolymerKind::polypeptide)) continue;
        const auto component = s.components.find(first.compID);
        // If the component's formula is unknown or has no P in it, there is no phosphate in the
        // summed weight to take off.
        if (component == s.components.end() || !component->second.formula ||
            component->second.formula->find('P') == std::string::npos)
            continue;
        // The formula describes the whole component, but the first residue of a chain may have
        // been modelled without its phosphate. Only a slot actually named P counts as evidence
        // that it is there.
        bool phosphorylated = false;
        for (std::int64_t slot = std::max<std::int64_t>(first.atoms.lower, 0); slot < first.atoms.upper; ++slot)
            if (slotIsP(s, isP, slot)) phosphorylated = true;
        // Two such chains make 159.9598 in all, which the text shows as 160.0 Da.
        if (!phosphorylated) ends += 79.9799;
    }
    // "peptide-bond" is used only when polypeptide is the sole kind present; a complex with
    // nucleic acid gets the general word "backbone".
    const bool protein = t.kinds == std::set<PolymerKind>{PolymerKind::polypeptide};
    std::string value = numbers::fixed(t.weight - 18.01528 * double(waters) - ends, 1) + " Da for the polymer (" +
                        decimal(t.polymerResidues) + " residues in " + decimal(std::int64_t(t.chains.size())) +
                        (t.chains.size() == 1 ? " chain" : " chains") + ", less " + decimal(waters) +
                        (protein ? " peptide-bond" : " backbone") + " waters";
    if (ends > 0) value += ", less " + numbers::fixed(ends, 1) + " Da for the unphosphorylated 5' ends";
    return value + ")";
}

// Counts residues by name and takes no account of pH or chain ends. 12 Lys/Arg against 15 Asp/Glu
// gives -3, 15 against 12 gives +3, and equal counts give 0 without a sign.
std::string chargeText(const Tally& t) {
    const std::int64_t acidic = countOf(t, "ASP") + countOf(t, "GLU");
    const std::int64_t basic = countOf(t, "LYS") + countOf(t, "ARG");
    const std::int64_t d = basic - acidic;
    return (d >= 1 ? "+" : "") + decimal(d) + " from " + decimal(basic) + " Lys/Arg against " + decimal(acidic) +
           " Asp/Glu, histidine excluded";
}

// Words everything that can be read from the structure alone. A value that is missing mostly just
// produces no fact; the weight is the one that can add to `absent`.
void coordinateFacts(const Structure& s, const std::optional<PDBHeader>& header, const Tally& t,
                     const std::vector<bool>& isP, std::vector<Fact>& facts, std::vector<std::string>& absent) {
    const Source here = Source::coordinates();
    const auto add = [&](std::string key, std::string value, std::vector<std::string> terms) {
        facts.push_back(Fact{std::move(key), std::move(value), here, std::move(terms)});
    };
    // The map hands the identifiers over in sorted order, so the list does not depend on the order
    // of chains in the structure.
    std::vector<std::string> chainList;
    for (const auto& [chain, count] : t.chains) chainList.push_back(chain);

    add("chains",
        chainList.empty() ? "no polymer chains"
                          : decimal(std::int64_t(chainList.size())) + " (" + text::join(chainList, ", ") + ")",
        {"chains", "how many chains", "number of chains", "subunits"});
    add("residues", decimal(t.polymerResidues) + " polymer residues, " + decimal(t.waters) + " waters",
        {"how many residues", "residue count", "number of residues", "water", "waters", "how many waters"});
    add("atoms", decimal(s.atoms.count()), {"atom", "atoms", "how many atoms"});
    if (auto weight = weightText(s, t, isP, absent))
        add("weight", std::move(*weight),
            {"weight", "molecular weight", "mass", "kda", "dalton", "daltons", "mw", "how heavy"});
    // One fact for each polymer component, with its identifier and, where known, its full name as
    // terms, so that both "gly" and "glycine" can reach the fact residue.GLY.
    for (const auto& [name, count] : t.names) {
        std::vector<std::string> terms{text::lowercased(name)};
        const auto component = s.components.find(name);
        if (component != s.components.end() && component->second.name)
            terms.push_back(text::lowercased(*component->second.name));
        add("residue." + name, decimal(count), std::move(terms));
    }
    if (!t.ligands.empty())
        add("ligands", text::join({t.ligands.begin(), t.ligands.end()}, ", "),
            {"ligand", "ligands", "cofactor", "cofactors", "heteroatom", "bound", "what is bound"});
    if (!t.kinds.empty()) {
        std::vector<std::string> words;
        for (PolymerKind kind : t.kinds) words.push_back(kindWord(kind));
        // Sorted by wording rather than by enumerator, so the sentence does not change if the
        // kinds are reordered.
        std::sort(words.begin(), words.end());
        add("kind", text::join(words, " and "),
            {"dna", "rna", "nucleic", "type of molecule", "kind of molecule", "what kind of molecule",
             "is this protein", "is this dna", "is this rna"});
    }
    if (!t.chains.empty()) {
        auto longest = t.chains.begin();
        // The strict comparison keeps the first chain on a tie: with A and B both at 120 residues,
        // A is named.
        for (auto it = t.chains.begin(); it != t.chains.end(); ++it)
            if (it->second > longest->second) longest = it;
        add("longest.chain", "chain " + longest->first + ", " + decimal(longest->second) + " residues",
            {"longest", "largest chain", "biggest chain", "how long", "how big"});
    }
    if (t.unobserved > 0)
        add("unobserved", decimal(t.unobserved) + " polymer residues are in the sequence but not modelled",
            {"disordered", "missing", "unobserved", "gap", "gaps", "not modelled", "disorder"});
    // Repeated model numbers collapse in the set, so 1, 1, 2, 3 counts as three models.
    const std::set<std::int32_t> models(s.modelNumbers.begin(), s.modelNumbers.end());
    add("models", models.size() == 1 ? "1" : decimal(std::int64_t(models.size())) + " in the ensemble",
        {"model", "models", "ensemble", "conformer", "conformers", "how many models"});
    // Needs at least one value for the division, and a positive total, so a column of zeros is not
    // reported as a mean.
    if (t.bCount >= 1 && t.bTotal > 0)
        add("bfactor", numbers::fixed(t.bTotal / double(t.bCount), 1) + " \u00C5\u00B2 mean over the polymer",
            {"b-factor", "bfactor", "b factor", "temperature", "adp", "how mobile", "flexible"});
    // Both branches write the key "charge", so at most one may run. Protein comes first: in a
    // protein-DNA complex the charge is that of the side chains, and its wording says so.
    // Phosphates are counted only when there is no polypeptide.
    if (t.kinds.contains(PolymerKind::polypeptide)) {
        add("charge", chargeText(t), {"charge", "charged", "net charge", "acidic", "basic", "pi", "isoelectric"});
        const std::int64_t aromatic = countOf(t, "PHE") + countOf(t, "TYR") + countOf(t, "TRP") + countOf(t, "HIS");
        add("aromatic", decimal(aromatic) + " (Phe, Tyr, Trp, His)", {"aromatic", "aromatics", "ring", "rings"});
    } else if ((t.kinds.contains(PolymerKind::dna) || t.kinds.contains(PolymerKind::rna) ||
                t.kinds.contains(PolymerKind::hybrid)) &&
               t.phosphorus >= 1) {
        add("charge", "-" + decimal(t.phosphorus) + ", one per backbone phosphate",
            {"charge", "charged", "net charge", "acidic", "negative", "phosphate", "phosphates"});
    }
    if (s.spaceGroupName && !s.spaceGroupName->empty())
        add("spacegroup", *s.spaceGroupName, {"space group", "spacegroup", "symmetry", "crystal"});
    if (s.cell) {
        const UnitCell& c = *s.cell;
        add("cell",
            numbers::fixed(c.a, 2) + " " + numbers::fixed(c.b, 2) + " " + numbers::fixed(c.c, 2) + " \u00C5, " +
                numbers::fixed(c.alpha, 1) + " " + numbers::fixed(c.beta, 1) + " " + numbers::fixed(c.gamma, 1) +
                " deg",
            {"unit cell", "cell", "dimensions", "axes"});
    }
    if (!s.assemblies.empty()) {
        const std::size_t n = s.assemblies.size();
        add("assemblies", decimal(std::int64_t(n)) + " deposited assembly definition" + (n == 1 ? "" : "s"),
            {"assembly", "assemblies", "biological unit", "dimer", "oligomer", "oligomeric"});
    }
    // With a header present the title is left to headerFacts, which keeps the key "title" from
    // being added twice.
    if (!header && s.title && !s.title->empty()) add("title", *s.title, {"title", "name of this structure"});
}

// 0.18 and 0.21 give "R-work 0.180, R-free 0.210". An R-work alone is followed by the remark that
// no R-free was reported. The caller must make sure that one of the two is set, or the text is
// empty.
std::string rFactorText(const PDBHeader& h) {
    std::vector<std::string> parts;
    if (h.rWork) {
        parts.push_back("R-work " + numbers::fixed(double(*h.rWork), 3));
        if (!h.rFree) parts.emplace_back("no R-free reported, so nothing here was held out of the refinement");
    }
    if (h.rFree) parts.push_back("R-free " + numbers::fixed(double(*h.rFree), 3));
    return text::join(parts, ", ");
}

// Each field is optional and adds a fact only when it is present, so a sparse header gives a short
// list and not blank answers.
void headerFacts(const PDBHeader& h, std::vector<Fact>& facts) {
    const auto add = [&](std::string key, std::string value, std::vector<std::string> terms) {
        facts.push_back(Fact{std::move(key), std::move(value), Source::header(), std::move(terms)});
    };
    // Text fields can be present yet empty; both cases count as having nothing to state.
    const auto filled = [](const std::optional<std::string>& text) { return text && !text->empty(); };
    if (filled(h.title)) add("title", *h.title, {"title", "about", "what is this", "name of this structure"});
    if (!h.depositors.empty())
        add("authors", text::join(h.depositors, ", "),
            {"author", "authors", "depositor", "depositors", "who deposited", "who solved", "solved by"});
    if (h.citation) {
        const PDBHeader::Citation& c = *h.citation;
        // Journal and year are appended only if known, so the full form reads: title, em dash,
        // journal, then the year in parentheses.
        std::string value = c.title.value_or("a citation with no title");
        if (c.journal) value += " \u2014 " + *c.journal;
        if (c.year) value += " (" + decimal(*c.year) + ")";
        add("citation", std::move(value), {"paper", "citation", "published", "reference", "journal", "doi"});
    }
    if (h.resolution)
        add("resolution", numbers::fixed(double(*h.resolution), 2) + " \u00C5", {"resolution", "how good", "angstrom"});
    if (filled(h.method))
        add("method", *h.method, {"method", "technique", "how was", "crystallography", "cryo-em", "nmr"});
    if (h.depositionDate) add("deposited", *h.depositionDate, {"deposited", "when", "date", "year", "how old"});
    if (h.rWork || h.rFree)
        add("rfactors", rFactorText(h),
            {"r-free", "rfree", "r free", "r-work", "rwork", "r factor", "r-factor", "refinement", "refined"});
    if (filled(h.classification))
        add("classification", *h.classification, {"classification", "class", "what sort", "category"});
    if (filled(h.keywords)) add("header.keywords", *h.keywords, {"keyword", "keywords", "tagged"});
    if (filled(h.entryID)) add("entry", *h.entryID, {"pdb id", "entry", "accession code", "pdb code", "id"});
}

// A missing function is the one gap noted in `absent`, with the accession, so the user learns that
// the entry was loaded and is silent on it. Other missing fields are simply left out.
void uniprotFacts(const UniProtEntry& e, std::vector<Fact>& facts, std::vector<std::string>& absent) {
    const Source source = Source::uniprot(e.accession);
    const auto add = [&](std::string key, std::string value, std::vector<std::string> terms) {
        facts.push_back(Fact{std::move(key), std::move(value), source, std::move(terms)});
    };
    if (e.function)
        add("function", *e.function, {"function", "does", "do", "role", "what does it do", "purpose"});
    else
        absent.push_back("a function: UniProt " + e.accession + " records none");
    if (e.organism)
        add("organism", *e.organism, {"organism", "species", "what organism", "where from", "which species"});
    if (e.gene) add("gene", *e.gene, {"gene", "gene name", "symbol"});
    if (e.proteinName) add("protein", *e.proteinName, {"protein name", "called", "what protein", "what is it"});
    if (!e.keywords.empty())
        add("keywords", text::join(e.keywords, ", "), {"keyword", "keywords", "classified", "category"});
    if (e.length)
        add("canonical.length", decimal(*e.length) + " residues", {"full length", "canonical", "whole protein"});
}

// The kinase and its conformations come from the KLIFS record, while the motif labels are read
// from the structure's own motif table.
void klifsFacts(const Structure& s, const KlifsStructure& k, std::vector<Fact>& facts) {
    const Source source = Source::klifs(k.structureID);
    const auto add = [&](std::string key, std::string value, std::vector<std::string> terms) {
        facts.push_back(Fact{std::move(key), std::move(value), source, std::move(terms)});
    };
    add("kinase", k.kinase, {"kinase", "which kinase", "what kinase"});
    // A table whose labels all name rows the structure lacks states nothing: no "0: " fact.
    if (const auto labels = s.motifs ? labelsInRowOrder(*s.motifs, s.residueCount()) : std::vector<std::string>{};
        !labels.empty())
        add("motifs", counted(labels),
            {"motif", "motifs", "klifs", "pocket", "which motifs", "what motifs", "regions", "subpockets",
             "glycine-rich loop", "hinge", "gatekeeper"});
    if (k.dfg && !k.dfg->empty())
        add("dfg", "DFG-" + *k.dfg, {"dfg", "dfg motif", "activation loop", "conformation", "active", "inactive"});
    if (k.alphaCHelix && !k.alphaCHelix->empty())
        add("alphaC", "\u03b1C-" + *k.alphaCHelix, {"alphac", "helix c", "ac helix", "c-helix"});
}

// One fact for each author chain, taken from the entity of its first polymer row. All share the
// term "sequence", while the phrases name the chain. With chains A and B, "sequence of chain B"
// gives A 2 × 2 = 4 and gives B 4 + 3 × 3 = 13.
void sequenceFacts(const Structure& s, const Tally& t, std::vector<Fact>& facts) {
    for (const auto& [chain, row] : t.firstRow) {
        const StructureEntity* entity = entityOf(s, s.residues[std::size_t(row)]);
        if (!entity || !entity->sequence || entity->sequence->empty()) continue;
        const std::string lower = text::lowercased(chain);
        facts.push_back(Fact{"sequence." + chain,
                             StructureFacts::readable(*entity->sequence, chain),
                             Source::coordinates(),
                             {"sequence", "sequence of chain " + lower, "residues of chain " + lower}});
    }
}

void familyFacts(const Structure& s, std::vector<Fact>& facts) {
    // Motifs from any other source are not reported here. The test also has to come before
    // motifSource is dereferenced below.
    if (!ComputedFamilies::isComputed(s.motifSource)) return;
    const std::vector<std::string> labels = labelsInRowOrder(MotifNames::assignedMotifs(s), s.residueCount());
    if (labels.empty()) return;
    std::string family = *s.motifSource;
    if (auto provenance = ComputedFamilies::provenance(family)) family += " \u00b7 " + *provenance;
    facts.push_back(Fact{"family",
                         std::move(family),
                         Source::coordinates(),
                         {"family", "what family", "which family", "fold", "what is this"}});
    facts.push_back(Fact{"motifs.computed",
                         counted(labels),
                         Source::coordinates(),
                         {"motif", "motifs", "which motifs", "what motifs", "regions", "sites", "catalytic triad",
                          "triad", "cdr", "cdrs", "g box", "g boxes", "selectivity filter", "nr box"}});
}

// The question's words: runs of letters and numbers of the lower-cased text.
std::vector<std::u32string> wordsOf(const std::u32string& lower) {
    // "What's the R-free?" in lower case becomes what, s, the, r, free: apostrophes and hyphens
    // split words just as blanks do.
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t c : lower) {
        if (isWordCharacter(c)) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string is valid but its content is unspecified, so it is cleared before
            // the next word is gathered.
            word.clear();
        }
    }
    // A word that runs to the end of the question has no separator after it to push it.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// True for a term with any character that splits words, such as "b-factor" or "how many chains".
// wordsOf would break these up, so answer looks for them in the whole question instead. Plain
// ASCII terms are tested bytewise, without decoding.
bool isPhrase(std::string_view term) {
    if (text::isAscii(term))
        return std::any_of(term.begin(), term.end(), [](char c) {
            return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        });
    const std::u32string points = text::decode(term);
    return std::any_of(points.begin(), points.end(), [](char32_t c) { return !isWordCharacter(c); });
}

// For ASCII the byte count is used directly; other text is counted by grapheme, so a letter with
// combining marks counts once. readable must cut by the same unit.
std::size_t characterCount(std::string_view sequence) {
    return text::isAscii(sequence) ? sequence.size() : text::graphemeCount(sequence);
}

} // namespace

// Coordinates break out to the final return, which also serves as the result for any value outside
// the enumeration.
std::string StructureFacts::Source::label() const {
    switch (kind) {
    case Kind::uniprot: return "UniProt " + text;
    case Kind::klifs: return "KLIFS structure " + decimal(number);
    case Kind::pfam: return text.empty() ? "Pfam" : "Pfam " + text;
    case Kind::dictionary: return "the chemical component dictionary, " + text;
    case Kind::coordinates: break;
    case Kind::header: return "the deposited header";
    }
    return "this structure's coordinates";
}

std::string StructureFacts::Answer::sentence() const { return fact.value + "  \u2014 " + fact.source.label(); }

StructureFacts StructureFacts::build(const Structure& structure, const std::optional<PDBHeader>& header,
                                     const std::optional<UniProtEntry>& uniprot, const std::vector<PfamDomain>& pfam,
                                     const std::optional<KlifsStructure>& klifs,
                                     const std::vector<std::string>& pending) {
    // Must come before tally, and is handed on to coordinateFacts for the weight, so the atom
    // names are compared only once.
    const std::vector<bool> isP = phosphorusNames(structure);
    const Tally t = tally(structure, isP);
    std::vector<Fact> facts;
    std::vector<std::string> absent;
    coordinateFacts(structure, header, t, isP, facts, absent);
    if (header)
        headerFacts(*header, facts);
    else
        absent.emplace_back("the deposited header, for the authors, the citation, the method and the resolution");
    if (uniprot)
        uniprotFacts(*uniprot, facts, absent);
    else
        absent.emplace_back("a UniProt entry, for the function, the organism and the gene");
    // All domains share one fact, whose source carries the accession of the first. No Pfam
    // domains, like no KLIFS record, leaves no entry in `absent`.
    if (!pfam.empty()) {
        std::vector<std::string> names;
        for (const PfamDomain& d : pfam) names.push_back(d.name);
        facts.push_back(Fact{"domains",
                             text::join(names, ", "),
                             Source::pfam(pfam.front().accession),
                             {"domain", "domains", "pfam", "family", "fold", "architecture"}});
    }
    if (klifs) klifsFacts(structure, *klifs, facts);
    sequenceFacts(structure, t, facts);
    familyFacts(structure, facts);

    // An entry naming a source still on its way is only late, not missing.
    std::vector<std::string> waiting;
    for (const std::string& name : pending) waiting.push_back(text::lowercased(name));
    // Matches by substring, ignoring case: a pending "UniProt" removes "a UniProt entry, for the
    // function, the organism and the gene". An empty pending name would match every entry.
    std::erase_if(absent, [&](const std::string& entry) {
        const std::string lower = text::lowercased(entry);
        return std::any_of(waiting.begin(), waiting.end(),
                           [&](const std::string& name) { return lower.find(name) != std::string::npos; });
    });
    return StructureFacts(std::move(facts), std::move(absent), pending);
}

std::string StructureFacts::readable(std::string_view sequence, std::string_view chain) {
    const std::size_t length = characterCount(sequence);
    // The limit of 80 is well above the 30 + 10 characters kept, so head and tail cannot overlap
    // and the index size - 10 cannot go below zero.
    if (length <= 80) return std::string(sequence);
    std::string head, tail;
    if (text::isAscii(sequence)) {
        head = sequence.substr(0, 30);
        tail = sequence.substr(sequence.size() - 10);
    } else {
        // Cutting by bytes could split a character here, so the ends are put together from whole
        // graphemes.
        const std::vector<std::string> characters = text::graphemes(sequence);
        for (std::size_t i = 0; i < 30; ++i) head += characters[i];
        for (std::size_t i = characters.size() - 10; i < characters.size(); ++i) tail += characters[i];
    }
    return decimal(std::int64_t(length)) + " residues in chain " + std::string(chain) + ", " + head + "\u2026" + tail +
           " \u2014 the sequence panel shows it in full, with the ruler";
}

// A single-word term listed here can never score, because answer drops the word from the question.
// A phrase containing it still can, since phrases are sought in the full text. The set is built on
// the first call and shared afterwards.
const std::unordered_set<std::string>& StructureFacts::ignored() {
    static const std::unordered_set<std::string> words{
        "what", "which", "why",  "how",   "is",    "are",  "the",       "this",   "that", "a",      "an",
        "of",   "in",    "for",  "to",    "and",   "me",   "my",        "it",     "its",  "please", "tell",
        "give", "show",  "list", "about", "can",   "you",  "i",         "was",    "were", "has",    "have",
        "does", "do",    "all",  "any",   "there", "here", "structure", "protein"};
    return words;
}

// Each fact's score is the sum over its terms of match weight times rarity. "How good is the
// resolution?" gives the resolution fact 3 × 3 for the phrase "how good" and 2 × 3 for the word
// "resolution", 15 in all, when no other fact has these terms.
std::optional<StructureFacts::Answer> StructureFacts::answer(std::string_view question) const {
    const std::string lower = text::lowercased(question);
    std::unordered_set<std::string> words, extended;
    for (const std::u32string& word : wordsOf(text::decode(lower))) {
        std::string spelled = text::encode(word);
        if (ignored().contains(spelled)) continue;
        // Lets a simple plural reach a singular term: "kinases" also tries "kinase", at half the
        // weight of an exact word. Words under four characters keep their s, so "gas" is not cut
        // to "ga".
        if (word.size() >= 4 && word.back() == U's') extended.insert(text::encode(word.substr(0, word.size() - 1)));
        words.insert(std::move(spelled));
    }
    // Leaves before any phrase is tried, so a question needs at least one word that counts.
    if (words.empty()) return std::nullopt;
    extended.insert(words.begin(), words.end());

    // The keys are views of the terms held in facts_, which does not change during the call, so
    // they stay valid without copies.
    std::unordered_map<std::string_view, std::int64_t> frequency;
    for (const Fact& f : facts_)
        for (const std::string& term : f.terms) frequency[term] += 1;
    // A term found in one fact tells more than one shared by many: one use gives 3, two give 2,
    // more give 1.
    const auto rarity = [&](std::string_view term) -> std::int64_t {
        const std::int64_t n = frequency[term];
        return n == 1 ? 3 : n == 2 ? 2 : 1;
    };

    std::optional<Answer> best;
    for (const Fact& f : facts_) {
        std::int64_t score = 0;
        for (const std::string& term : f.terms) {
            std::int64_t weight = 0;
            if (isPhrase(term))
                weight = lower.find(term) != std::string::npos ? 3 : 0;
            else if (words.contains(term))
                weight = 2;
            else if (extended.contains(term))
                weight = 1;
            score += weight * (weight > 0 ? rarity(term) : 0);
        }
        // The strict comparison lets the earlier fact win a tie. With both Pfam domains and a
        // computed family loaded, "the family" scores 2 × 2 on each and returns the domains, while
        // "what family" adds a phrase worth 9 and returns the family.
        if (score >= 1 && (!best || score > best->strength)) best = Answer{f, score};
    }
    return best;
}

std::optional<StructureFacts::Fact> StructureFacts::fact(std::string_view key) const {
    const auto found = std::find_if(facts_.begin(), facts_.end(), [&](const Fact& f) { return f.key == key; });
    if (found == facts_.end()) return std::nullopt;
    return *found;
}

std::string StructureFacts::missing(std::string_view) const {
    std::string reply = "nothing loaded answers that. This panel reports only what a named source states and will not "
                        "compose an answer; " +
                        decimal(std::int64_t(facts_.size())) + " facts are loaded";
    if (!facts_.empty()) {
        // Many facts share a source, so the set reduces their labels to one mention each.
        std::set<std::string> labels; // byte order of UTF-8 is code point order
        for (const Fact& f : facts_) labels.insert(f.source.label());
        reply += ", from " + text::join({labels.begin(), labels.end()}, " and ");
    }
    reply += ".";
    // Late sources and absent ones are worded apart, because only for the late ones is asking
    // again worthwhile.
    if (!pending_.empty()) reply += " Still arriving: " + text::join(pending_, ", ") + " \u2014 ask again in a moment.";
    if (!absent_.empty()) reply += " Separately, not loaded at all: " + text::join(absent_, "; ") + ".";
    return reply;
}

} // namespace quib
