/*
 * Turns one mmCIF data block into a Structure with a single forward walk over the atom_site rows,
 * then completes it from the block's other categories. During the walk a residue or chain stays
 * open while consecutive rows share its key and is stored when the key changes, so its range is
 * contiguous. Residues known from the sequence scheme alone are merged in afterwards, which can
 * shift residue rows, so the atoms' residue indices are remapped before the columns are handed
 * over. Sites and motifs come last because they work on the merged residues and chains.
 */
#include "QUIBData/Files/MMCIFReader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Files/DepositedSites.hpp"
#include "QUIBData/Files/EntryHeader.hpp"
#include "QUIBData/Files/MMCIFEntities.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"
#include "QUIBData/Model/MotifRegions.hpp"

namespace quib {

MMCIFError MMCIFError::noAtomSite() {
    return MMCIFError(Kind::noAtomSite, "file has no _atom_site category: no coordinates to read");
}

MMCIFError MMCIFError::atomSiteMissingCoordinates() {
    return MMCIFError(Kind::atomSiteMissingCoordinates, "_atom_site is present but lacks Cartn_x/y/z");
}

MMCIFError MMCIFError::modelNumberOutOfRange(std::int64_t modelNumber) {
    return MMCIFError(Kind::modelNumberOutOfRange,
                      "_atom_site has the model number " + numbers::integer(modelNumber) +
                          ", which is outside the range of model numbers QUIB can hold",
                      modelNumber);
}

// Both wordings stop inside an open parenthesis, which the shared ending closes, so the two halves
// must be edited together. The atom count travels in the error's modelNumber field.
MMCIFError MMCIFError::noFiniteCoordinates(std::int64_t atoms) {
    const std::string which = atoms == 1 ? "the file's one atom has no coordinates that are finite numbers (it has"
                                         : "none of the file's " + numbers::integer(atoms) +
                                               " atoms has coordinates that are finite numbers (each has";
    return MMCIFError(Kind::noFiniteCoordinates, which + " a NaN or infinite x, y or z), so there is nothing to place",
                      atoms);
}

MMCIFError MMCIFError::tooLarge() {
    return MMCIFError(Kind::tooLarge, "file has more residues or atom names than QUIB can hold in one structure");
}

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();

// One item column of a category, looked up once. Rows past the column's end,
// like "?" and ".", read as no value.
struct Item {
    // Borrowed from the category's column. A missing column leaves this null with a count of 0, so
    // at() gives null for every row and no caller has to test for the column itself.
    const CIFValue* values = nullptr;
    std::size_t count = 0;

    Item(const CIFCategory& category, std::string_view name) {
        if (const auto* column = category.column(name)) {
            values = column->data();
            count = column->size();
        }
    }
    const CIFValue* at(std::size_t row) const { return row < count ? values + row : nullptr; }
    std::optional<std::string_view> text(std::size_t row) const {
        const CIFValue* v = at(row);
        return v ? v->string() : std::nullopt;
    }
    std::optional<std::int64_t> integer(std::size_t row) const {
        const CIFValue* v = at(row);
        return v ? v->intValue() : std::nullopt;
    }
    // The fallback stands in for a missing column, a row past its end and a value that does not
    // read as a number. A NaN or infinity that does read as a number passes through, which is why
    // run() tests coordinates afterwards.
    float real(std::size_t row, float fallback) const {
        const CIFValue* v = at(row);
        if (!v) return fallback;
        return v->floatValue().value_or(fallback);
    }
};

// Identity of a residue: neighbouring rows belong together only if all six fields match. Absent
// numbers compare equal to each other, so rows without a label number are still told apart by
// their author number. The views borrow from the block.
struct ResKey {
    std::int32_t model = 0;
    std::string_view labelAsym;
    std::optional<std::int64_t> authSeq;
    std::optional<std::int64_t> labelSeq;
    std::optional<std::string_view> ins;
    std::string_view comp;
    friend bool operator==(const ResKey&, const ResKey&) = default;
};

std::optional<std::string_view> rowZeroText(const CIFDataBlock& block, std::string_view category,
                                            std::string_view item) {
    const CIFCategory* c = block[category];
    if (!c) return std::nullopt;
    return c->string(item, 0);
}

// Copies the text so that what is stored in the structure no longer depends on the block.
std::optional<std::string> owned(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return std::string(*text);
}

// The atom columns, residues and chains read from atom_site. The string views
// point into the block, which outlives the pass.
struct AtomPass : AtomColumns {
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    std::vector<std::string> atomNames;
    // Kept sorted and free of duplicates by the set; rows numbered 2, 1, 2 end up as the model
    // numbers 1, 2.
    std::set<std::int32_t> models;
    std::int64_t leftOut = 0; // rows whose coordinates are not finite

