/*
 * Turns one parsed filter into the set of atoms it matches, as a bit per atom index, and writes
 * the text of the frozen pocket and cofactor records. The apply method dispatches on the filter
 * kind: name and structure kinds go to the engine's resolvers, geometric kinds to neighbour-grid
 * searches, numeric kinds to per-atom arrays. Several kinds exist only to raise a SelectionError
 * that tells the user what to write instead. The distance, contact and symmetry searches share the
 * engine's grid and keep their radii within gridCutoff. The granular flag decides whether a match
 * grows to, or is judged by, whole residues.
 */
#include "QUIBData/Selection/SelectionEngine.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "QUIBCore/Dates.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBData/Analysis/SymmetryMates.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBGrammar/Vocabulary.hpp"

namespace quib {

namespace {

// Visits the selected atoms below `limit`, ascending, a word at a time.
template <typename Visit>
void forEachSelected(const Selection& selection, std::int64_t limit, Visit&& visit) {
    // Bit b of word k stands for atom k * 64 + b, so bit 6 of word 1 is atom 70.
    const std::vector<std::uint64_t>& words = selection.words();
    for (std::size_t k = 0; k < words.size(); ++k) {
        // Clearing the lowest set bit each turn costs one step per selected atom: 0b1010 yields
        // bit 1, becomes 0b1000, yields bit 3, then ends.
        for (std::uint64_t w = words[k]; w != 0; w &= w - 1) {
            const std::int64_t atom = std::int64_t(k * 64) + std::countr_zero(w);
            // Atoms come in ascending order, so the first one at the limit ends the whole walk,
            // not just this word.
            if (atom >= limit) return;
            visit(atom);
        }
    }
}

// Gives 0 when no element is stored. A negative index turns into a huge unsigned one and takes the
// same path. Since 0 is not 1, such atoms are not treated as hydrogens in the contact searches.
std::uint8_t elementAt(const Structure& s, std::int64_t i) {
    return std::size_t(i) < s.atoms.elementZ.size() ? s.atoms.elementZ[std::size_t(i)] : 0;
}

// Contacts count a water by its component id alone: only "HOH" is passed over.
bool isWaterAtom(const Structure& s, std::int64_t i) {
    // An atom without a valid residue row counts as not water, so it stays in the contact
    // searches.
    if (std::size_t(i) >= s.atoms.residueIndex.size()) return false;
    const std::int32_t row = s.atoms.residueIndex[std::size_t(i)];
    return row >= 0 && std::size_t(row) < s.residues.size() &&
           ComponentCodes::isHOH(s.residues[std::size_t(row)].compID);
}

// The parser always writes the operands a kind reads; a filter made without them is malformed.
const std::string& operandAt(const Filter& filter, std::size_t k) {
    // The error shows every operand joined, not just the absent one. The returned reference points
    // into the filter and must not outlive it.
    if (k >= filter.operands.size())
        throw SelectionError::malformedOperand(filter.canonical, text::join(filter.operands, " "));
    return filter.operands[k];
}

// The first space-separated word as a number; none when it does not read.
std::optional<double> leadingNumber(std::string_view text) {
    // Text after the first word, such as a unit, is ignored: "4.5 Å" reads as 4.5. Callers check
    // for infinity and NaN themselves.
    const std::vector<std::string_view> words = text::splitWords(text, " ");
    if (words.empty()) return std::nullopt;
    return numbers::parseDouble(words.front());
}

// Left squared so that callers compare with reach * reach and need no square root. The atom index
// is not checked here.
float squaredDistance(const Structure& s, std::int64_t atom, float x, float y, float z) {
    const float dx = s.atoms.x[std::size_t(atom)] - x, dy = s.atoms.y[std::size_t(atom)] - y,
                dz = s.atoms.z[std::size_t(atom)] - z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

// MARK: Filters

Selection SelectionEngine::apply(const Filter& filter, const Selection& current, bool granular,
                                 std::optional<Entity> subject) const {
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    // Only the symmetry-mate branch needs this; the other geometric branches hand the granular
    // flag to the method they call.
    const auto expand = [&](const Selection& atoms) {
        return granular ? SelectionOps::expandedToResidues(s, atoms) : atoms;
    };
    // A parsed target phrase wins over a plain name. The index says where the name sits: 1 for
    // within and beyond, whose operand 0 is the distance, and 0 for touching.
    const auto targetOf = [&](std::size_t nameOperand) {
        if (filter.targetPhrase) return resolve(*filter.targetPhrase);
        return reference(operandAt(filter, nameOperand), std::nullopt);
    };

    switch (filter.kind) {
    // A structure scope is tried before an ordinary name, so a scope name shadows a chain of the
    // same name. The chains hint is what sets this branch apart from ofStructure.
    case Filter::Kind::inScope: {
        const std::string& name = operandAt(filter, 0);
        if (auto scope = structureScope(name)) return *scope;
        return reference(name, Entity::chains);
    }
    case Filter::Kind::range: {
        const auto a = numbers::parseInt64(operandAt(filter, 0));
        const auto b = numbers::parseInt64(operandAt(filter, 1));
        if (!a || !b) throw SelectionError::malformedOperand(filter.canonical, text::join(filter.operands, " "));
        // The bounds may come in either order: 50 to 10 selects the same residues as 10 to 50,
        // both ends included.
        const std::int64_t low = std::min(*a, *b), high = std::max(*a, *b);
        // Only the author number is compared, so the range spans all chains and takes in residues
        // that differ by insertion code, such as 52 and 52A. Residues without an author number
        // never match.
        return residuesWhere(
            [&](const Residue& r, std::size_t) { return r.authSeqID && *r.authSeqID >= low && *r.authSeqID <= high; });
    }
    case Filter::Kind::named: return reference(operandAt(filter, 0), subject);
    case Filter::Kind::within:
    case Filter::Kind::beyond: {
        const float d = distance(operandAt(filter, 0), filter);
        // The shell is expanded to residues before it is inverted. With a 5 Å distance, a residue
        // with atoms at 4 and 7 Å is wholly within and not at all beyond, so the two kinds stay
        // exact complements.
        const Selection shell = withinDistance(targetOf(1), d, granular);
        return filter.kind == Filter::Kind::within ? shell : shell.inverted();
    }
    case Filter::Kind::touching: {
        // Symmetry mates have no atoms in this structure to resolve as a target, so this test must
        // come before targetOf. The cell and space group are checked first to give a precise error
        // instead of an empty result.
        if (!filter.operands.empty() && namesASymmetryMate(filter.operands.front())) {
            const std::string& term = filter.operands.front();
            if (!s.crystalCell()) throw SelectionError::needsCrystalSymmetry(term, "this file states no unit cell");
            if (!s.spaceGroupName) throw SelectionError::needsCrystalSymmetry(term, "this file states no space group");
            const NeighbourContacts contacts = neighbourContacts();
            // Both kinds of neighbour count here, whether the mate belongs to the biological
            // assembly or only to the crystal.
            return expand(contacts.biological.unionWith(contacts.crystal));
        }
        return contacting(targetOf(0), 0.5f, granular, subject);
    }
    case Filter::Kind::withProperty: return property(filter, granular);
    // Always an error, since there is nothing to measure from; the operand only fills in the
    // message.
    case Filter::Kind::withinRadius: {
        const std::string d = filter.operands.empty() ? std::string() : filter.operands.front();
        throw SelectionError::couldNotResolveHere(
            "`within " + d + "` needs something to be within — say `within " + d +
            " of the ligand`, or the thing you are measuring from. The bare form reads only on `the symmetry mates`, "
            "which are near this copy because there is nothing else for them to be near.");
    }
    case Filter::Kind::ofStructure: {
        const std::string& name = operandAt(filter, 0);
        if (auto scope = structureScope(name)) return *scope;
        return reference(name, std::nullopt);
    }
    case Filter::Kind::thatMoved: {
        // Either part may be absent: the threshold is then empty, or the name is an empty string.
        const auto [threshold, name] = movedOperands(filter);
        // A negative or non-finite threshold would silently select everything or nothing.
        if (threshold && !(std::isfinite(*threshold) && *threshold >= 0))
            throw SelectionError::malformedOperand(filter.canonical, filter.operands.front());
        // The 0.5 applies only when no number was given; an explicit 0 is kept as 0.
        return comparator(name, filter).moved(threshold.value_or(0.5f), name);
    }
    case Filter::Kind::mutatedFrom: {
        const std::string& name = operandAt(filter, 0);
        return comparator(name, filter).mutated(name);
    }
    // One comparison answers both kinds; the flag picks the present or the missing side.
    case Filter::Kind::presentIn:
    case Filter::Kind::missingFrom: {
        const std::string& name = operandAt(filter, 0);
        return comparator(name, filter).shared(name, filter.kind == Filter::Kind::presentIn);
    }
    // No path here returns a selection. The pairing is worked out only so that the message can
    // state its size and the peer's name.
    case Filter::Kind::equivalent: {
        const std::string noun = filter.operands.size() > 0 ? filter.operands[0] : "residue";
        const std::string other = filter.operands.size() > 1 ? filter.operands[1] : "";
        // Checked before the comparator is asked, so that naming this structure gets its own
        // explanation.
        if (isSelf(other))
            throw SelectionError::resultInAnotherStructure(
                filter.canonical + ": this IS " + other +
                ", and a structure is not its own equivalent. The filter belongs on the other structure's statement.");
        const Comparator::Equivalent found = comparator(other, filter).equivalent(current, other);
        // Computed, but not returned: one statement resolves against one structure.
        throw SelectionError::resultInAnotherStructure(
            filter.canonical + " — the frozen alignment pairs " + numbers::integer(found.paired) + " " + noun +
            "(s) into " + found.peer + ", and QUIB computed them; but those atoms belong to " + found.peer +
            ", and one statement renders one structure. Name them in a statement of their own: `show residue N of " +
            other + " as sticks`.");
    }
    // Only a model that modelReference can find yields atoms. Otherwise the message lists what the
    // file holds: models 1 and 2 read as "2 model(s) — 1, 2".
    case Filter::Kind::atMember: {
        const std::string member = text::lowercased(operandAt(filter, 0));
        const std::string& number = operandAt(filter, 1);
        if (member == "model") {
            if (auto model = modelReference(number)) return *model;
            std::vector<std::string> models;
            for (std::int32_t m : s.modelNumbers) models.push_back(numbers::integer(m));
            throw SelectionError::resultInAnotherStructure(
                "at model " + number + ": this file has " + numbers::integer(std::int64_t(models.size())) +
                " model(s) — " + (models.empty() ? std::string("none") : text::join(models, ", ")));
        }
        // True while there is no trajectory or ensemble reader.
        if (member == "frame")
            throw SelectionError::resultInAnotherStructure(
                "at frame " + number +
                ": a frame is a trajectory step, and v1 has no trajectory reader. A multi-model FILE works: `at model " +
                number + "`, and an NMR ensemble is read as models");
        throw SelectionError::resultInAnotherStructure("at " + member + " " + number + ": " + member +
                                                       "s come from a prediction ensemble, which v1 does not read. "
                                                       "`at model N` works for any multi-model file");
    }
    case Filter::Kind::flag: return flag(operandAt(filter, 0), current, granular);
    case Filter::Kind::when: {
        const std::string condition = filter.operands.empty() ? filter.canonical : filter.operands.front();
        throw SelectionError::resultInAnotherStructure(
            "when " + condition +
            ": a `when` condition is answered by a trained classifier over a trajectory — its answer is frozen "
            "into the script, as `[frozen, pocket-CNN v1.2]` — and v1 ships no classifier and reads no trajectory. What a "
            "single structure can answer is one of the filters: `buried`, `exposed`, `within N Å of X`, `with SASA "
            "above N`.");
    }
    case Filter::Kind::byProperty: throw SelectionError::unsupportedFilter(filter.canonical);
    // The phrase table is consulted first, then the grammar vocabulary, limited to entities that
    // can own atoms. The entity's atoms are taken from the current selection, so the result can
    // only shrink it.
    case Filter::Kind::without: {
        const std::string& word = operandAt(filter, 0);
        std::optional<Entity> entity;
        if (const auto hit = targetPhrases().find(word); hit != targetPhrases().end())
            entity = hit->second;
        else if (const auto named = GrammarVocabulary::entity(word); named && atomBearingTargets().contains(*named))
            entity = *named;
        if (!entity) throw SelectionError::unresolvedReference(word);
        return current.subtracting(baseSet(*entity));
    }
    case Filter::Kind::ofElement: {
        const std::string& symbol = operandAt(filter, 0);
        const std::uint8_t z = Element::number(symbol);
        Selection::Builder matching(n);
        // Zero marks a symbol that is no element. Without this guard it would match every atom for
        // which elementAt reports 0.
        if (z != 0)
            for (std::int64_t i = 0; i < n; ++i)
                if (elementAt(s, i) == z) matching.set(i);
        Selection out = std::move(matching).build();
        // A valid element that the structure lacks is reported like an unknown name, rather than
        // giving a silent empty selection.
        if (out.isEmpty()) throw SelectionError::unresolvedReference(symbol);
        return out;
    }
    }
    // Each case above returns or throws, so only a kind without a case of its own gets here.
    throw SelectionError::unsupportedFilter(filter.canonical);
}

// Accepts 0 up to and including gridCutoff, since the grid search is not asked to look further
// than that.
float SelectionEngine::distance(const std::string& text, const Filter& filter) const {
    const std::optional<double> value = leadingNumber(text);
    // A negative or non-finite distance would act as its magnitude or match nothing, silently.
    if (!value || !std::isfinite(*value) || *value < 0) throw SelectionError::malformedOperand(filter.canonical, text);
    // The range test is done in double and comes first, because converting a double beyond the
    // float range to float is undefined behaviour.
    if (*value > double(FLT_MAX) || float(*value) > gridCutoff)
        throw SelectionError::malformedOperand(filter.canonical, text + " exceeds the " +
                                                                     numbers::wholeOrShortest(gridCutoff) +
                                                                     " Å neighbour-grid cutoff");
    return float(*value);
}

// MARK: Properties

Selection SelectionEngine::property(const Filter& filter, bool granular) const {
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    const std::string& name = operandAt(filter, 0);
    // The operands are the property name, the direction and the value, in that order. Any
    // direction other than "above" is taken as below.
    const bool above = operandAt(filter, 1) == "above";
    const std::string& valueText = operandAt(filter, 2);
    const std::optional<double> parsed = leadingNumber(valueText);
    // Text that reads as infinity or NaN is refused here, so an infinite threshold below can only
    // come from a finite but huge number: 1e39 becomes INFINITY, which every finite value is
    // below.
    if (!parsed || !std::isfinite(*parsed)) throw SelectionError::malformedOperand(filter.canonical, valueText);
    // Beyond the float range the comparison is still meaningful against infinity.
    const float threshold =
        std::fabs(*parsed) > double(FLT_MAX) ? (*parsed > 0 ? INFINITY : -INFINITY) : float(*parsed);

    const bool accessibility = name == "SASA" || name == "sasa" || name == "accessibility";
    // Declared at this level because values may point into it until the method returns. It is
    // filled only when the engine holds no areas of its own.
    std::optional<SASA> computed;
    const float* values = nullptr;
    std::size_t valueCount = 0;
    if (name == "B-factor" || name == "pLDDT") {
        values = s.atoms.bFactor.data();
        valueCount = s.atoms.bFactor.size();
    } else if (name == "occupancy") {
        values = s.atoms.occupancy.data();
        valueCount = s.atoms.occupancy.size();
    } else if (accessibility) {
        const SASA& areas = sasa_ ? *sasa_ : *(computed = ShrakeRupley::compute(s, 256, 1.4f, false, std::nullopt));
        values = areas.perAtom.data();
        valueCount = areas.perAtom.size();
    } else {
        throw SelectionError::propertyNotLoaded(name);
    }
    // A property array may be shorter than the atom list; atoms past its end have no value and
    // never match.
    const std::int64_t limit = std::min<std::int64_t>(n, std::int64_t(valueCount));
    // Both directions are strict, so a value equal to the threshold fails either way, and so does
    // NaN.
    const auto passes = [&](float v) { return above ? v > threshold : v < threshold; };

    if (!granular) {
        Selection::Builder out(n);
        for (std::int64_t i = 0; i < limit; ++i)
            if (passes(values[i])) out.set(i);
        return std::move(out).build();
    }
    // Areas add up over a residue; the other properties are averaged.
    return residuesWhere([&](const Residue& r, std::size_t) {
        // With B-factors 20, 30 and 40 and "above 35", the residue averages 30 and is left out,
        // though atom mode would keep the 40. As areas, the same numbers sum to 90 and the residue
        // passes.
        const std::int64_t lo = std::max<std::int64_t>(r.atoms.lower, 0), hi = std::min(r.atoms.upper, limit);
        // A residue with no atoms, or none that have values, never matches; this also prevents a
        // division by zero.
        if (hi <= lo) return false;
        float sum = 0;
        for (std::int64_t i = lo; i < hi; ++i) sum += values[i];
        return passes(accessibility ? sum : sum / float(hi - lo));
    });
}

// MARK: Distances and contacts

Selection SelectionEngine::withinDistance(const Selection& target, float of, bool granular) const {
    // The result is the union of a sphere around each target atom. An atom reached from several of
    // them just has its bit set again. The radius is not checked here, so callers must keep it
    // within gridCutoff, as distance does.
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    Selection::Builder near(n);
    forEachSelected(target, n, [&](std::int64_t a) {
        grid().forEachNeighbour(s.atoms.x[std::size_t(a)], s.atoms.y[std::size_t(a)], s.atoms.z[std::size_t(a)], of,
                               [&](std::int32_t b) { near.set(b); });
    });
    Selection out = std::move(near).build();
    return granular ? SelectionOps::expandedToResidues(s, out) : out;
}

// Two atoms touch when their centres are no further apart than the sum of their radii plus the
// tolerance: radii of 1.7 and 1.5 with a tolerance of 0.5 give a reach of 3.7. Hydrogens, element
// 1, are skipped on both sides.
Selection SelectionEngine::contacting(const Selection& target, float tolerance, bool granular,
                                      std::optional<Entity> subject) const {
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    // Waters count as partners only when the statement is about water or the target itself holds
    // one; otherwise solvent around the target would fill the result.
    bool watersTakePart = subject == Entity::water;
    if (!watersTakePart)
        forEachSelected(target, n, [&](std::int64_t a) { watersTakePart = watersTakePart || isWaterAtom(s, a); });

    const float widest = Element::widestRadius();
    Selection::Builder contacts(n);
    forEachSelected(target, n, [&](std::int64_t a) {
        const std::uint8_t za = elementAt(s, a);
        if (za == 1) return;
        const float ra = Element::radius(za);
        const float x = s.atoms.x[std::size_t(a)], y = s.atoms.y[std::size_t(a)], z = s.atoms.z[std::size_t(a)];
        // The partner's radius is unknown until it is found, so the search uses the widest one and
        // the exact test below drops atoms that are too far away.
        grid().forEachNeighbour(x, y, z, std::min(gridCutoff, tolerance + ra + widest), [&](std::int32_t b) {
            const std::uint8_t zb = elementAt(s, b);
            if (zb == 1 || (!watersTakePart && isWaterAtom(s, b))) return;
            const float reach = tolerance + ra + Element::radius(zb);
            if (squaredDistance(s, b, x, y, z) <= reach * reach) contacts.set(b);
        });
    });
    // Target atoms are removed before the expansion, not after. A residue only partly in the
    // target can therefore come back whole when its other atoms are in contact.
    const Selection partners = std::move(contacts).build().subtracting(target);
    return granular ? SelectionOps::expandedToResidues(s, partners) : partners;
}

// Finds the atoms of this copy that symmetry copies touch, split by whether the copy also occurs
// in the biological assembly. An atom touched by both kinds of copy is in both sets.
SelectionEngine::NeighbourContacts SelectionEngine::neighbourContacts() const {
    const Structure& s = *structure_;
    const std::int64_t n = s.atomCount();
    std::vector<AssemblyInstance> mates = SymmetryExpander::mates(s, 5, 1);
    // The identity copy is the structure itself; left in, it would make each atom touch itself.
    std::erase_if(mates, [](const AssemblyInstance& mate) { return mate.transform.isIdentity(); });

    std::vector<Transform> assembly;
    try {
        for (const AssemblyInstance& copy : AssemblyExpander::instances(s, std::nullopt))
            assembly.push_back(copy.transform);
    } catch (const AssemblyError&) {
        // No expandable assembly: every mate is a crystal mate.
    }

    Selection::Builder crystal(n), biological(n);
    std::vector<std::string> crystalMates, biologicalMates;
    const float widest = Element::widestRadius();
    // Waters and hydrogens take no part on either side.
    std::vector<char> partakes(std::size_t(std::max<std::int64_t>(n, 0)));
    // Worked out once, since the loops below ask again for each mate and each neighbour found.
    for (std::int64_t i = 0; i < n; ++i) partakes[std::size_t(i)] = elementAt(s, i) != 1 && !isWaterAtom(s, i);

    for (const AssemblyInstance& mate : mates) {
        // The two expanders produce their transforms separately, so they are matched within a
        // tolerance rather than by exact equality.
        const bool isBiological = std::any_of(assembly.begin(), assembly.end(),
                                              [&](const Transform& t) { return sameTransform(mate.transform, t); });
        Selection::Builder& touching = isBiological ? biological : crystal;
        bool touched = false;
        for (std::int64_t j = 0; j < n; ++j) {
            if (!partakes[std::size_t(j)]) continue;
            // The mate's atom is moved into this copy's frame and looked up in this copy's grid,
            // so one grid serves all mates. The atom marked is k, which belongs to this copy, not
            // j.
            const auto p =
                mate.transform.apply(s.atoms.x[std::size_t(j)], s.atoms.y[std::size_t(j)], s.atoms.z[std::size_t(j)]);
            const float rj = Element::radius(elementAt(s, j));
            grid().forEachNeighbour(p[0], p[1], p[2], std::min(gridCutoff, rj + widest + 0.5f), [&](std::int32_t k) {
                if (k < 0 || k >= n || !partakes[std::size_t(k)]) return;
                const float reach = rj + Element::radius(elementAt(s, k)) + 0.5f;
                if (squaredDistance(s, k, p[0], p[1], p[2]) > reach * reach) return;
                touching.set(k);
                touched = true;
            });
        }
        // A mate is named once however many contacts it makes, and not at all if it makes none.
        if (touched) (isBiological ? biologicalMates : crystalMates).push_back(mate.provenance);
    }
    // The sets go crystal first but the mate names biological first; swapping either pair would
    // still compile and mislabel the contacts.
    return {std::move(crystal).build(), std::move(biological).build(), std::move(biologicalMates),
            std::move(crystalMates)};
}

// MARK: Frozen records

std::optional<std::string> SelectionEngine::frozenPocket(const Statement& statement) const {
    // Gives the pocket as residue ranges, or nothing when the wording does not mention one.
    if (!statement.object) return std::nullopt;
    const std::string subject = text::lowercased(statement.object->text());
    if (subject.find("pocket") == std::string::npos && subject.find("active site") == std::string::npos &&
        subject.find("binding site") == std::string::npos)
        return std::nullopt;
    // Counts distinct component ids, not copies. With none or several there is no single ligand to
    // define the pocket, so nothing is recorded.
    if (ligandCompIDs().size() != 1) return std::nullopt;
    try {
        // A pocket that cannot be resolved means no record, not a failed statement.
        return residueRanges(baseSet(Entity::pocket), *structure_);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Records a cofactor only when the wording asks for one and exactly one is present, since two
// would leave the choice open.
std::optional<std::string> SelectionEngine::frozenCofactor(const Statement& statement) const {
    if (!statement.object) return std::nullopt;
    const std::string subject = text::lowercased(statement.object->text());
    if (subject.find("cofactor") == std::string::npos && subject.find("co-factor") == std::string::npos)
        return std::nullopt;
    const auto present = cofactorsPresent();
    if (present.size() != 1) return std::nullopt;
    return present.front().first + " (" + present.front().second + ", PDBe cofactor list)";
}

// Unlike frozenPocket, this takes any number of ligands. The set keeps them sorted, so HEM and ATP
// read "ATP, HEM" whatever the file order, but the text still changes with the day.
std::string SelectionEngine::pocketStamp(const SelectionEngine& engine) {
    const std::set<std::string> ids = engine.ligandCompIDs(); // ascending
    return "frozen " + dates::today() + ", protein within " + numbers::wholeOrShortest(pocketShell()) + " Å of " +
           text::join({ids.begin(), ids.end()}, ", ");
}

} // namespace quib
