/*
 * Reads reply bodies from Pfam, KLIFS and GPCRdb into plain records, and lays Pfam domains onto a
 * structure's residues. Each reader checks the top level first and throws when it is wrong, then
 * walks the elements, skipping one that lacks a required value. No state is kept between calls.
 * The domains from the Pfam reader are the input of the residue assignment, which reaches UniProt
 * positions through the SIFTS mapping, and the GPCRdb residues can be grouped into segments.
 */
#include "QUIBData/Annotations/DomainRecords.hpp"

#include <algorithm>
#include <map>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Annotations/ReplyError.hpp"
#include "QUIBData/Annotations/ReplyJSON.hpp"

namespace quib {

using replyjson::integerAt;
using replyjson::json;
using replyjson::objectAt;
using replyjson::objectListAt;
using replyjson::textAt;

namespace {

// The top level of a KLIFS or GPCRdb reply: a list of objects, nothing else.
// An error report in its place is the service's failure.
json objectList(std::string_view body, const char* source) {
    json top = replyjson::parse(body, source);
    // The good shape is tested first, so an error report is looked for only in a body that is not
    // a list of objects. What is neither a list nor a report ends as a malformed reply.
    if (replyjson::isObjectList(top)) return top;
    if (auto said = replyjson::errorReport(top)) throw ReplyError::errorReport(source, std::move(*said));
    throw DomainError::malformed(source);
}

// KLIFS writes "na" (or nothing) where a value is unknown.
std::optional<std::string> klifsText(const json& object, const char* key) {
    // The comparison with "na" is exact, so "NA" would come through as a real value.
    auto value = textAt(object, key);
    if (!value || value->empty() || *value == "na") return std::nullopt;
    return value;
}

// Every located fragment of a result, over all its proteins and locations.
std::vector<PositionRange> fragmentsOf(const json& result) {
    std::vector<PositionRange> fragments;
    // A missing list at any of the three levels adds nothing and the walk goes on, so one
    // incomplete protein or location does not cost the fragments of the others.
    const json* proteins = objectListAt(result, "proteins");
    if (!proteins) return fragments;
    for (const json& protein : *proteins) {
        const json* locations = objectListAt(protein, "entry_protein_locations");
        if (!locations) continue;
        for (const json& location : *locations) {
            const json* pieces = objectListAt(location, "fragments");
            if (!pieces) continue;
            for (const json& piece : *pieces) {
                const auto start = integerAt(piece, "start");
                const auto end = integerAt(piece, "end");
                // Keeps lower <= upper in every range. A piece from 10 to 10 is one position and
                // stays; one from 12 to 10 is dropped.
                if (start && end && *start <= *end) fragments.push_back({*start, *end});
            }
        }
    }
    return fragments;
}

} // namespace

std::vector<PfamDomain> Pfam::parse(std::string_view body) {
    const json top = replyjson::parse(body, "Pfam");
    if (!top.is_object()) throw DomainError::malformed("Pfam");
    // An InterPro list may leave out "results" when it has none, but a body
    // with none of its members ({} or a throttling notice) is no answer.
    if (!replyjson::holdsAny(top, {"count", "next", "previous", "results"})) {
        if (auto said = replyjson::errorReport(top)) throw ReplyError::errorReport("Pfam", std::move(*said));
        throw ReplyError::noAnswer("Pfam", "it holds none of \"count\", \"next\", \"previous\" and \"results\"");
    }
    std::vector<PfamDomain> domains;
    const json* results = objectListAt(top, "results");
    if (!results) return domains;
    for (const json& result : *results) {
        const json* metadata = objectAt(result, "metadata");
        if (!metadata) continue;
        auto accession = textAt(*metadata, "accession");
        if (!accession) continue;
        auto fragments = fragmentsOf(result);
        if (fragments.empty()) continue;
        PfamDomain domain;
        // The fallback copies the accession, so this must run before the next line moves the
        // accession away; in the other order a nameless domain would get a moved-from string.
        domain.name = textAt(*metadata, "name").value_or(*accession);
        domain.accession = std::move(*accession);
        domain.type = textAt(*metadata, "type").value_or("domain");
        domain.integrated = textAt(*metadata, "integrated");
        domain.fragments = std::move(fragments);
        domains.push_back(std::move(domain));
    }
    return domains;
}

std::vector<KlifsStructure> Klifs::parseStructures(std::string_view body) {
    std::vector<KlifsStructure> structures;
    for (const json& element : objectList(body, "KLIFS")) {
        const auto id = integerAt(element, "structure_ID");
        if (!id) continue;
        KlifsStructure record;
        record.structureID = *id;
        // An unknown kinase or chain takes a fixed default, while the three fields below stay
        // empty, so a caller can still tell that they were unknown.
        record.kinase = klifsText(element, "kinase").value_or("kinase");
        record.chain = klifsText(element, "chain").value_or("A");
        record.dfg = klifsText(element, "DFG");
        record.alphaCHelix = klifsText(element, "aC_helix");
        record.ligand = klifsText(element, "ligand");
        structures.push_back(std::move(record));
    }
    return structures;
}

std::vector<KlifsPosition> Klifs::parsePocket(std::string_view body) {
    std::vector<KlifsPosition> pocket;
    for (const json& element : objectList(body, "KLIFS")) {
        auto label = textAt(element, "KLIFS_position");
        if (!label) continue;
        const auto xray = textAt(element, "Xray_position");
        // Only the label is required. Skipping an entry without a number would shift the index of
        // each later pocket position.
        pocket.push_back({std::move(*label), xray ? numbers::parseInt64(*xray) : std::nullopt});
    }
    return pocket;
}

std::string KlifsStructure::summary() const {
    std::string text = kinase;
    // Unknown parts are left out together with their separator: kinase "EGFR" with DFG "in" and no
    // helix state gives "EGFR · DFG-in".
    if (dfg) text += " · DFG-" + *dfg;
    if (alphaCHelix) text += " · αC-" + *alphaCHelix;
    return text;
}

std::vector<GPCRdbResidue> GPCRdb::parse(std::string_view body) {
    std::vector<GPCRdbResidue> residues;
    for (const json& element : objectList(body, "GPCRdb")) {
        const auto number = integerAt(element, "sequence_number");
        auto segment = textAt(element, "protein_segment");
        if (!number || !segment) continue;
        residues.push_back({*number, std::move(*segment), textAt(element, "display_generic_number")});
    }
    return residues;
}

std::optional<std::string> GPCRdb::proteinName(std::string_view uniprotEntryName) {
    constexpr std::size_t longest = 32;
    if (uniprotEntryName.empty() || uniprotEntryName.size() > longest) return std::nullopt;
    std::string name;
    for (const char c : uniprotEntryName) {
        // The ASCII ranges are spelled out, so the result does not depend on the locale. One
        // unusable character refuses the whole name, since dropping it could yield another
        // protein's name. "ADRB2_HUMAN" becomes "adrb2_human".
        const bool usable = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!usable) return std::nullopt;
        name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return name;
}

std::vector<GPCRdb::Segment> GPCRdb::segments(const std::vector<GPCRdbResidue>& residues) {
    std::vector<Segment> result;
    // Maps a segment name to its index in the result. An index stays valid when the vector grows,
    // where a pointer or reference to an element would not.
    std::map<std::string, std::size_t, std::less<>> at;
    for (const auto& residue : residues) {
        // The size is taken before the push, so it is the index the new segment is about to get.
        // For TM1, ICL1, TM1 the map holds TM1 at 0 and ICL1 at 1, and the third residue joins the
        // first segment.
        auto [it, isNew] = at.try_emplace(residue.segment, result.size());
        if (isNew) result.push_back({residue.segment, {}});
        result[it->second].positions.push_back(residue.sequenceNumber);
    }
    return result;
}

std::map<std::int64_t, std::string> DomainAnnotations::assign(const std::vector<PfamDomain>& domains,
                                                              const Structure& structure, const SiftsMapping& mapping) {
    std::map<std::int64_t, std::string> assigned;
    if (domains.empty()) return assigned;
    for (std::int64_t r = 0; r < structure.residueCount(); ++r) {
        const Residue& residue = structure.residues[std::size_t(r)];
        if (!residue.labelSeqID) continue;
        const Chain& chain = structure.chains[std::size_t(residue.chainIndex)];
        const auto mapped = mapping.uniprotNumber(*residue.labelSeqID, chain.authAsymID);
        if (!mapped) continue;
        const std::int64_t position = mapped->second;
        for (const PfamDomain& domain : domains) {
            // Both ends count: a fragment from 10 to 20 holds positions 10 and 20.
            const bool holds =
                std::any_of(domain.fragments.begin(), domain.fragments.end(),
                            [&](const PositionRange& f) { return f.lower <= position && position <= f.upper; });
            if (holds) {
                assigned.try_emplace(r, domain.name);
                // Stopping here lets the earlier domain win where two overlap. With domains at 5
                // to 50 and 40 to 90, position 45 gets the first one's name. A residue in no
                // domain has no entry in the map.
                break;
            }
        }
    }
    return assigned;
}

} // namespace quib
