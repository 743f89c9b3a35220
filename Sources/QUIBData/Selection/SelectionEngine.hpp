#pragma once

// The selection engine, which turns statements' subjects into atoms of one structure.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QUIBData/Analysis/Analyses.hpp"
#include "QUIBData/Geometry/NeighbourGrid.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/DensitySupport.hpp"
#include "QUIBData/Model/Selection.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBData/Selection/Comparator.hpp"
#include "QUIBData/Selection/SelectionError.hpp"
#include "QUIBData/Selection/StructureSet.hpp"
#include "QUIBGrammar/Statement.hpp"

namespace quib {

// Turns the subjects of statements into atoms of one structure, or refuses
// with a SelectionError that says why. A value: made per resolution context
// and copied freely. The structure, the peers and the precomputed analyses
// are held by shared pointers to immutable values, so copying an engine (or
// resolving with it) never copies an atom column.
class SelectionEngine {
public:
    // The structure is moved into shared storage; its columns are already
    // shared with the caller's copy. selfName defaults to the structure's id.
    explicit SelectionEngine(Structure structure, std::map<std::string, Selection> named = {},
                             std::optional<StructureSet> peers = std::nullopt,
                             std::optional<std::string> selfName = std::nullopt,
                             std::optional<SecondaryStructure> secondary = std::nullopt,
                             std::optional<SASA> sasa = std::nullopt);

    // Set by the caller between construction and use.
    std::optional<std::vector<ResidueDensitySupport>> densitySupport;
    DensitySupportCriteria densityCriteria;
    std::optional<std::string> rankingProperty;

    const Structure& structure() const { return *structure_; }
    // Keys are lower case; the pronouns join them after binding(pronounsTo:).
    const std::map<std::string, Selection>& named() const { return named_; }
    // Null when no other structures are loaded beside this one.
    const StructureSet* peers() const { return peers_.get(); }
    const std::string& selfName() const { return selfName_; }
    // Null when the caller supplied none; the operations that need one compute it.
    const SecondaryStructure* secondary() const { return secondary_.get(); }
    const SASA* sasa() const { return sasa_.get(); }
    // Made at the first distance a resolution asks for, once for the engine
    // and its copies: most subjects need none, and a grid over a large
    // structure costs more than resolving them.
    const NeighbourGrid& grid() const;

    // MARK: Resolution

    Selection resolve(const ObjectPhrase& phrase) const;
    Selection resolve(const NounPhrase& phrase) const;
    // As resolve(phrase), falling back to the frozen record when that fails.
    Selection resolve(const ObjectPhrase& phrase, const std::optional<std::string>& honouringRecord) const;

    struct FrozenRanges {
        Selection selection;
        std::vector<std::string> missing; // pieces that matched nothing or could not be read, as trimmed
    };
    // Replays a residue-range record such as "A/45-60, B/12".
    FrozenRanges fromFrozenRanges(std::string_view record) const;

    // Upper-cased component ids of the residues that hold ligand atoms.
    std::set<std::string> ligandCompIDs() const;

    // MARK: Names and pronouns

    // The atoms of the components whose cofactor class is the name (lower case,
    // one leading article allowed); none when no component here has that class.
    std::optional<Selection> cofactorClassNamed(std::string_view name) const;
    // A copy in which every pronoun names the selection.
    SelectionEngine binding(const Selection& pronounsTo) const;
    // A copy with the pronouns bound to what "select <text>" resolves to; an
    // unchanged copy when the text is missing, a pronoun, unreadable or empty here.
    SelectionEngine withAntecedent(const std::optional<std::string>& text) const;

    // MARK: Tables

    static const std::unordered_set<std::uint8_t>& metals();
    static const std::unordered_set<std::string>& additives();
    static const std::unordered_set<std::string>& waterIDs();
    static const std::unordered_map<std::string, Entity>& targetPhrases();
    static const std::unordered_set<Entity>& atomBearingTargets();
    static const std::unordered_set<std::string>& pronouns();
    static const std::unordered_set<std::string>& styleWords();

    // Filters, properties, distances and contacts
public:
    struct NeighbourContacts {
        Selection crystal;                        // in contact with a mate that is not an assembly copy
        Selection biological;                     // in contact with a mate whose transform is an assembly's
        std::vector<std::string> biologicalMates; // provenance of the mates that make a contact, in mate order
        std::vector<std::string> crystalMates;
    };

    NeighbourContacts neighbourContacts() const;
    // The records frozen under a statement that names the pocket (its residue
    // ranges) or the cofactor (its id and class); none when it names neither
    // unambiguously.
    std::optional<std::string> frozenPocket(const Statement& of) const;
    std::optional<std::string> frozenCofactor(const Statement& of) const;
    static std::string pocketStamp(const SelectionEngine& engine);
    static float pocketShell() { return 5; }

private:
    Selection apply(const Filter& filter, const Selection& to, bool granular, std::optional<Entity> of) const;
    Selection property(const Filter& filter, bool granular) const;
    Selection withinDistance(const Selection& target, float of, bool granular) const;
    Selection contacting(const Selection& target, float tolerance, bool granular, std::optional<Entity> subject) const;
    float distance(const std::string& text, const Filter& filter) const;
    // End of filters, properties, distances and contacts