    explicit AtomPass(const CIFCategory& site) {
        const std::size_t rows = std::size_t(mmcif::rowsOf(site));
        // One loop per element type, because a braced list of pointers must have a single type.
        for (auto* column : {&x, &y, &z, &occupancy, &bFactor}) column->reserve(rows);
        for (auto* column : {&elementZ, &altLoc, &isHetatm}) column->reserve(rows);
        for (auto* column : {&nameID, &residueIndex, &serial, &modelNumber}) column->reserve(rows);
        run(site, rows);
    }

private:
    // Model and label chain decide when a chain ends; the author chain and entity are taken from
    // its first kept row and not compared later. The start is a residue row, not an atom row.
    struct OpenChain {
        std::int32_t model;
        std::string_view labelAsym, authAsym, entity;
        std::int64_t start;
    };
    // An open residue implies an open chain, since closeResidue reads the chain's entity.
    std::optional<OpenChain> chain;
    std::optional<ResKey> residue;
    std::int64_t residueStart = 0;
    // Keyed by views into the block, so a repeated name costs a lookup and no new string.
    std::unordered_map<std::string_view, std::int32_t> nameIndex;
    std::unordered_map<std::string_view, std::uint8_t> elements;

    // Stores the open residue, if there is one. Its chain index is the number of chains already
    // stored, which is the row the open chain will get, so this must run before closeChain. It
    // must also run before the next residue's first atom is appended: a residue begun at atom 8
    // and closed when x holds 14 atoms gets the range 8 to 14, end excluded.
    void closeResidue() {
        if (!residue) return;
        residues.push_back(Residue{std::string(residue->comp),
                                   residue->authSeq,
                                   residue->labelSeq,
                                   owned(residue->ins),
                                   std::int64_t(chains.size()),
                                   std::string(chain->entity),
                                   true,
                                   {residueStart, std::int64_t(x.size())}});
        residue.reset();
    }

    // Needs the last residue closed first, or the chain's residue range would end one short.
    void closeChain() {
        if (!chain) return;
        chains.push_back(Chain{std::string(chain->authAsym),
                               std::string(chain->labelAsym),
                               std::string(chain->entity),
                               {chain->start, std::int64_t(residues.size())}});
        chain.reset();
    }

    // Gives each distinct atom name one index in order of first appearance: N, CA, C, N becomes 0,
    // 1, 2, 0. The limit is tested before a new index is assigned, so the narrowing cast cannot
    // overflow.
    std::int32_t intern(std::string_view name) {
        auto [it, added] = nameIndex.try_emplace(name, std::int32_t(0));
        if (added) {
            if (std::int64_t(atomNames.size()) >= int32Max) throw MMCIFError::tooLarge();
            it->second = std::int32_t(atomNames.size());
            atomNames.emplace_back(name);
        }
        return it->second;
    }

    // Remembers the number for each symbol spelling, so Element::number runs once per distinct
    // symbol rather than once per atom. A missing symbol bypasses the cache.
    std::uint8_t element(std::optional<std::string_view> symbol) {
        if (!symbol) return Element::number(std::nullopt);
        auto [it, added] = elements.try_emplace(*symbol, std::uint8_t(0));
        if (added) it->second = Element::number(*symbol);
        return it->second;
    }

