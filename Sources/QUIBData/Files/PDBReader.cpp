#include "QUIBData/Files/PDBReader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBCore/Text.hpp"
#include "QUIBData/Model/ComponentCodes.hpp"
#include "QUIBData/Model/Element.hpp"
#include "QUIBData/Model/FamilyMotifs.hpp"
#include "QUIBData/Model/MotifRegions.hpp"

namespace quib {

namespace {

// Hydrogen to radon: the shared table stops short of the radioactive gaps
// (promethium, astatine, radon) and runs past radon, so this reader fills the
// one and cuts the other.
std::uint8_t lookup(std::string_view upperSymbol) {
    if (upperSymbol == "PM") return 61;
    if (upperSymbol == "AT") return 85;
    if (upperSymbol == "RN") return 86;
    const std::uint8_t z = Element::number(upperSymbol);
    return z <= 86 ? z : 0;
}

std::uint8_t lookup(char upperLetter) { return lookup(std::string_view(&upperLetter, 1)); }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// One line, addressed by 1-based character columns. ASCII lines (nearly all)
// index bytes directly; others step over UTF-8 sequences, malformed bytes
// counting one column each.
class Line {
public:
    explicit Line(std::string_view s) : s_(s), ascii_(text::isAscii(s)) {}

    // Byte offset of the column's first byte, or the line's end when it is shorter.
    std::size_t offset(std::size_t column, std::size_t from = 0, std::size_t fromColumn = 1) const {
        if (ascii_) return std::min(column - 1, s_.size());
        std::size_t k = from;
        for (std::size_t c = fromColumn; c < column && k < s_.size(); ++c) k += text::decodeAt(s_, k).second;
        return k;
    }
    bool hasAtLeast(std::size_t characters) const { return offset(characters) < s_.size(); }
    // Columns first to last inclusive, cut at the line's end.
    std::string_view raw(std::size_t first, std::size_t last) const {
        std::size_t begin = offset(first);
        std::size_t end = offset(last + 1, begin, first);
        return s_.substr(begin, end - begin);
    }
    std::string_view field(std::size_t first, std::size_t last) const {
        return text::trimmedHorizontalSpace(raw(first, last));
    }

private:
    std::string_view s_;
    bool ascii_;
};

std::optional<std::int32_t> parseInt32(std::string_view t) {
    auto v = numbers::parseInt64(t);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(*v);
}

// Plain decimal text only, finite as a 32-bit float: "nan", "inf" and hex
// forms are not numbers here, and a value past the float range is refused
// rather than stored as infinity, since later stages need finite coordinates.
std::optional<float> parseFloat(std::string_view t) {
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (!(isAsciiDigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
    std::string_view body = t;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (end != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as the nearest tiny value; overflow fails the finite test below.
        auto wide = numbers::parseDouble(body);
        if (!wide) return std::nullopt;
        value = float(*wide);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::uint8_t fromElementColumns(std::string_view columns) {
    std::string_view t = text::trimmedHorizontalSpace(columns);
    if (t.empty()) return 0;
    return lookup(text::uppercased(t));
}

} // namespace

PDBReader::Failure PDBReader::Failure::noAtoms() {
    return Failure(Kind::noAtoms, "this file has no ATOM or HETATM records, so there are no coordinates to read");
}

PDBReader::Failure PDBReader::Failure::notText() {
    return Failure(Kind::notText, "this file is not text QUIB can decode as a PDB entry");
}

PDBReader::Failure PDBReader::Failure::noFiniteCoordinates(std::int64_t atoms) {
    Failure f(Kind::noFiniteCoordinates,
              (atoms == 1 ? std::string("the file's one atom record has no x, y and z")
                          : "none of the file's " + numbers::integer(atoms) + " atom records has an x, y and z") +
                  " that read as finite numbers, so there is nothing to place");
    f.atoms = atoms;
    return f;
}

const std::vector<std::string>& PDBReader::readableExtensions() {
    static const std::vector<std::string> extensions{"pdb", "ent"};
    return extensions;
}

std::uint8_t PDBReader::element(std::string_view elementColumns, std::string_view name) {
    if (std::uint8_t z = fromElementColumns(elementColumns)) return z;
    // The letters of the leading run of letters and digits: "1HB" gives HB,
    // "C1'" gives C.
    std::u32string letters;
    for (std::size_t k = 0; k < name.size();) {
        auto [cp, len] = text::decodeAt(name, k);
        k += len;
        if (text::isLetter(cp))
            letters.push_back(cp);
        else if (!text::hasNumericValue(cp))
            break;
    }
    std::u32string up = text::decode(text::uppercased(text::encode(letters)));
    if (up.size() >= 2) {
        std::uint8_t pair = lookup(text::encode(up.substr(0, 2)));
        bool remoteness = std::u32string_view(U"CNOSP").find(up[0]) != std::u32string_view::npos &&
                          std::u32string_view(U"ABGDEZH").find(up[1]) != std::u32string_view::npos;
        if (pair && !remoteness) return pair;
    }
    if (up.empty()) return 0;
    return lookup(text::encode(up.substr(0, 1)));
}

std::uint8_t PDBReader::atomElement(std::string_view elementColumns, std::string_view nameColumns,
                                    std::string_view residueName) {
    if (std::uint8_t z = fromElementColumns(elementColumns)) return z;
    std::string_view name = text::trimmedHorizontalSpace(nameColumns);
    if (!text::isAscii(nameColumns)) return element({}, name);
    // Columns 13-14 hold the element symbol right-justified, so a name that
    // starts in column 14 has a one-letter element there. Reading the name
    // alone would make hydrogens such as HE1 and HG helium and mercury.
    auto at = [&](std::size_t k) { return k < nameColumns.size() ? text::asciiUpper(nameColumns[k]) : ' '; };
    const char first = at(0), second = at(1);
    const bool startsInColumn13 = !(first == ' ' || first == '\t');
    if (!startsInColumn13 || isAsciiDigit(first)) {
        // A digit in column 13 only numbers a hydrogen ("1HB "); its element is still in column 14.
        if (isAsciiLetter(second))
            if (std::uint8_t z = lookup(second)) return z;
        return element({}, name);
    }
    if (!isAsciiLetter(first)) return element({}, name);
    // Standard residues hold only one-letter elements, so a name starting in
    // column 13 there is a long hydrogen name (HG21, HO5') or a misaligned one;
    // elsewhere a four-character name starting with H is a hydrogen too.
    const bool fourCharacters = !(at(3) == ' ' || at(3) == '\t');
    if (ComponentRef::isStandard(text::trimmedHorizontalSpace(residueName)) || (first == 'H' && fourCharacters))
        if (std::uint8_t z = lookup(first)) return z;
    if (isAsciiLetter(second)) {
        const char pair[2] = {first, second};
        if (std::uint8_t z = lookup(std::string_view(pair, 2))) return z;
    }
    if (std::uint8_t z = lookup(first)) return z;
    return element({}, name);
}

std::string PDBReader::decodedText(std::string_view bytes) {
    // A byte-order mark is no part of the first record's name.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    bool utf8 = true;
    for (std::size_t k = 0; k < bytes.size();) {
        auto [cp, len] = text::decodeAt(bytes, k);
        if (cp == 0xFFFD && len == 1) {
            utf8 = false;
            break;
        }
        k += len;
    }
    if (utf8) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Structure PDBReader::read(const std::filesystem::path& contentsOf) {
    std::string bytes;
    std::error_code ec;
    if (std::filesystem::is_directory(contentsOf, ec)) throw Failure::notText();
    try {
        bytes = files::readWhole(contentsOf, limits::structureText);
    } catch (const NotRegularFile&) {
        throw; // its own words name the file and what it is
    } catch (const FileTooLarge&) {
        throw; // its own words give the size and the limit
    } catch (const FileError&) {
        throw Failure::notText();
    }
    std::string id = text::uppercased(contentsOf.stem().string());
    return read(decodedText(bytes), id);
}

namespace {

// The atoms, residues, chains and header facts read from the records, in
// file order. A residue or chain stays open until a record starts another.
struct RecordPass : AtomColumns {
    std::vector<Residue> residues;
    std::vector<Chain> chains;
    std::vector<std::string> atomNames;
    std::map<std::string, ComponentRef> components;
    std::set<std::int32_t> models;
    ExperimentalMethod method = ExperimentalMethod::unknown;
    std::optional<std::string> titleText;
    std::optional<std::string> entryID;
    std::int64_t leftOut = 0; // atom records whose coordinates are not finite numbers

    explicit RecordPass(std::string_view text) {
        for (std::size_t start = 0; start < text.size();) {
            std::size_t newline = text.find('\n', start);
            std::size_t stop = newline == std::string_view::npos ? text.size() : newline;
            std::string_view content = text.substr(start, stop - start);
            start = newline == std::string_view::npos ? text.size() : newline + 1;
            if (newline != std::string_view::npos && !content.empty() && content.back() == '\r')
                content.remove_suffix(1);
            const Line line(content);
            if (line.hasAtLeast(6)) record(line);
        }
        closeResidue();
        closeChain();
    }

private:
    static constexpr std::int64_t largestIndex = std::numeric_limits<std::int32_t>::max();

    std::int32_t model = 1;
    bool inChain = false;
    std::string chainID;
    std::int32_t chainModel = 0;
    bool inResidue = false;
    std::string residueName;
    std::optional<std::int64_t> residueNumber;
    std::string insertionCode;
    std::int64_t residueStart = 0, chainStart = 0;
    std::unordered_map<std::string, std::int32_t> nameIndex;

    void record(const Line& line) {
        const std::string_view record = line.field(1, 6);
        if (record == "ATOM" || record == "HETATM")
            atom(line, record == "HETATM");
        else if (record == "HEADER")
            header(line);
        else if (record == "TITLE")
            title(line);
        else if (record == "EXPDTA")
            experiment(line);
        else if (record == "MODEL")
            startModel(line);
        else if (record == "ENDMDL")
            endModel();
    }

    void atom(const Line& line, bool hetero) {
        auto ax = parseFloat(line.field(31, 38));
        auto ay = parseFloat(line.field(39, 46));
        auto az = parseFloat(line.field(47, 54));
        // An atom that cannot be placed (its coordinates not numbers, or not
        // finite ones) is left out before it opens a residue or a chain.
        if (!ax || !ay || !az || !std::isfinite(*ax) || !std::isfinite(*ay) || !std::isfinite(*az)) {
            ++leftOut;
            return;
        }

        enterChain(line.field(22, 22));
        enterResidue(line.field(18, 20), numbers::parseInt64(line.field(23, 26)), line.field(27, 27));

        if (std::int64_t(x.size()) >= largestIndex || std::int64_t(residues.size()) >= largestIndex)
            throw std::length_error("more atoms or residues than 32-bit indices can reach");

        const std::string_view nameColumns = line.raw(13, 16);
        std::string atomName(text::trimmedHorizontalSpace(nameColumns));
        auto [entry, added] = nameIndex.try_emplace(atomName, std::int32_t(atomNames.size()));
        if (added) atomNames.push_back(atomName);

        const std::string_view alt = line.field(17, 17);
        x.push_back(*ax);
        y.push_back(*ay);
        z.push_back(*az);
        occupancy.push_back(parseFloat(line.field(55, 60)).value_or(1.0f));
        bFactor.push_back(parseFloat(line.field(61, 66)).value_or(0.0f));
        elementZ.push_back(PDBReader::atomElement(line.field(77, 78), nameColumns, residueName));
        altLoc.push_back(alt.empty() ? 0 : std::uint8_t(alt.front()));
        nameID.push_back(entry->second);
        residueIndex.push_back(std::int32_t(residues.size()));
        serial.push_back(parseInt32(line.field(7, 11)).value_or(std::int32_t(x.size())));
        modelNumber.push_back(model);
        isHetatm.push_back(hetero ? 1 : 0);
        models.insert(model);
    }

    // A chain never spans two models, even where a MODEL record comes without
    // the ENDMDL that would have closed the previous one.
    void enterChain(std::string_view id) {
        if (inChain && chainModel == model && chainID == id) return;
        closeResidue();
        closeChain();
        chainID = std::string(id);
        chainModel = model;
        inChain = true;
    }

    void enterResidue(std::string_view name, std::optional<std::int64_t> number, std::string_view insertion) {
        if (inResidue && (residueName != name || residueNumber != number || insertionCode != insertion)) closeResidue();
        if (inResidue) return;
        residueName = std::string(name);
        residueNumber = number;
        insertionCode = std::string(insertion);
        inResidue = true;
        if (!components.contains(residueName))
            components.emplace(residueName, ComponentRef{residueName, {}, {}, {}, {}});
    }

    void closeResidue() {
        if (!inResidue) return;
        residues.push_back(Residue{residueName, residueNumber, residueNumber,
                                   insertionCode.empty() ? std::nullopt : std::optional<std::string>(insertionCode),
                                   std::int64_t(chains.size()),
                                   ComponentCodes::isHOH(residueName) ? "water" : "polymer", true,
                                   IndexRange{residueStart, std::int64_t(x.size())}});
        residueStart = std::int64_t(x.size());
        inResidue = false;
    }

    void closeChain() {
        if (!inChain) return;
        chains.push_back(Chain{chainID, chainID, "polymer", IndexRange{chainStart, std::int64_t(residues.size())}});
        chainStart = std::int64_t(residues.size());
        inChain = false;
    }

    void header(const Line& line) {
        if (!line.hasAtLeast(63)) return;
        std::string_view idField = line.field(63, 66);
        if (!idField.empty()) entryID = std::string(idField);
    }

    // Continuation lines join the title with a space.
    void title(const Line& line) {
        std::string_view part = line.field(11, 80);
        if (titleText) {
            *titleText += ' ';
            *titleText += part;
        } else {
            titleText = std::string(part);
        }
    }

    void experiment(const Line& line) {
        const std::string words = text::uppercased(line.field(11, 80));
        if (text::contains(words, "X-RAY"))
            method = ExperimentalMethod::xray;
        else if (text::contains(words, "NMR"))
            method = ExperimentalMethod::nmr;
        else if (text::contains(words, "ELECTRON MICROSCOPY"))
            method = ExperimentalMethod::electronMicroscopy;
        else if (text::contains(words, "NEUTRON"))
            method = ExperimentalMethod::neutron;
        else if (text::contains(words, "THEORETICAL") || text::contains(words, "PREDICT"))
            method = ExperimentalMethod::predicted;
    }

    // A MODEL record without a readable number counts on from the last.
    void startModel(const Line& line) {
        if (auto n = parseInt32(line.field(11, 14)))
            model = *n;
        else
            model = model == std::numeric_limits<std::int32_t>::max() ? model : model + 1;
    }

    void endModel() {
        closeResidue();
        closeChain();
    }
};

} // namespace

Structure PDBReader::read(std::string_view text, std::string_view id) {
    RecordPass pass(text);
    if (pass.x.empty()) throw pass.leftOut > 0 ? Failure::noFiniteCoordinates(pass.leftOut) : Failure::noAtoms();

    Structure s;
    s.id = pass.entryID ? *pass.entryID : std::string(id);
    s.title = pass.titleText && !pass.titleText->empty() ? pass.titleText : std::nullopt;
    s.atoms = pass.takeTable();
    s.residues = std::move(pass.residues);
    s.chains = std::move(pass.chains);
    s.entities.emplace("polymer",
                       StructureEntity{"polymer", EntityType::polymer, pass.titleText, std::nullopt, std::nullopt});
    s.components = std::move(pass.components);
    s.atomNames = std::move(pass.atomNames);
    s.modelNumbers.assign(pass.models.begin(), pass.models.end());
    s.atomsLeftOut = pass.leftOut;
    s.method = pass.method;

    if (auto found = FamilyMotifs::assignment(s)) MotifRegions::adopt(s, std::move(found->first), found->second);
    return s;
}

} // namespace quib