    // Flags, ranking and residue ranges
public:
    // "A/10-12, A/20, B/7"; empty when nothing is selected.
    static std::string residueRanges(const Selection& of, const Structure& in);
    // "Y42" to the three-letter codes for Y (standard amino acids first) and 42.
    static std::optional<std::pair<std::vector<std::string>, std::int64_t>>
    oneLetterCodesAndNumber(std::string_view token);
    static std::optional<std::pair<std::string, std::int64_t>> oneLetterCodeAndNumber(std::string_view token);
    static bool namesASymmetryMate(std::string_view text);
    static bool sameTransform(const Transform& a, const Transform& b);
    static std::pair<std::optional<float>, std::string> movedOperands(const Filter& filter);

private:
    Selection flag(const std::string& word, const Selection& base, bool granular) const;
    Selection ranked(const Selection& selection, std::int64_t take, const std::string& by, bool granular) const;
    // End of flags, ranking and residue ranges

private:
    friend struct SelectionEngineTestAccess;

    // The largest distance a filter may ask for, and the grid's cell size (Å).
    static constexpr float gridCutoff = 12;

    Selection baseSet(Entity entity) const;
    std::vector<std::pair<std::string, std::string>> cofactorsPresent() const;
    bool isPolymerAminoAcid(const Residue& residue) const;
    bool isPolymerNucleicAcid(const Residue& residue) const;
    // Per residue row: a polymer amino acid (or nucleic acid); a residue whose
    // hetero atoms, unless metal, are ligand atoms.
    std::vector<char> polymerRows(bool nucleic) const;
    std::vector<char> ligandRows() const;
    bool isLigandAtom(std::int64_t atom) const;
    Selection cofactorSet() const;
    Selection interfaceSet() const;
    Selection pocketSet() const;
    Selection disulfideSet() const;
    Selection terminusSet(bool nTerminal) const;
    // Every atom of the residues for which keep(residue, row) holds.
    Selection residuesWhere(const std::function<bool(const Residue&, std::size_t)>& keep) const;

    Selection reference(const std::string& name, std::optional<Entity> hint) const;
    std::optional<Selection> structureScope(const std::string& name) const;
    std::optional<Selection> modelReference(const std::string& name) const;
    bool isSelf(const std::string& name) const;
    Comparator comparator(const std::string& name, const Filter& filter) const;
    Selection nucleotideRefusal(const std::string& t) const;
    Selection assemblyRefusal(const std::string& t) const;
    Selection symmetryRefusal() const;
    Selection oneLetterResidue(const std::string& t) const;

    // reference's resolvers, in the order it tries them: each gives the
    // answer, refuses, or passes the name on with none.
    struct ReferenceName {
        std::string text; // trimmed
        std::string lower;
        std::optional<Entity> hint;
    };
    std::optional<Selection> calledSelection(const ReferenceName& n) const;
    std::optional<Selection> motifReference(const ReferenceName& n) const;
    std::optional<Selection> structureReference(const ReferenceName& n) const;
    std::optional<Selection> hintedNumber(const ReferenceName& n) const;
    std::optional<Selection> conformerReference(const ReferenceName& n) const;
    std::optional<Selection> residueNumberReference(const ReferenceName& n) const;
    std::optional<Selection> chainReference(const ReferenceName& n) const;
    std::optional<Selection> pocketReference(const ReferenceName& n) const;
    std::optional<Selection> refuseVagueTerm(const ReferenceName& n) const;
    std::optional<Selection> targetPhraseReference(const ReferenceName& n) const;
    std::optional<Selection> hintedName(const ReferenceName& n) const;
    std::optional<Selection> componentReference(const ReferenceName& n) const;
    std::optional<Selection> cofactorClassReference(const ReferenceName& n) const;
    std::optional<Selection> refuseWordsWithNoReferent(const ReferenceName& n) const;
    std::optional<Selection> atomBearingEntityReference(const ReferenceName& n) const;
    std::optional<Selection> refuseWhatIsNotAtoms(const ReferenceName& n) const;
    Selection chainAtoms(const std::string& id) const;
    Selection residuesNumbered(std::int64_t number) const;

    std::shared_ptr<const Structure> structure_;
    std::map<std::string, Selection> named_;
    std::shared_ptr<const StructureSet> peers_;
    std::string selfName_;
    std::shared_ptr<const SecondaryStructure> secondary_;
    std::shared_ptr<const SASA> sasa_;
    struct LazyGrid {
        std::once_flag made;
        std::optional<NeighbourGrid> grid;
    };
    std::shared_ptr<LazyGrid> grid_ = std::make_shared<LazyGrid>();
};

} // namespace quib