    void run(const CIFCategory& site, std::size_t rows) {
        // Columns are looked up by name here, once, so the loop only indexes into them.
        const Item modelItem(site, "pdbx_PDB_model_num"), labelAsymItem(site, "label_asym_id"),
            authAsymItem(site, "auth_asym_id"), labelCompItem(site, "label_comp_id"),
            authCompItem(site, "auth_comp_id"), authSeqItem(site, "auth_seq_id"), labelSeqItem(site, "label_seq_id"),
            insItem(site, "pdbx_PDB_ins_code"), entityItem(site, "label_entity_id"), altItem(site, "label_alt_id"),
            labelAtomItem(site, "label_atom_id"), authAtomItem(site, "auth_atom_id"), xItem(site, "Cartn_x"),
            yItem(site, "Cartn_y"), zItem(site, "Cartn_z"), occupancyItem(site, "occupancy"),
            bItem(site, "B_iso_or_equiv"), typeItem(site, "type_symbol"), idItem(site, "id"),
            groupItem(site, "group_PDB");

        for (std::size_t row = 0; row < rows; ++row) {
            // An atom that cannot be placed is left out before it opens a residue or a chain.
            const float ax = xItem.real(row, 0.f), ay = yItem.real(row, 0.f), az = zItem.real(row, 0.f);
            // Skipping comes before the model number is read, so a model whose atoms are all left
            // out does not appear among the models, and its number cannot cause a refusal.
            if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(az)) {
                ++leftOut;
                continue;
            }
            // Rows without a readable model number belong to model 1.
            std::int32_t model = 1;
            if (auto m = modelItem.integer(row)) {
                if (*m < int32Min || *m > int32Max) throw MMCIFError::modelNumberOutOfRange(*m);
                model = std::int32_t(*m);
            }
            const std::string_view labelAsym = labelAsymItem.text(row).value_or(std::string_view());
            models.insert(model);

            // Only the open chain is compared, so a label that returns after another starts a new
            // chain: rows A, A, B, A give three chains.
            if (!chain || chain->model != model || chain->labelAsym != labelAsym) {
                closeResidue();
                closeChain();
                // The start is taken after closeResidue has stored the previous chain's last
                // residue, so that residue is not counted into this chain.
                chain = OpenChain{model, labelAsym, authAsymItem.text(row).value_or(labelAsym),
                                  entityItem.text(row).value_or(std::string_view()), std::int64_t(residues.size())};
            }

            auto comp = labelCompItem.text(row);
            if (!comp) comp = authCompItem.text(row);
            ResKey key{model,
                       labelAsym,
                       authSeqItem.integer(row),
                       labelSeqItem.integer(row),
                       insItem.text(row),
                       comp.value_or(std::string_view("UNK"))};
            // Residue number 52 and 52 with insertion code A differ in the code alone and become
            // two residues. Two compounds at one sequence position likewise split, because the
            // compound is part of the key.
            if (!residue || !(*residue == key)) {
                closeResidue();
                residue = key;
                residueStart = std::int64_t(x.size());
            }

            // From here each kept row appends exactly one value to every atom column, which keeps
            // them parallel; a new column must be filled here too.
            x.push_back(ax);
            y.push_back(ay);
            z.push_back(az);
            occupancy.push_back(occupancyItem.real(row, 1.f));
            bFactor.push_back(bItem.real(row, 0.f));
            elementZ.push_back(element(typeItem.text(row)));
            std::uint8_t alt = 0;
            // Only the first character is kept, so "A" is stored as 65. Zero means no alternate
            // location and also covers empty or non-ASCII labels.
            if (auto a = altItem.text(row); a && !a->empty() && std::uint8_t(a->front()) < 0x80)
                alt = std::uint8_t(a->front());
            altLoc.push_back(alt);
            auto name = labelAtomItem.text(row);
            if (!name) name = authAtomItem.text(row);
            nameID.push_back(intern(name.value_or(std::string_view())));
            // The open residue is not stored yet, so the current size is the row it will receive
            // when closed.
            if (std::int64_t(residues.size()) >= int32Max) throw MMCIFError::tooLarge();
            residueIndex.push_back(std::int32_t(residues.size()));
            // Serials only label atoms, so one beyond 32 bits is clamped rather than refused.
            const std::int64_t id = idItem.integer(row).value_or(std::int64_t(row) + 1);
            // A row without a readable id takes its position in the file counted from 1, left-out
            // rows included.
            serial.push_back(std::int32_t(std::clamp(id, int32Min, int32Max)));
            modelNumber.push_back(model);
            isHetatm.push_back(groupItem.text(row) == std::optional<std::string_view>("HETATM") ? 1 : 0);
        }
        // No later row closes the last residue and chain, so it is done here, in the same order as
        // above.
        closeResidue();
        closeChain();
    }
};

} // namespace

