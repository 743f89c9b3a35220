/*
 * Builds the error raised when a selection phrase has no usable answer. Each named factory fixes a
 * Kind and hands one or two strings to the private constructor, which has message() write the full
 * sentence for the Error base before the strings are stored. A new kind therefore needs an
 * enumerator, a factory and a case in message(). The raw strings stay readable beside the
 * sentence, and equality rests on them and the kind, not on the wording.
 */
#include "QUIBData/Selection/SelectionError.hpp"

#include "QUIBCore/TextEquality.hpp"

namespace quib {

// The base is initialised before the members, so message() reads text and second while they are
// still intact; the moves into text_ and second_ come afterwards.
SelectionError::SelectionError(Kind kind, std::string text, std::string second)
    : Error(message(kind, text, second)), kind_(kind), text_(std::move(text)), second_(std::move(second)) {}

// t is the first payload and b the second. Static, because it runs before the object's own members
// exist. A kind that ignores b gets an empty string from its factory.
std::string SelectionError::message(Kind kind, const std::string& t, const std::string& b) {
    const std::string q = "'";
    switch (kind) {
    case Kind::unsupportedEntity: return q + t + q + " needs data QUIB has not computed yet";
    case Kind::unsupportedFilter: return "the filter " + q + t + q + " needs data QUIB has not computed yet";
    // For these two kinds the caller supplies a finished sentence, shown as it is and without
    // quotes.
    case Kind::resultInAnotherStructure:
    case Kind::couldNotResolveHere: return t;
    case Kind::needsDensityMap:
        return q + t + q +
               " needs a density map, and none is loaded. Load one with `load <file>.ccp4` \u2014 QUIB will not "
               "answer this from the coordinates alone, because the answer would be about the model rather than "
               "the evidence for it.";
    // b lands in mid-sentence after "and" and is followed by a full stop, so it must be a clause
    // without its own: "no cell is given" reads as "... and no cell is given. QUIB will not ...".
    case Kind::needsCrystalSymmetry:
        return q + t + q + " needs the crystal \u2014 a unit cell and a space group \u2014 and " + b +
               ". QUIB will not answer it from the coordinates alone: without the lattice there are no neighbouring "
               "copies to be in contact with, and an empty answer would read as 'no residue touches a neighbour', "
               "which is a claim about a crystal this file does not describe.";
    case Kind::needsResolver:
        return q + t + q +
               " is a vague term and QUIB has no resolver for it yet. It is not that this "
               "structure lacks one \u2014 it is that nothing here can find it. Such a term must "
               "resolve ONCE and freeze its answer into the script, so a guess would be frozen into a published "
               "figure.";
    case Kind::unresolvedReference: return "nothing in this structure is called " + q + t + q;
    case Kind::propertyNotLoaded: return "this structure carries no " + t + " values";
    case Kind::malformedOperand: return "filter " + q + t + q + " got an operand it cannot read: " + q + b + q;
    case Kind::notAnAtomSelection: return q + t + q + " is not an atom selection: " + b;
    // b is used twice, as what names the term and as the kind of annotation, so it has to be a
    // short noun that fits both places.
    case Kind::needsAnnotationSource:
        return q + t + q + " is named by " + b + ", and no " + b +
               " annotation is loaded for this structure. That is not the same as this structure not having one: "
               "QUIB has not asked. Open it in the app, where the annotation fetch runs on load, or name the "
               "residues directly in author numbering.";
    // Here b follows a full stop and closes the message, so it must be a whole sentence with its
    // own punctuation.
    case Kind::cannotBePlaced: return "QUIB will not place " + q + t + q + " in this structure. " + b;
    }
    // Reached only if kind holds a value outside the cases above. With no default label, a
    // compiler can warn when a new enumerator has no case.
    return t;
}

SelectionError SelectionError::unsupportedEntity(std::string e) { return {Kind::unsupportedEntity, std::move(e), {}}; }
SelectionError SelectionError::unsupportedFilter(std::string f) { return {Kind::unsupportedFilter, std::move(f), {}}; }
SelectionError SelectionError::resultInAnotherStructure(std::string s) {
    return {Kind::resultInAnotherStructure, std::move(s), {}};
}
SelectionError SelectionError::needsDensityMap(std::string t) { return {Kind::needsDensityMap, std::move(t), {}}; }
SelectionError SelectionError::needsCrystalSymmetry(std::string t, std::string because) {
    return {Kind::needsCrystalSymmetry, std::move(t), std::move(because)};
}
SelectionError SelectionError::needsResolver(std::string t) { return {Kind::needsResolver, std::move(t), {}}; }
SelectionError SelectionError::couldNotResolveHere(std::string s) {
    return {Kind::couldNotResolveHere, std::move(s), {}};
}
SelectionError SelectionError::unresolvedReference(std::string n) {
    return {Kind::unresolvedReference, std::move(n), {}};
}
SelectionError SelectionError::propertyNotLoaded(std::string p) { return {Kind::propertyNotLoaded, std::move(p), {}}; }
SelectionError SelectionError::malformedOperand(std::string filter, std::string operand) {
    return {Kind::malformedOperand, std::move(filter), std::move(operand)};
}
SelectionError SelectionError::notAnAtomSelection(std::string phrase, std::string because) {
    return {Kind::notAnAtomSelection, std::move(phrase), std::move(because)};
}
SelectionError SelectionError::needsAnnotationSource(std::string name, std::string source) {
    return {Kind::needsAnnotationSource, std::move(name), std::move(source)};
}
SelectionError SelectionError::cannotBePlaced(std::string name, std::string because) {
    return {Kind::cannotBePlaced, std::move(name), std::move(because)};
}

// The kind has to match too: resultInAnotherStructure and couldNotResolveHere built from the same
// text show the same sentence yet are unequal.
bool operator==(const SelectionError& a, const SelectionError& b) {
    return a.kind_ == b.kind_ && sameText(a.text_, b.text_) && sameText(a.second_, b.second_);
}

} // namespace quib
