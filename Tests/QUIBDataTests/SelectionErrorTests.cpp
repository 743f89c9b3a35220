/*
 * Pins down what a selection failure says and how two failures compare. The first test builds
 * errors through their static factories, sets kind, payload and sentence side by side in a table,
 * and checks each row through kind(), description() and what(). The second test covers equality,
 * which the filter tests rely on when they compare a caught error with an expected one. A change
 * to the wording of a sentence has to be made in this table too.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "QUIBData/Selection/SelectionError.hpp"

using namespace quib;

namespace {

// Built from the pieces the sentences are made of, so a lost or doubled blank shows.
const std::string q = "'";
const std::string bq = "`";
// The dash is kept in one place because it lies outside ASCII. The comparisons are byte for byte,
// so this literal and the library's sentences have to end up in the same encoding.
const std::string emDash = "\u2014";

// Checked at compile time, so the test program stops building if SelectionError no longer derives
// from Error.
static_assert(std::is_base_of_v<Error, SelectionError>);

} // namespace

TEST(SelectionError, EverySentenceWordForWord) {
    struct Case {
        SelectionError error;
        SelectionError::Kind kind;
        std::string expected;
    };
    // Rows show what a caller must pass. An empty name is not refused but leaves two quotes side
    // by side. resultInAnotherStructure and couldNotResolveHere repeat their text untouched, so
    // the caller supplies the full stop. The reason given to needsCrystalSymmetry lands in
    // mid-sentence and must come without one, while the reason for cannotBePlaced is a full
    // sentence of its own. The source given to needsAnnotationSource appears twice.
    const std::vector<Case> cases = {
        {SelectionError::unsupportedEntity("the membrane"), SelectionError::Kind::unsupportedEntity,
         q + "the membrane" + q + " needs data QUIB has not computed yet"},
        {SelectionError::unsupportedEntity(""), SelectionError::Kind::unsupportedEntity,
         q + q + " needs data QUIB has not computed yet"},
        {SelectionError::unsupportedFilter("conserved"), SelectionError::Kind::unsupportedFilter,
         "the filter " + q + "conserved" + q + " needs data QUIB has not computed yet"},
        {SelectionError::resultInAnotherStructure("Those atoms are in 2abc, not here."),
         SelectionError::Kind::resultInAnotherStructure, "Those atoms are in 2abc, not here."},
        {SelectionError::needsDensityMap("well supported by density"), SelectionError::Kind::needsDensityMap,
         q + "well supported by density" + q + " needs a density map, and none is loaded. Load one with " + bq +
             "load <file>.ccp4" + bq + " " + emDash +
             " QUIB will not answer this from the coordinates alone, because the answer would be about the model "
             "rather than the evidence for it."},
        {SelectionError::needsCrystalSymmetry("crystal contacts", "this file states no unit cell"),
         SelectionError::Kind::needsCrystalSymmetry,
         q + "crystal contacts" + q + " needs the crystal " + emDash + " a unit cell and a space group " + emDash +
             " and this file states no unit cell. QUIB will not answer it from the coordinates alone: without the "
             "lattice there are no neighbouring copies to be in contact with, and an empty answer would read as " +
             q + "no residue touches a neighbour" + q +
             ", which is a claim about a crystal this file does not describe."},
        {SelectionError::needsResolver("the active site"), SelectionError::Kind::needsResolver,
         q + "the active site" + q +
             " is a vague term and QUIB has no resolver for it yet. It is not that this structure lacks one " + emDash +
             " it is that nothing here can find it. Such a term must resolve ONCE and freeze its answer into the script, so a guess would be "
             "frozen into a published figure."},
        {SelectionError::couldNotResolveHere("No chain here is called Z."), SelectionError::Kind::couldNotResolveHere,
         "No chain here is called Z."},
        {SelectionError::unresolvedReference("site A"), SelectionError::Kind::unresolvedReference,
         "nothing in this structure is called " + q + "site A" + q},
        {SelectionError::propertyNotLoaded("pLDDT"), SelectionError::Kind::propertyNotLoaded,
         "this structure carries no pLDDT values"},
        {SelectionError::malformedOperand("within", "four"), SelectionError::Kind::malformedOperand,
         "filter " + q + "within" + q + " got an operand it cannot read: " + q + "four" + q},
        {SelectionError::notAnAtomSelection("the view", "it names the camera"),
         SelectionError::Kind::notAnAtomSelection,
         q + "the view" + q + " is not an atom selection: it names the camera"},
        {SelectionError::needsAnnotationSource("the DFG motif", "KLIFS"), SelectionError::Kind::needsAnnotationSource,
         q + "the DFG motif" + q +
             " is named by KLIFS, and no KLIFS annotation is loaded for this structure. That is not the same as "
             "this structure not having one: QUIB has not asked. Open it in the app, where the annotation fetch "
             "runs on load, or name the residues directly in author numbering."},
        {SelectionError::cannotBePlaced("the hinge", "Its family is not known here."),
         SelectionError::Kind::cannotBePlaced,
         "QUIB will not place " + q + "the hinge" + q + " in this structure. Its family is not known here."},
    };
    for (const auto& c : cases) {
        // The rows share one set of checks, so the trace puts the expected sentence into a failure
        // message to tell which row broke.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.description(), c.expected);
        // what() yields a C string, so EXPECT_STREQ is needed to compare the characters and not
        // the pointers. It also holds what() to the same text as description().
        EXPECT_STREQ(c.error.what(), c.expected.c_str());
    }
}

TEST(SelectionError, EqualityComparesCaseAndEveryPayload) {
    // The two sides are built separately, so equality has to come from the contents and not from
    // identity.
    EXPECT_EQ(SelectionError::needsAnnotationSource("hinge", "KLIFS"),
              SelectionError::needsAnnotationSource("hinge", "KLIFS"));
    // Only the second payload differs here, which catches a comparison that stops after the first.
    // Writing it as a negated == exercises that operator directly.
    EXPECT_FALSE(SelectionError::needsAnnotationSource("hinge", "KLIFS") ==
                 SelectionError::needsAnnotationSource("hinge", "GPCRdb"));
    // Same payload, different case: the two whole-sentence cases read alike but are not equal.
    EXPECT_FALSE(SelectionError::couldNotResolveHere("x") == SelectionError::resultInAnotherStructure("x"));
    // Payloads keep their order.
    EXPECT_FALSE(SelectionError::malformedOperand("a", "b") == SelectionError::malformedOperand("b", "a"));
}
