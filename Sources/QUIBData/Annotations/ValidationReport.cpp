/*
 * Reads a validation report in XML into a flat list of residues with their measurements, and
 * answers simple questions about that list. read parses the buffer, requires a single root
 * element, then walks the tree and passes each "ModelledSubgroup" to residueOf, which returns
 * nothing for elements it cannot use. Unparsable input and a report with no usable residue are
 * thrown as two different failures, so a returned report always holds at least one residue. The
 * queries scan the residues in document order.
 */
#include "QUIBData/Annotations/ValidationReport.hpp"

#include <cstring>

#include <pugixml.hpp>

#include "QUIBCore/Numbers.hpp"

namespace quib {

using Failure = ValidationReport::Failure;

Failure Failure::notXML() { return Failure(Kind::notXML, "this file is not a validation report"); }

Failure Failure::noResidues() {
    return Failure(Kind::noResidues, "this report describes no modelled residue, which is what a report for an "
                                     "entry with no density looks like");
}

namespace {

// A missing attribute and one that is not a number both give none, so an unreadable value is never
// mistaken for a measured zero.
std::optional<float> measurement(const pugi::xml_attribute& attribute) {
    if (!attribute) return std::nullopt;
    const auto value = numbers::parseDouble(attribute.value());
    if (!value) return std::nullopt;
    return float(*value);
}

// Unlike a measurement, an attribute that is present but empty is kept, as an empty string.
std::optional<std::string> optionalText(const pugi::xml_attribute& attribute) {
    if (!attribute) return std::nullopt;
    return std::string(attribute.value());
}

std::string trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// One "ModelledSubgroup" as a residue; none for another model's, or one
// without a chain or a whole residue number.
std::optional<ValidationReport::Residue> residueOf(const pugi::xml_node& element) {
    if (!element.first_attribute()) return std::nullopt;
    // An element without a model attribute is accepted; one that has it must read exactly "1".
    if (const pugi::xml_attribute model = element.attribute("model"); model && std::strcmp(model.value(), "1") != 0)
        return std::nullopt;
    const pugi::xml_attribute chain = element.attribute("chain");
    if (!chain) return std::nullopt;
    const pugi::xml_attribute resnum = element.attribute("resnum");
    if (!resnum) return std::nullopt;
    const auto number = numbers::parseInt64(resnum.value());
    if (!number) return std::nullopt;

    ValidationReport::Residue residue;
    residue.chain = chain.value();
    residue.number = *number;
    residue.name = element.attribute("resname").value();
    // A blank code such as " " becomes empty, the same as a missing attribute, for which pugixml
    // returns an empty string.
    residue.insertionCode = trimmedBlanks(element.attribute("icode").value());
    residue.rsrz = measurement(element.attribute("rsrz"));
    residue.rscc = measurement(element.attribute("rscc"));
    residue.rsr = measurement(element.attribute("rsr"));
    residue.averageB = measurement(element.attribute("owab"));
    residue.ramachandran = optionalText(element.attribute("rama"));
    residue.rotamer = optionalText(element.attribute("rota"));
    return residue;
}

// pugixml takes a document of several top-level elements; XML allows one.
bool oneRoot(const pugi::xml_document& document) {
    int elements = 0;
    // Comments and other non-element nodes beside the root are not counted.
    for (const pugi::xml_node& child : document.children())
        if (child.type() == pugi::node_element) ++elements;
    return elements == 1;
}

} // namespace

ValidationReport ValidationReport::read(std::string_view data) {
    pugi::xml_document document;
    // Character references and the five predefined escapes only: a DOCTYPE is
    // skipped unread, so no entity it declares, internal or external, is expanded.
    const unsigned options = pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;
    if (!document.load_buffer(data.data(), data.size(), options, pugi::encoding_auto) || !oneRoot(document))
        throw Failure::notXML();

    ValidationReport report;
    // Every element in document order, without recursion: a deep document
    // costs no stack.
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            const char* name = node.name();
            if (std::strcmp(name, "ModelledSubgroup") == 0) {
                if (auto residue = residueOf(node)) report.residues.push_back(std::move(*residue));
            } else if (std::strcmp(name, "Entry") == 0 && !report.entryID) {
                // The first "Entry" that has the attribute sets the ID; one without it leaves the
                // search open for a later element.
                if (const pugi::xml_attribute id = node.attribute("pdbid")) report.entryID = id.value();
            }
        }
        // Children come first. A node without any climbs until an ancestor has a next sibling;
        // climbing past the document gives a null node, which ends the loop.
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    // Well-formed XML of some other kind also ends here, as does a report whose subgroups were all
    // turned down by residueOf.
    if (report.residues.empty()) throw Failure::noResidues();
    return report;
}

// Residues without an RSRZ value are left out rather than filled in, so neighbours in the trace
// need not be neighbours in the chain.
std::vector<ValidationReport::Residue> ValidationReport::rsrzTrace() const {
    std::vector<Residue> trace;
    for (const Residue& residue : residues)
        if (residue.rsrz) trace.push_back(residue);
    return trace;
}

std::int64_t ValidationReport::outlierCount() const {
    std::int64_t count = 0;
    // The comparison is strict: a value equal to rsrzOutlier is not an outlier, nor is a residue
    // without a value.
    for (const Residue& residue : residues)
        if (residue.rsrz && *residue.rsrz > rsrzOutlier) ++count;
    return count;
}

std::optional<ValidationReport::Residue> ValidationReport::residue(std::string_view chain, std::int64_t number) const {
    // The insertion code is not compared, so where 52 and 52A both occur, asking for 52 returns
    // whichever comes first in the report.
    for (const Residue& residue : residues)
        if (residue.chain == chain && residue.number == number) return residue;
    return std::nullopt;
}

} // namespace quib