Structure MMCIFReader::build(const CIFDataBlock& block, std::string_view fallbackID) {
    const CIFCategory* site = block["atom_site"];
    // rowsOf also catches a category that claims rows while its columns are empty.
    if (!site || site->rowCount < 1 || mmcif::rowsOf(*site) < 1) throw MMCIFError::noAtomSite();
    if (!site->column("Cartn_x") || !site->column("Cartn_y") || !site->column("Cartn_z"))
        throw MMCIFError::atomSiteMissingCoordinates();

    Structure s;
    // The entry's own identifier wins, then the block name, then the caller's fallback.
    if (auto id = rowZeroText(block, "entry", "id"))
        s.id = std::string(*id);
    else if (!block.name.empty())
        s.id = block.name;
    else
        s.id = std::string(fallbackID);
    s.title = owned(rowZeroText(block, "struct", "title"));
    s.entities = mmcif::readEntities(block);
    s.components = mmcif::readComponents(block);
    auto assemblies = mmcif::readAssemblies(block);
    s.assemblies = std::move(assemblies.assemblies);
    s.operations = std::move(assemblies.operations);

    AtomPass pass(*site);
    if (pass.x.empty() && pass.leftOut > 0) throw MMCIFError::noFiniteCoordinates(pass.leftOut);
    // The chains are rebuilt in place, so their residue ranges match the merged list and no longer
    // the atoms' old indices. The atoms are wrong until the remap below.
    auto merged = mmcif::merge(std::move(pass.residues), pass.chains, block["pdbx_poly_seq_scheme"]);
    // Tested again because the merge can add residues that the atom pass never counted.
    if (std::int64_t(merged.residues.size()) > int32Max) throw MMCIFError::tooLarge();
    // Every index is a row of the observed residues, so it lies within the table. If one
    // unobserved residue goes in front of the first, index 0 becomes 1.
    if (merged.renumbering)
        for (std::int32_t& r : pass.residueIndex) r = (*merged.renumbering)[std::size_t(r)];

    s.atoms = pass.takeTable();
    s.residues = std::move(merged.residues);
    s.chains = std::move(pass.chains);
    s.atomNames = std::move(pass.atomNames);
    s.modelNumbers.assign(pass.models.begin(), pass.models.end());
    s.atomsLeftOut = pass.leftOut;

    s.method = ExperimentalMethod::fromCIF(rowZeroText(block, "exptl", "method"));
    // The modelling categories are consulted only when the stated method is absent or not
    // specific, so they never override a recognised experiment.
    if (s.method == ExperimentalMethod::other || s.method == ExperimentalMethod::unknown) {
        for (std::string_view modelling :
             {"ma_qa_metric", "ma_qa_metric_global", "ma_qa_metric_local", "ma_model_list"})
            if (block[modelling]) {
                s.method = ExperimentalMethod::predicted;
                break;
            }
    }

    if (const CIFCategory* cell = block["cell"]) {
        auto a = cell->floatValue("length_a", 0), b = cell->floatValue("length_b", 0),
             c = cell->floatValue("length_c", 0);
        auto alpha = cell->floatValue("angle_alpha", 0), beta = cell->floatValue("angle_beta", 0),
             gamma = cell->floatValue("angle_gamma", 0);
        // A cell is stored only when all six values are readable; a partial one is left unset.
        if (a && b && c && alpha && beta && gamma) s.cell = UnitCell{*a, *b, *c, *alpha, *beta, *gamma};
    }

    if (auto name = rowZeroText(block, "symmetry", "space_group_name_H-M")) {
        // A name that is blank or a bare placeholder after trimming leaves the space group unset.
        std::string_view trimmed = text::trimmedSpacesAndTabs(*name);
        if (!trimmed.empty() && trimmed != "?" && trimmed != ".") s.spaceGroupName = std::string(trimmed);
    }

    s.header = EntryHeader::read(block);
    // Given the final residues and chains, so it has to follow the merge.
    s.depositedSites = DepositedSites::read(block, s.residues, s.chains);

    if (auto found = FamilyMotifs::assignment(s)) MotifRegions::adopt(s, std::move(found->first), found->second);
    return s;
}

Structure MMCIFReader::read(const CIFDocument& document, std::string_view fallbackID) {
    // Decoders promise a block; a hand-made empty document has no coordinates either.
    if (document.blocks.empty()) throw MMCIFError::noAtomSite();
    return build(document.first(), fallbackID);
}

// The parsed document is a temporary that lives until the inner read returns, long enough for the
// views the atom pass holds into it.
Structure MMCIFReader::read(std::string_view bytes, std::string_view id) { return read(CIFDocument::parse(bytes), id); }

Structure MMCIFReader::read(const std::filesystem::path& contentsOf) {
    const std::string bytes = files::readWhole(contentsOf, limits::structureText);
    // Only the last extension is dropped: 1abc.cif gives 1abc.
    return read(CIFDocument::parse(bytes), contentsOf.stem().string());
}

} // namespace quib
