/*
 * Builds the refusals raised when a line cannot be read as a statement. A refusal holds a kind, up
 * to three texts and a number, and hands its finished English sentence to the Error base. The
 * named factories fill the slots their kind needs and leave the others empty or zero; the private
 * constructor then has message() word them. What a slot means depends on the kind, so a factory
 * and its case in message() have to change together.
 */
#include "QUIBGrammar/GrammarError.hpp"

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/TextEquality.hpp"

namespace quib {

// The base is initialised before the members, so message() reads a, b and c while they are still
// whole; the moves into text_, second_ and third_ come afterwards.
GrammarError::GrammarError(Kind kind, std::string a, std::string b, std::string c, std::int64_t limit)
    : Error(message(kind, a, b, c, limit)), kind_(kind), text_(std::move(a)), second_(std::move(b)),
      third_(std::move(c)), limit_(limit) {}

std::string GrammarError::message(Kind kind, const std::string& a, const std::string& b, const std::string& c,
                                  std::int64_t limit) {
    const std::string dq = "\"";
    switch (kind) {
    case Kind::unknownWord: return "I don't know the word " + dq + a + dq + ".";
    case Kind::unknownVerb: return dq + a + dq + " is not one of the 26 verbs.";
    case Kind::nestedBoolean:
        return "Nested boolean logic is not part of the grammar: " + dq + a + dq +
               ".\nFilters intersect by juxtaposition; build complex logic as named steps.";
    case Kind::danglingReference: return dq + a + dq + " has nothing to refer to yet. Select something first.";
    // Both kinds share one wording, so a caller can tell them apart by kind() but not by the
    // sentence.
    case Kind::expected:
    case Kind::nothingMayFollow: return "Expected " + a + ", found " + dq + b + dq + ".";
    case Kind::unexpectedEnd: return "Statement ended while expecting " + a + ".";
    case Kind::malformedBinding: return "Malformed frozen binding: " + dq + a + dq + ".";
    case Kind::relativeCameraMove:
        return "QUIB's camera sentences are absolute, so " + dq + a + dq + " has no size. Say " + dq + b + dq +
               " \u2014 a script has to be able to reproduce the figure, and a relative step only means something "
               "if you know where the camera was.";
    // Here a is the phrase as typed, and b and c are complete statements, each set on an indented
    // line of its own so that it can be copied.
    case Kind::meansTwoStatements:
        return dq + a + dq + " is two statements, and a line is one. Write:\n  " + b + "\n  " + c;
    case Kind::measurementNeedsTwo:
        return dq + a + dq +
               " names a measurement without the two things it is between, and QUIB will not choose "
               "them. Say " +
               dq + "measure " + b + " between <this> and <that>" + dq + " \u2014 for example `measure " + b +
               " between the ligand and the protein`. The dashed lines are drawn and the criteria that produced "
               "them travel with the figure.";
    case Kind::tooManyConjuncts:
        return "More than " + numbers::integer(limit) + " things joined by " + dq + "and" + dq +
               " in one statement. Residues of the same chain go in one phrase \u2014 `select residues 45 and 46 "
               "and 47 of chain A` \u2014 which has no such limit; or name the set once with `call \u2026 ` and "
               "use the name.";
    // For this kind a is a byte count already turned into text by lineTooLong(), while the limit
    // is still a number and is formatted here.
    case Kind::lineTooLong:
        return "This line is " + a + " bytes long, and a statement is at most " + numbers::integer(limit) +
               " bytes, so it was not read. Write one statement a line.";
    }
    // Each enumerator returns inside the switch, which has no default label; this line only serves
    // a value outside the enumeration.
    return a;
}

GrammarError GrammarError::unknownWord(std::string w) { return {Kind::unknownWord, std::move(w), {}, {}, 0}; }
GrammarError GrammarError::unknownVerb(std::string w) { return {Kind::unknownVerb, std::move(w), {}, {}, 0}; }
GrammarError GrammarError::nestedBoolean(std::string t) { return {Kind::nestedBoolean, std::move(t), {}, {}, 0}; }
GrammarError GrammarError::danglingReference(std::string w) {
    return {Kind::danglingReference, std::move(w), {}, {}, 0};
}
GrammarError GrammarError::expected(std::string what, std::string got) {
    return {Kind::expected, std::move(what), std::move(got), {}, 0};
}
GrammarError GrammarError::unexpectedEnd(std::string what) { return {Kind::unexpectedEnd, std::move(what), {}, {}, 0}; }
GrammarError GrammarError::malformedBinding(std::string line) {
    return {Kind::malformedBinding, std::move(line), {}, {}, 0};
}
GrammarError GrammarError::relativeCameraMove(std::string phrase, std::string instead) {
    return {Kind::relativeCameraMove, std::move(phrase), std::move(instead), {}, 0};
}
GrammarError GrammarError::meansTwoStatements(std::string phrase, std::string first, std::string second) {
    return {Kind::meansTwoStatements, std::move(phrase), std::move(first), std::move(second), 0};
}
GrammarError GrammarError::measurementNeedsTwo(std::string phrase, std::string kind) {
    return {Kind::measurementNeedsTwo, std::move(phrase), std::move(kind), {}, 0};
}
GrammarError GrammarError::tooManyConjuncts(std::int64_t limit) { return {Kind::tooManyConjuncts, {}, {}, {}, limit}; }
GrammarError GrammarError::nothingMayFollow(std::string what, std::string got) {
    return {Kind::nothingMayFollow, std::move(what), std::move(got), {}, 0};
}

// The two numbers travel differently: the length goes into text() as formatted digits, the limit
// stays numeric in limit().
GrammarError GrammarError::lineTooLong(std::int64_t bytes, std::int64_t limit) {
    return {Kind::lineTooLong, numbers::integer(bytes), {}, {}, limit};
}

// Compares the kind and the slots, not the sentence, which is derived from them.
bool operator==(const GrammarError& a, const GrammarError& b) {
    return a.kind_ == b.kind_ && sameText(a.text_, b.text_) && sameText(a.second_, b.second_) &&
           sameText(a.third_, b.third_) && a.limit_ == b.limit_;
}

} // namespace quib
