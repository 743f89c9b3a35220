/*
 * Turns an assembly's operator expression into the placed copies of a structure. The parser splits
 * the expression into groups of operator identifiers and multiplies them out into chains; the
 * expansion then looks up each identifier in the structure's operations and composes one transform
 * per chain, for each generator in turn. The last two functions reuse that path to decide whether
 * the default assembly differs from the deposited coordinates and to word a note about it.
 * Failures travel as AssemblyError, which those two catch so that an unreadable assembly still
 * gets an answer.
 */
#include "QUIBData/Analysis/Assemblies.hpp"

#include <algorithm>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"

namespace quib {

namespace {

// An expression naming more operator chains than this is refused rather than
// expanded: "1-99999999999" or a product of long ranges would otherwise try to
// hold billions of identifiers. The largest deposited assemblies use a few
// thousand.
constexpr std::uint64_t mostOperatorChains = 1u << 20;

// The identifiers of one group: comma-separated pieces, each a literal or an
// ascending range "m-n".
std::vector<std::string> expandedGroup(std::string_view buffer, std::string_view expression) {
    std::vector<std::string> out;
    for (std::string_view raw : text::splitWords(buffer, ",")) {
        const std::string_view piece = text::trimmedSpacesAndTabs(raw);
        if (piece.empty()) continue;
        // The search starts at the second character, so a leading minus sign belongs to the first
        // number and is not taken for the range dash.
        const auto dash = piece.find('-', 1);
        const auto low = dash == std::string_view::npos ? std::nullopt : numbers::parseInt64(piece.substr(0, dash));
        const auto high = low ? numbers::parseInt64(piece.substr(dash + 1)) : std::nullopt;
        // Whatever is not an ascending pair of integers stays one literal identifier: "P", "1-A"
        // and "5-3" each come out unchanged.
        if (!high || *high < *low) {
            out.emplace_back(piece);
            continue;
        }
        // Subtracting as unsigned keeps a range across nearly all of int64 from overflowing. The
        // span is one less than the number of identifiers: "1-3" has span 2.
        const std::uint64_t span = std::uint64_t(*high) - std::uint64_t(*low);
        // The first test also protects the second, since adding a huge span to the size could wrap
        // around to a small number.
        if (span >= mostOperatorChains || out.size() + span >= mostOperatorChains)
            throw AssemblyError::malformedExpression(std::string(expression));
        // Leaving on equality after the push means k is never incremented past the upper bound,
        // which would overflow if that bound were the largest int64.
        for (std::int64_t k = *low;; ++k) {
            out.push_back(numbers::integer(k));
            if (k == *high) break;
        }
    }
    // Refusing a group with no identifiers, such as "," alone, means every group returned has at
    // least one.
    if (out.empty()) throw AssemblyError::malformedExpression(std::string(expression));
    return out;
}

// The reference points into the structure's own map, so it must not outlive the structure.
const SymmetryOperation& operationNamed(const Structure& s, const std::string& id) {
    const auto it = s.operations.find(id);
    if (it == s.operations.end()) throw AssemblyError::unknownOperator(id);
    return it->second;
}

} // namespace

AssemblyError AssemblyError::unknownAssembly(std::string id) {
    // The message is composed before `id` is moved into the error, which would leave nothing to
    // quote.
    std::string message = "this structure declares no assembly '" + id + "'";
    return {Kind::unknownAssembly, std::move(id), std::move(message)};
}

AssemblyError AssemblyError::unknownOperator(std::string id) {
    std::string message = "the assembly references operator '" + id + "', which the file does not define";
    return {Kind::unknownOperator, std::move(id), std::move(message)};
}

AssemblyError AssemblyError::malformedExpression(std::string expression) {
    std::string message = "could not read the operator expression '" + expression + "'";
    return {Kind::malformedExpression, std::move(expression), std::move(message)};
}

std::vector<std::vector<std::string>> AssemblyExpander::parse(std::string_view expression) {
    const std::string_view t = text::trimmedSpacesAndTabs(expression);
    if (t.empty()) throw AssemblyError::malformedExpression(std::string(expression));

    std::vector<std::vector<std::string>> groups;
    if (t.find('(') == std::string_view::npos) {
        groups.push_back(expandedGroup(t, expression));
    } else {
        // Text outside the brackets is ignored, so "1(2)" reads as "(2)".
        std::int64_t depth = 0;
        std::string buffer;
        for (const char c : t) {
            // Only an outermost bracket starts a group, and clearing there drops the previous
            // group's text, which the buffer still holds.
            if (c == '(') {
                if (depth == 0)
                    buffer.clear();
                else
                    buffer += c;
                ++depth;
            } else if (c == ')') {
                --depth;
                if (depth == 0)
                    groups.push_back(expandedGroup(buffer, expression));
                else if (depth > 0)
                    buffer += c;
                // A ")" with nothing open cannot be balanced by what follows.
                else
                    throw AssemblyError::malformedExpression(std::string(expression));
            } else if (depth > 0) {
                buffer += c;
            }
        }
        if (depth != 0 || groups.empty()) throw AssemblyError::malformedExpression(std::string(expression));
    }

    std::uint64_t count = 1;
    for (const auto& group : groups) {
        // Checking after every factor keeps the running count within the limit before the next
        // multiplication, and refuses the product before any of it is built.
        count *= group.size();
        if (count > mostOperatorChains) throw AssemblyError::malformedExpression(std::string(expression));
    }
    // The product in text order, the first group varying slowest.
    std::vector<std::vector<std::string>> chains{{}};
    // Starts from one empty chain, since starting from none would leave nothing to extend.
    // "(1,2)(3,4)" grows from [[]] to [[1], [2]] and then to four chains of two.
    for (const auto& group : groups) {
        std::vector<std::vector<std::string>> next;
        next.reserve(chains.size() * group.size());
        for (const auto& prefix : chains)
            for (const std::string& id : group) {
                next.push_back(prefix);
                next.back().push_back(id);
            }
        chains = std::move(next);
    }
    return chains;
}

AssemblyInstance AssemblyExpander::identity() { return {Transform::identity, {}, "identity"}; }

Transform AssemblyExpander::transform(const SymmetryOperation& operation) {
    // The matrix is read in rows of four: three rotation terms, then that row's translation, hence
    // elements 3, 7 and 11.
    const auto& m = operation.matrix;
    return Transform({m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}, {m[3], m[7], m[11]});
}

std::vector<AssemblyInstance> AssemblyExpander::instances(const Structure& structure,
                                                          const std::optional<std::string>& assembly) {
    std::optional<Assembly> chosen;
    if (assembly) {
        const auto it = std::find_if(structure.assemblies.begin(), structure.assemblies.end(),
                                     [&](const Assembly& a) { return a.id == *assembly; });
        if (it == structure.assemblies.end()) throw AssemblyError::unknownAssembly(*assembly);
        chosen = *it;
    } else {
        chosen = structure.defaultAssembly();
    }
    if (!chosen) return {identity()};

    std::vector<AssemblyInstance> out;
    for (const AssemblyGen& gen : chosen->gens) {
        for (const std::vector<std::string>& chain : parse(gen.operExpression)) {
            // [o1, o2, ..., on] moves a point by on first and by o1 last.
            Transform placed = transform(operationNamed(structure, chain.front()));
            for (std::size_t k = 1; k < chain.size(); ++k)
                placed = placed.concatenated(transform(operationNamed(structure, chain[k])));
            out.push_back({placed, gen.asymIDs, "assembly " + chosen->id + " op " + text::join(chain, "×")});
        }
    }
    // Reached only when the assembly has no generators, as every expression that parses yields at
    // least one chain.
    if (out.empty()) return {identity()};
    return out;
}

bool AssemblyExpander::assemblyDiffersFromDeposited(const Structure& structure) {
    const std::optional<Assembly> assembly = structure.defaultAssembly();
    if (!assembly) return false;
    if (assembly->gens.size() != 1) return true;
    const std::string& expression = assembly->gens.front().operExpression;
    try {
        // More than one chain means several copies, which differ from the deposited coordinates
        // whatever their operators are.
        if (parse(expression).size() > 1) return true;
    } catch (const AssemblyError&) {
        // An unreadable expression may still name one operator outright.
    }
    // Strips the outer brackets and spaces, so "(1)" is looked up as "1". An identifier with no
    // operation gives false here instead of throwing.
    std::string_view id = expression;
    while (!id.empty() && (id.front() == '(' || id.front() == ')' || id.front() == ' ')) id.remove_prefix(1);
    while (!id.empty() && (id.back() == '(' || id.back() == ')' || id.back() == ' ')) id.remove_suffix(1);
    const auto it = structure.operations.find(std::string(id));
    return it != structure.operations.end() && !transform(it->second).isIdentity();
}

std::optional<std::string> AssemblyExpander::assemblyNote(const Structure& structure) {
    const std::optional<Assembly> assembly = structure.defaultAssembly();
    if (!assembly) return std::nullopt;
    std::int64_t count = 1;
    try {
        // Counts one copy per generator and operator chain: two generators that each apply
        // operators 1 and 2 give 4.
        count = std::int64_t(instances(structure).size());
    } catch (const AssemblyError&) {
        // An assembly that cannot be expanded counts as one copy.
    }
    // A single copy still earns a note when its operator moves it away from the deposited
    // position.
    if (count <= 1 && !assemblyDiffersFromDeposited(structure)) return std::nullopt;
    const std::string size = assembly->oligomericCount ? numbers::integer(*assembly->oligomericCount) + "-mer"
                                                       : numbers::integer(count) + " copies";
    return "showing biological assembly " + assembly->id + " — " + size +
           ", generated from the deposited coordinates by " + numbers::integer(count) + " operation" +
           (count == 1 ? "" : "s");
}

} // namespace quib
