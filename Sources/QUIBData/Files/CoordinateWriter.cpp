/*
 * Turns the selected atoms of a structure into the text of a fixed-column PDB file or of an mmCIF
 * file with one atom_site loop. Both formats start from the same ascending list of atom indices
 * and the same heading. PDB text is built only after a series of checks finds nothing too wide,
 * since the number formatters pad but do not cut, and one long number would shift every column
 * after it. mmCIF text skips those checks and relies on quoting instead. No state outlives a call:
 * the builders append to one growing string and count serials as they go.
 */
#include "QUIBData/Files/CoordinateWriter.hpp"

#include <cmath>
#include <set>

#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/Element.hpp"

namespace quib {

namespace {

// The largest number five digits can show. TER records draw from the same serials as atoms, so
// they count against it too.
constexpr std::int64_t largestSerial = 99999;
constexpr std::size_t lineWidth = 80;

// The selected atoms that are slots of the structure, ascending.
std::vector<std::int64_t> selectedAtoms(const Structure& s, const Selection& selection) {
    std::vector<std::int64_t> atoms = selection.atomIndices();
    // What remains is used directly as an index into the atom columns, so an index at or past the
    // count must go: with 10 atoms, 9 stays and 10 is dropped. Erasing keeps the order of the
    // rest.
    std::erase_if(atoms, [&](std::int64_t i) { return i >= s.atomCount(); });
    return atoms;
}

// The reference points into the structure, so it lasts only as long as the structure's chains stay
// in place.
const Chain& chainOf(const Structure& s, const Residue& r) { return s.chains[std::size_t(r.chainIndex)]; }

// Counts code points rather than bytes, because PDB columns are filled by character here: "é" is
// two bytes but counts as one. ASCII text skips the decoding, as its two counts agree.
std::size_t characters(std::string_view utf8) {
    if (text::isAscii(utf8)) return utf8.size();
    return text::decode(utf8).size();
}

// The first `count` characters, whole code points only.
std::string_view leading(std::string_view utf8, std::size_t count) {
    if (text::isAscii(utf8)) return utf8.substr(0, count);
    std::size_t k = 0;
    // Stops at the count or at the end of the text, so a shorter text comes back whole. For "éab"
    // and a count of 2, k moves to 2 and then 3, which keeps "éa" without splitting a character.
    for (std::size_t c = 0; c < count && k < utf8.size(); ++c) k += text::decodeAt(utf8, k).second;
    return utf8.substr(0, k);
}

// Cut to `width` characters, then padded with spaces to it.
void appendFitted(std::string& out, std::string_view utf8, std::size_t width) {
    const std::string_view kept = leading(utf8, width);
    out += kept;
    // The kept part has at most `width` characters, so the unsigned subtraction cannot wrap. "é"
    // in a width of 3 gets two spaces, though it already takes two bytes.
    out.append(width - characters(kept), ' ');
}

// White space that is not horizontal is what moves to another line, so spaces and tabs are left as
// they are.
bool isLineBreak(char32_t c) { return text::isWhiteSpace(c) && !text::isHorizontalSpace(c); }

// Line ends become spaces, so no text can start a record or a line of its own.
std::string oneLine(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t k = 0; k < utf8.size();) {
        const auto [c, length] = text::decodeAt(utf8, k);
        // Each line break is replaced one for one, so a carriage return with a line feed gives two
        // spaces and the number of characters does not change.
        if (isLineBreak(c))
            out += ' ';
        else
            out += utf8.substr(k, length);
        k += length;
    }
    return out;
}

// An alternate-location byte as one character: a byte past ASCII is read as
// Latin-1, so the text stays UTF-8 and the character one column wide.
std::string altCharacter(std::uint8_t altLoc) {
    // Below 0x80 the byte is its own UTF-8 form. A byte such as 0xE9 has to be encoded as U+00E9,
    // two bytes, since alone it would be invalid UTF-8.
    if (altLoc < 0x80) return std::string(1, char(altLoc));
    return text::encode(char32_t(altLoc));
}

// Right-aligns but never cuts: 42 in a width of 5 becomes "   42", while 100000 stays six
// characters long and would push the rest of the record right. The refusal checks must have passed
// before this is used.
std::string lead(std::int64_t value, std::size_t width) {
    std::string digits = numbers::integer(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// The sign and the decimal point count toward the width: -12.5 in 8 columns with 3 decimals is "
// -12.500". As in lead(), a longer number is not cut.
std::string fixed(float value, std::size_t width, int decimals) {
    std::string digits = numbers::fixed(double(value), decimals);
    if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// The author number wins, then the label number, then 0. The width check and the atom record both
// call this, so the number checked is the number written.
std::int64_t writtenResidueNumber(const Residue& r) { return r.authSeqID.value_or(r.labelSeqID.value_or(0)); }

// MARK: - PDB

// Model records only when the atoms span two or more models.
bool writesModels(const Structure& s, const std::vector<std::int64_t>& atoms) {
    // front() needs at least one atom, so an empty list has to leave here.
    if (atoms.empty()) return false;
    const std::int32_t first = s.atoms.modelNumber[std::size_t(atoms.front())];
    for (std::int64_t i : atoms)
        if (s.atoms.modelNumber[std::size_t(i)] != first) return true;
    return false;
}

// Calls record(atom, terBefore, modelBefore) for each atom in writing order:
// whether a TER record or a model change comes first. One walk for the
// writer and for the serial check, so the two cannot disagree.
template <typename Record>
void walkRecords(const Structure& s, const std::vector<std::int64_t>& atoms, Record&& record) {
    const bool models = writesModels(s, atoms);
    // Empty until the first atom, so when model records are written the first atom already counts
    // as a change and its model is opened before it.
    std::optional<std::int32_t> model;
    std::optional<std::int64_t> previousChain;
    for (std::int64_t i : atoms) {
        const std::int32_t m = s.atoms.modelNumber[std::size_t(i)];
        const std::int64_t chain = s.residue(i).chainIndex;
        const bool modelChange = models && model != m;
        // Chains are compared by index with the previous atom only: chain indices 0, 0, 1, 0
        // within one model give two TER records. A model change takes the place of TER, and the
        // first atom has no previous chain to end.
        const bool ter = !modelChange && previousChain && *previousChain != chain;
        record(i, ter, modelChange);
        if (modelChange) model = m;
        previousChain = chain;
    }
}

// Looks at the atoms alone, before any walk over them: 99999 pass and 100000 are refused.
// serialsTooWide() later adds the chain ends.
std::optional<CoordinateWriter::Refusal> tooManyAtoms(std::int64_t count) {
    if (count <= largestSerial) return std::nullopt;
    return CoordinateWriter::Refusal("a PDB file has five columns for the atom serial, so it cannot hold " +
                                     numbers::integer(count) +
                                     " atoms. Write `as cif` instead, which has no such limit, or select less.");
}

std::optional<CoordinateWriter::Refusal> residueNumberTooWide(const Structure& s,
                                                              const std::vector<std::int64_t>& atoms) {
    for (std::int64_t i : atoms) {
        const std::int64_t n = writtenResidueNumber(s.residue(i));
        // A minus sign uses one of the four columns, which is why the range is lopsided: -999 and
        // 9999 fit, -1000 and 10000 do not.
        if (n < -999 || n > 9999)
            return CoordinateWriter::Refusal("residue " + numbers::integer(n) +
                                             " does not fit a PDB file's four columns for the residue number. "
                                             "Write `as cif` instead.");
    }
    return std::nullopt;
}

std::optional<CoordinateWriter::Refusal> chainNameTooLong(const Structure& s, const std::vector<std::int64_t>& atoms) {
    std::set<std::int64_t> seen;
    for (std::int64_t i : atoms) {
        const std::int64_t c = s.residue(i).chainIndex;
        // insert() reports false for a chain already seen, so each name is measured once however
        // many atoms the chain has.
        if (!seen.insert(c).second) continue;
        const std::string& name = s.chains[std::size_t(c)].authAsymID;
        // Measured in characters, so a single letter outside ASCII passes. An empty name passes
        // too and is written as a space.
        if (characters(name) >= 2)
            return CoordinateWriter::Refusal("chain `" + name +
                                             "` has a name longer than one character, and a PDB file has one column "
                                             "for it. Renaming it would make a file that reads correctly and says "
                                             "something else. Write `as cif` instead.");
    }
    return std::nullopt;
}

std::optional<CoordinateWriter::Refusal> modelNumberTooWide(const Structure& s,
                                                            const std::vector<std::int64_t>& atoms) {
    // Model numbers are printed only in MODEL records, so a selection within one model passes even
    // when that model's number is, say, 12000.
    if (!writesModels(s, atoms)) return std::nullopt;
    for (std::int64_t i : atoms) {
        const std::int32_t m = s.atoms.modelNumber[std::size_t(i)];
        if (m < -999 || m > 9999)
            return CoordinateWriter::Refusal("model " + numbers::integer(m) +
                                             " does not fit a PDB file's four columns for the model number. "
                                             "Write `as cif` instead.");
    }
    return std::nullopt;
}

// Whether the value prints finite within the field; only values near the
// field's limits are printed to find out.
bool fits(float value, std::size_t width, int decimals, float surelyFits) {
    // Below the bound even the widest result fits: -998.9999 rounds to "-999.000", exactly eight
    // characters. NaN and infinity fail this comparison and are turned down by the next line.
    // There 9999 passes as "9999.000", while -1000 prints as "-1000.000", nine characters, and
    // does not.
    if (std::fabs(value) < surelyFits) return true;
    return std::isfinite(value) && numbers::fixed(double(value), decimals).size() <= width;
}

std::optional<CoordinateWriter::Refusal> valueTooWide(const Structure& s, const std::vector<std::int64_t>& atoms) {
    struct Field {
        const Column<float>& column;
        const char* what;
        std::size_t width;
        int decimals;
        const char* columns;
        float surelyFits;
    };
    const AtomTable& a = s.atoms;
    // The widths and decimals must stay equal to those atomRecord() passes to fixed(); otherwise
    // the check would measure a different text from the one written. The columns are held by
    // reference, so no atom data is copied.
    const Field fields[] = {{a.x, "x coordinate", 8, 3, "eight", 999.f},
                            {a.y, "y coordinate", 8, 3, "eight", 999.f},
                            {a.z, "z coordinate", 8, 3, "eight", 999.f},
                            {a.occupancy, "occupancy", 6, 2, "six", 99.f},
                            {a.bFactor, "temperature factor", 6, 2, "six", 99.f}};
    // Atoms are the outer loop, so the value reported belongs to the lowest atom index with a bad
    // field, and within that atom to the first field in the table.
    for (std::int64_t i : atoms)
        for (const Field& f : fields) {
            const float v = f.column[std::size_t(i)];
            if (fits(v, f.width, f.decimals, f.surelyFits)) continue;
            const Residue& r = s.residue(i);
            return CoordinateWriter::Refusal(
                std::string("the ") + f.what + " of atom " + s.atomName(i) + " in " +
                r.label(chainOf(s, r).authAsymID) + " is " + numbers::fixed(double(v), f.decimals) +
                ", which does not fit a PDB file's " + f.columns + " columns for it. Write `as cif` instead.");
        }
    return std::nullopt;
}

// TER records take serials too, so fewer atoms than the column holds can still need more serials.
std::optional<CoordinateWriter::Refusal> serialsTooWide(const Structure& s, const std::vector<std::int64_t>& atoms) {
    std::int64_t ends = 0;
    // Runs the same walk as the writer but only counts: `ter` adds 1 when true. Model changes add
    // nothing, because MODEL and ENDMDL records take no serial.
    walkRecords(s, atoms, [&](std::int64_t, bool ter, bool) { ends += ter; });
    const auto count = std::int64_t(atoms.size());
    // For example, 99998 atoms with 2 chain ends need serials up to 100000 and are refused,
    // although the atom count alone had passed.
    if (count + ends <= largestSerial) return std::nullopt;
    return CoordinateWriter::Refusal(
        "a PDB file has five columns for the atom serial, so it cannot hold " + numbers::integer(count) +
        " atoms with " + numbers::integer(ends) + " chain ends between them, which need serials up to " +
        numbers::integer(count + ends) + ". Write `as cif` instead, which has no such limit, or select less.");
}

// Padded or cut to 80 characters and ended.
void appendLine(std::string& out, std::string_view line) {
    // Text past 80 characters is lost, not wrapped: after the ten characters of "TITLE     ", 70
    // remain for the heading.
    appendFitted(out, line, lineWidth);
    out += '\n';
}

// A name of four characters fills columns 13-16; a shorter one starts in
// column 14, unless it begins with its atom's two-letter element (FE, CA of
// calcium), which then fills columns 13-14.
void appendAtomName(std::string& out, std::string_view name, std::uint8_t elementZ) {
    if (characters(name) >= 4) {
        out += leading(name, 4);
        return;
    }
    // The element decides between names that look alike. "CA" on a carbon has a one-letter symbol
    // and falls through to " CA ", while on calcium it becomes "CA  ". An element without a symbol
    // falls through as well.
    const auto symbol = Element::symbol(elementZ);
    if (symbol && symbol->size() == 2 && text::uppercased(name).starts_with(*symbol)) {
        appendFitted(out, name, 4);
        return;
    }
    out += ' ';
    // The name has at most three characters by now, so with the space before it the field is
    // exactly four wide.
    appendFitted(out, name, 3);
}

// Builds the record up to column 78 and leaves the last two columns to appendLine(). Every piece
// has a fixed width and the order of the appends sets the columns, so a piece that changes width
// moves everything after it.
std::string atomRecord(const Structure& s, std::int64_t atom, const Residue& residue, std::int64_t serial) {
    const auto a = std::size_t(atom);
    const AtomTable& t = s.atoms;
    std::string line;
    line.reserve(lineWidth + 8);
    line += t.isHetatm[a] ? "HETATM" : "ATOM  ";
    line += lead(serial, 5);
    line += ' ';
    appendAtomName(line, oneLine(s.atomName(atom)), t.elementZ[a]);
    // An altLoc of 0 means none and leaves the column blank. The byte could itself be a line feed,
    // so it goes through oneLine() like the other texts.
    line += t.altLoc[a] == 0 ? std::string(" ") : oneLine(altCharacter(t.altLoc[a]));
    appendFitted(line, oneLine(residue.compID), 3);
    line += ' ';
    // Kept in a named string because leading() returns a view into it, which has to stay valid
    // until it is appended.
    const std::string chain = oneLine(chainOf(s, residue).authAsymID);
    line += chain.empty() ? std::string_view(" ") : leading(chain, 1);
    line += lead(writtenResidueNumber(residue), 4);
    const std::string ins = oneLine(residue.insCode.value_or(""));
    line += ins.empty() ? std::string_view(" ") : leading(ins, 1);
    // Columns 28 to 30 stay blank, so that x starts in column 31.
    line += "   ";
    line += fixed(t.x[a], 8, 3);
    line += fixed(t.y[a], 8, 3);
    line += fixed(t.z[a], 8, 3);
    line += fixed(t.occupancy[a], 6, 2);
    line += fixed(t.bFactor[a], 6, 2);
    // Blanks for columns 67 to 76, which bring the element symbol to columns 77 and 78.
    line.append(10, ' ');
    const std::string symbol = Element::symbol(t.elementZ[a]).value_or("");
    // Right-aligns the symbol: carbon becomes " C" and an unknown element two spaces. The size
    // test keeps the unsigned subtraction from wrapping.
    line.append(symbol.size() < 2 ? 2 - symbol.size() : 0, ' ');
    line += symbol;
    return line;
}

std::string pdb(const Structure& s, const std::vector<std::int64_t>& atoms, const std::string& heading) {
    std::string out;
    out.reserve((atoms.size() + 8) * (lineWidth + 1));
    // oneLine() matters here because a line break in the heading would otherwise let its remainder
    // start a record of its own.
    appendLine(out, "TITLE     " + oneLine(text::uppercased(heading)));
    appendLine(out, "REMARK 999 WRITTEN BY QUIB FROM " + oneLine(text::uppercased(s.id)) + " — " +
                        numbers::integer(std::int64_t(atoms.size())) + " OF " + numbers::integer(s.atomCount()) +
                        " ATOMS");
    appendLine(out, "REMARK 999 SERIALS RENUMBERED; AUTHOR RESIDUE NUMBERING KEPT");
    // One counter serves atoms and TER records alike and is not reset between models. Two atoms of
    // one chain followed by one of another get 1 and 2, the TER gets 3 and the last atom 4.
    std::int64_t serial = 1;
    bool modelOpen = false;
    walkRecords(s, atoms, [&](std::int64_t i, bool ter, bool modelChange) {
        if (modelChange) {
            // The first MODEL has nothing before it to close; each later one first ends the model
            // that is open.
            if (modelOpen) appendLine(out, "ENDMDL");
            appendLine(out, "MODEL     " + lead(s.atoms.modelNumber[std::size_t(i)], 4));
            modelOpen = true;
        }
        // TER must come before the atom that revealed the chain change, and must take its serial
        // first, so that serials rise down the file.
        if (ter) appendLine(out, "TER   " + lead(serial++, 5));
        appendLine(out, atomRecord(s, i, s.residue(i), serial++));
    });
    // The walk reports changes only when it meets another atom, so the last model has to be closed
    // here. With no atoms, neither this nor any atom record is written, and END follows the title
    // and remarks.
    if (modelOpen) appendLine(out, "ENDMDL");
    appendLine(out, "END");
    return out;
}

// MARK: - mmCIF

bool isReservedWord(std::string_view t) {
    // "data_" and "save_" run straight into a name, so a prefix is enough to make a word reserved.
    // The other three count only as whole words: "loop_" is reserved and "loop_1" is not.
    return text::startsWithIgnoringASCIICase(t, "data_") || text::startsWithIgnoringASCIICase(t, "save_") ||
           text::equalsIgnoringASCIICase(t, "loop_") || text::equalsIgnoringASCIICase(t, "stop_") ||
           text::equalsIgnoringASCIICase(t, "global_");
}

// Tests decoded characters rather than bytes, so that a white-space character of several bytes is
// found as well.
bool hasWhiteSpace(std::string_view t) {
    for (std::size_t k = 0; k < t.size();) {
        const auto [c, length] = text::decodeAt(t, k);
        if (text::isWhiteSpace(c)) return true;
        k += length;
    }
    return false;
}

// A bare word reads back as itself only when it is not a null marker, does
// not open with a character CIF gives a meaning (a tag, comment, frame code,
// text field, bracket or quote), holds no white space or quote and is no
// reserved word.
bool needsQuoting(std::string_view t) {
    if (t == "?" || t == ".") return true;
    // front() needs a text that is not empty; cifValue() has already answered for empty ones
    // before it asks.
    if (std::string_view("_#$;[]").find(t.front()) != std::string_view::npos) return true;
    // A quote anywhere in the word is enough. The atom name O5' is therefore written as "O5'" in
    // double quotes, since it holds no double quote itself.
    if (t.find_first_of("'\"") != std::string_view::npos) return true;
    return isReservedWord(t) || hasWhiteSpace(t);
}

// Absent and empty texts are "."; anything else reads back as written. A
// quoted value needs a quote character it does not hold, and one line; the
// rest is a text field, which holds anything but a line that starts with a
// semicolon: CIF has no escape for that, so such a line gains a space.
std::string cifValue(std::optional<std::string_view> value) {
    if (!value || value->empty()) return ".";
    const std::string_view t = *value;
    if (!needsQuoting(t)) return std::string(t);
    // Quoted values must stay on one line, so a line break leads straight to the text field even
    // when the text holds no quotes.
    const bool multiline = t.find_first_of("\n\r") != std::string_view::npos;
    if (!multiline && t.find('"') == std::string_view::npos) return "\"" + std::string(t) + "\"";
    if (!multiline && t.find('\'') == std::string_view::npos) return "'" + std::string(t) + "'";
    // CIF recognises the semicolon of a text field only at the start of a line, hence the line
    // feed before both the opening and the closing one. A one-line text that holds both kinds of
    // quote ends up here too.
    std::string field = "\n;";
    for (std::size_t k = 0; k < t.size(); ++k) {
        field += t[k];
        // Looks one character ahead, and the size test keeps that inside the text. A semicolon
        // right after a line feed would otherwise end the field early: a line ";b" inside the text
        // becomes " ;b".
        if (t[k] == '\n' && k + 1 < t.size() && t[k + 1] == ';') field += ' ';
    }
    field += "\n;";
    return field;
}

std::string cifValue(const std::string& value) { return cifValue(std::optional<std::string_view>(value)); }

std::string optionalInteger(const std::optional<std::int64_t>& n, std::string_view none) {
    return n ? numbers::integer(*n) : std::string(none);
}

// A data block name is one word.
std::string blockName(std::string_view heading) {
    std::string out;
    const std::string upper = text::uppercased(heading);
    for (std::size_t k = 0; k < upper.size();) {
        const auto [c, length] = text::decodeAt(upper, k);
        // Each white-space character gives its own underscore, so "my  protein" with two spaces
        // becomes "MY__PROTEIN".
        if (text::isWhiteSpace(c))
            out += '_';
        else
            out += std::string_view(upper).substr(k, length);
        k += length;
    }
    return out;
}

void appendAtomRow(std::string& out, const Structure& s, std::int64_t atom, std::int64_t serial) {
    const auto a = std::size_t(atom);
    const AtomTable& t = s.atoms;
    const Residue& r = s.residue(atom);
    const Chain& c = chainOf(s, r);
    const auto symbol = Element::symbol(t.elementZ[a]);
    // The position in this list is all that ties a value to its column, so the order and number
    // must match `items` in cif(). A value added, removed or moved here needs the same change
    // there.
    const std::string values[] = {
        t.isHetatm[a] ? "HETATM" : "ATOM",
        numbers::integer(serial),
        symbol ? cifValue(*symbol) : ".",
        cifValue(s.atomName(atom)),
        t.altLoc[a] == 0 ? "." : cifValue(altCharacter(t.altLoc[a])),
        cifValue(r.compID),
        cifValue(c.labelAsymID),
        cifValue(r.entityID),
        optionalInteger(r.labelSeqID, "."),
        optionalInteger(r.authSeqID, "."),
        r.insCode && !r.insCode->empty() ? cifValue(*r.insCode) : "?",
        numbers::fixed(double(t.x[a]), 3),
        numbers::fixed(double(t.y[a]), 3),
        numbers::fixed(double(t.z[a]), 3),
        numbers::fixed(double(t.occupancy[a]), 2),
        numbers::fixed(double(t.bFactor[a]), 2),
        cifValue(c.authAsymID),
        numbers::integer(t.modelNumber[a]),
    };
    for (std::size_t k = 0; k < std::size(values); ++k) {
        if (k) out += ' ';
        out += values[k];
    }
    out += '\n';
}

std::string cif(const Structure& s, const std::vector<std::int64_t>& atoms, const std::string& heading) {
    // These names head the columns of the loop in the order appendAtomRow() writes its values, 18
    // of each.
    static constexpr std::string_view items[] = {"group_PDB",         "id",
                                                 "type_symbol",       "label_atom_id",
                                                 "label_alt_id",      "label_comp_id",
                                                 "label_asym_id",     "label_entity_id",
                                                 "label_seq_id",      "auth_seq_id",
                                                 "pdbx_PDB_ins_code", "Cartn_x",
                                                 "Cartn_y",           "Cartn_z",
                                                 "occupancy",         "B_iso_or_equiv",
                                                 "auth_asym_id",      "pdbx_PDB_model_num"};
    std::string out;
    out.reserve((atoms.size() + 32) * 96);
    // A line break in the id would end this comment line and leave the remainder to be read as CIF
    // content, so it is turned into a space first.
    out += "# Written by QUIB from " + oneLine(text::uppercased(s.id)) + " — " +
           numbers::integer(std::int64_t(atoms.size())) + " of " + numbers::integer(s.atomCount()) + " atoms.\n";
    out += "# Serials renumbered; author residue numbering kept.\n";
    out += "data_" + blockName(heading) + "\n";
    out += "#\nloop_\n";
    for (std::string_view item : items) {
        out += "_atom_site.";
        out += item;
        out += '\n';
    }
    // No TER records exist here, so serials match the row count and the last one equals the number
    // of atoms.
    std::int64_t serial = 1;
    for (std::int64_t i : atoms) appendAtomRow(out, s, i, serial++);
    out += "#\n";
    return out;
}

// The title, unless it is absent or holds nothing to read.
std::string heading(const Structure& s, const std::optional<std::string>& title) {
    // Trimming serves only to test for a blank title; the title is returned as given. pdb() and
    // blockName() each deal with its line breaks in their own way.
    if (title && !text::trimmed(oneLine(*title)).empty()) return *title;
    return s.id;
}

} // namespace

std::optional<CoordinateWriter::Refusal> CoordinateWriter::pdbRefusal(const Structure& structure,
                                                                      const Selection& selection) {
    const std::vector<std::int64_t> atoms = selectedAtoms(structure, selection);
    // The order of the checks decides which reason the user sees when several apply. Counting
    // atoms comes first, as it looks at no atom; the check of atoms plus chain ends comes last,
    // and its empty result means that the selection can be written.
    if (auto r = tooManyAtoms(std::int64_t(atoms.size()))) return r;
    if (auto r = residueNumberTooWide(structure, atoms)) return r;
    if (auto r = chainNameTooLong(structure, atoms)) return r;
    if (auto r = modelNumberTooWide(structure, atoms)) return r;
    if (auto r = valueTooWide(structure, atoms)) return r;
    return serialsTooWide(structure, atoms);
}

std::string CoordinateWriter::text(const Structure& structure, const Selection& selection, Format as,
                                   const std::optional<std::string>& title) {
    const std::vector<std::int64_t> atoms = selectedAtoms(structure, selection);
    const std::string head = heading(structure, title);
    // mmCIF leaves before the PDB checks, which is why no selection is refused for it.
    if (as == Format::cif) return cif(structure, atoms, head);
    // Must come before pdb(), which does not check widths itself. pdbRefusal() derives its atoms
    // from the same structure and selection, so the atoms checked are the atoms written.
    if (auto refusal = pdbRefusal(structure, selection)) throw *refusal;
    return pdb(structure, atoms, head);
}

} // namespace quib
