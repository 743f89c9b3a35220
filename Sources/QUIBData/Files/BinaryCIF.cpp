/*
 * Reads BinaryCIF, a MessagePack tree of encoded columns, into the CIFDocument that MMCIFReader
 * turns into a Structure. document() parses the tree, adds up the atoms its blocks declare and
 * creates one Decoder whose memory budget is shared by the whole file. For each column the Decoder
 * undoes the encodings from last to first, applies the mask and writes the values as CIF text.
 * Decoded strings stay views into the tree until that last step, so the tree must outlive the
 * decoding. Malformed encodings, overlong columns and exceeded budgets end the read with a
 * BinaryCIFError.
 */
#include "QUIBData/Files/BinaryCIF.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "QUIBCore/Files.hpp"
#include "QUIBCore/InputLimits.hpp"
#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Files/MMCIFReader.hpp"
#include "QUIBData/Files/MessagePack.hpp"

namespace quib {

// MARK: - Errors

BinaryCIFError BinaryCIFError::missingColumnData(std::string category, std::string column) {
    BinaryCIFError e(Kind::missingColumnData, "column " + category + "." + column + " has no data");
    // Moved only after the message has been joined from both names; the other way round, the
    // message could be built from emptied strings.
    e.category = std::move(category);
    e.column = std::move(column);
    return e;
}

BinaryCIFError BinaryCIFError::unknownEncoding(std::string name) {
    BinaryCIFError e(Kind::unknownEncoding, "unknown BinaryCIF encoding '" + name + "'");
    e.text = std::move(name);
    return e;
}

BinaryCIFError BinaryCIFError::badEncodingParameters(std::string text) {
    BinaryCIFError e(Kind::badEncodingParameters, "encoding '" + text + "' has missing or invalid parameters");
    e.text = std::move(text);
    return e;
}

BinaryCIFError BinaryCIFError::tooManyAtoms(std::int64_t declared) {
    BinaryCIFError e(Kind::tooManyAtoms, "atom_site declares " + numbers::integer(declared) + " atoms, more than the " +
                                             numbers::integer(limits::structureAtoms) +
                                             " QUIB reads in one structure");
    e.count = declared;
    return e;
}

BinaryCIFError BinaryCIFError::moreValuesThanRows(std::string category, std::string column, std::int64_t values,
                                                  std::int64_t rows) {
    BinaryCIFError e(Kind::moreValuesThanRows, "column " + category + "." + column + " holds " +
                                                   numbers::integer(values) + " values, but " + category +
                                                   " declares " + numbers::integer(rows) +
                                                   (rows == 1 ? " row" : " rows"));
    // The count and rows fields keep the numbers of the message, so a caller need not parse them
    // out of the text.
    e.category = std::move(category);
    e.column = std::move(column);
    e.count = values;
    e.rows = rows;
    return e;
}

BinaryCIFError BinaryCIFError::beyondBudget(std::int64_t atoms, std::uint64_t bytes) {
    // One atom gives "its 1 atom", two give "its 2 atoms", and zero or fewer gives the wording for
    // a file without atoms.
    const std::string whose =
        atoms > 0 ? "its " + numbers::integer(atoms) + (atoms == 1 ? " atom" : " atoms") : "a file with no atoms";
    BinaryCIFError e(Kind::beyondBudget,
                     "the columns decode to more than the " + files::readableSize(bytes) + " " + whose + " can need");
    e.count = atoms;
    // For this kind of error, rows carries the budget in bytes, not a row count, capped at the
    // largest value the signed field can hold.
    e.rows = std::int64_t(std::min<std::uint64_t>(bytes, INT64_MAX));
    return e;
}

BinaryCIFError BinaryCIFError::notAMap() {
    return BinaryCIFError(Kind::notAMap, "BinaryCIF root is not a MessagePack map");
}

BinaryCIFError BinaryCIFError::noDataBlocks() {
    return BinaryCIFError(Kind::noDataBlocks, "BinaryCIF has no dataBlocks");
}

namespace {

using Value = MessagePackValue;
using Bytes = std::span<const std::uint8_t>;

// One column while its encodings are undone.
struct Decoded {
    // Tells which vector holds the column. For texts two are in use: integers has one entry per
    // row, and each entry picks a string from pieces.
    enum class Kind : std::uint8_t { integers, reals, texts };
    Kind kind = Kind::integers;
    std::vector<std::int64_t> integers; // also the piece of each text entry
    std::vector<double> reals;
    std::vector<std::string_view> pieces; // texts: views into the tree's string data

    // For texts this counts the rows, not the distinct strings: entries 0, 1, 0 over two pieces
    // give a size of 3.
    std::size_t size() const { return kind == Kind::reals ? reals.size() : integers.size(); }
};

// An absent key and a value that does not read as an integer both give nullopt, so callers test
// once for a missing or invalid parameter.
std::optional<std::int64_t> integerParameter(const Value& encoding, std::string_view key) {
    const Value* v = encoding[key];
    return v ? v->intValue() : std::nullopt;
}

std::optional<double> numberParameter(const Value& encoding, std::string_view key) {
    const Value* v = encoding[key];
    return v ? v->doubleValue() : std::nullopt;
}

// The result is a view into the tree or the fallback itself, so it must not outlive either. A
// value that is not a string counts as absent.
std::string_view textOr(const Value& map, std::string_view key, std::string_view fallback = {}) {
    const Value* v = map[key];
    if (!v) return fallback;
    return v->stringValue().value_or(fallback);
}

[[noreturn]] void bad(std::string text) { throw BinaryCIFError::badEncodingParameters(std::move(text)); }

template <typename T>
T readLittle(const std::uint8_t* at) {
    // The file's numbers are little-endian, so a big-endian machine takes the bytes in reverse.
    // Copying through an array also avoids a misaligned read, because a blob may start at any
    // address.
    std::uint8_t ordered[sizeof(T)];
    for (std::size_t k = 0; k < sizeof(T); ++k)
        ordered[k] = std::endian::native == std::endian::little ? at[k] : at[sizeof(T) - 1 - k];
    T v;
    std::memcpy(&v, ordered, sizeof(T));
    return v;
}

template <typename T>
std::vector<std::int64_t> integersOf(Bytes bytes) {
    // Rounds down, so trailing bytes too few for a whole value are dropped: 7 bytes of 32-bit
    // integers give one value.
    const std::size_t n = bytes.size() / sizeof(T);
    std::vector<std::int64_t> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = std::int64_t(readLittle<T>(bytes.data() + k * sizeof(T)));
    return out;
}

// Widens the raw bytes to 64-bit integers or to doubles, as the type code says. Unsigned 32-bit
// values fit in the signed 64-bit result unchanged, so the later integer steps need one type only.
Decoded byteArray(Bytes bytes, std::int64_t type) {
    Decoded d;
    switch (type) {
    case 1: d.integers = integersOf<std::int8_t>(bytes); break;
    case 2: d.integers = integersOf<std::int16_t>(bytes); break;
    case 3: d.integers = integersOf<std::int32_t>(bytes); break;
    case 4: d.integers = integersOf<std::uint8_t>(bytes); break;
    case 5: d.integers = integersOf<std::uint16_t>(bytes); break;
    case 6: d.integers = integersOf<std::uint32_t>(bytes); break;
    case 32: {
        d.kind = Decoded::Kind::reals;
        d.reals.resize(bytes.size() / 4);
        // Goes through an unsigned integer of the same width, so the byte order is settled before
        // the bits are taken as a float.
        for (std::size_t k = 0; k < d.reals.size(); ++k)
            d.reals[k] = double(std::bit_cast<float>(readLittle<std::uint32_t>(bytes.data() + 4 * k)));
        break;
    }
    case 33: {
        d.kind = Decoded::Kind::reals;
        d.reals.resize(bytes.size() / 8);
        for (std::size_t k = 0; k < d.reals.size(); ++k)
            d.reals[k] = std::bit_cast<double>(readLittle<std::uint64_t>(bytes.data() + 8 * k));
        break;
    }
    default: bad("ByteArray srcType " + std::to_string(type));
    }
    return d;
}

// Reals toward zero; one that no 64-bit integer holds cannot feed an integer step.
std::vector<std::int64_t> asInts(Decoded&& d) {
    // Integers are handed over without a copy, reals go on to the conversion below, and texts are
    // refused because their integers are string positions, not values.
    switch (d.kind) {
    case Decoded::Kind::integers: return std::move(d.integers);
    case Decoded::Kind::texts: bad("a string column cannot be the input to a numeric encoding");
    case Decoded::Kind::reals: break;
    }
    std::vector<std::int64_t> out(d.reals.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double t = std::trunc(d.reals[k]);
        // Written as a negated range test so that NaN fails it too. The upper bound is exclusive
        // because 2^63 is one more than the largest 64-bit integer; casting a value outside the
        // range would be undefined. Within it, -2.7 becomes -2.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) bad("real value outside the integer range");
        out[k] = std::int64_t(t);
    }
    return out;
}

// Turns differences into running sums, overwriting its own copy of the values: origin 10 with 0,
// 1, 1 gives 10, 11, 12.
std::vector<std::int64_t> delta(std::vector<std::int64_t> values, std::int64_t origin) {
    std::int64_t running = origin;
    for (std::int64_t& v : values) {
        if (__builtin_add_overflow(running, v, &running)) bad("Delta overflow");
        v = running;
    }
    return values;
}

// Rebuilds integers that were split to fit a narrow type. An entry equal to a limit means that
// more follows, and the first other entry ends the sum. With signed single bytes, 127, 127, 10
// gives 264, and a plain 127 is stored as 127, 0.
std::vector<std::int64_t> integerPacking(const std::vector<std::int64_t>& values, std::int64_t byteCount,
                                         bool isUnsigned) {
    const std::int64_t upper = isUnsigned ? (byteCount == 1 ? 0xFF : 0xFFFF) : (byteCount == 1 ? 0x7F : 0x7FFF);
    const std::int64_t lower = byteCount == 1 ? -0x80 : -0x8000;
    auto isLimit = [&](std::int64_t v) { return v == upper || (!isUnsigned && v == lower); };
    std::vector<std::int64_t> out;
    // Each output value uses up at least one input value, so the result is never longer than the
    // input and this reservation is enough.
    out.reserve(values.size());
    std::size_t k = 0;
    while (k < values.size()) {
        std::int64_t sum = 0;
        bool ended = false;
        while (k < values.size() && !ended) {
            const std::int64_t v = values[k++];
            if (__builtin_add_overflow(sum, v, &sum)) bad("IntegerPacking overflow");
            ended = !isLimit(v);
        }
        // Also reached when the input stops on a limit value; the sum so far is then kept as the
        // last value.
        out.push_back(sum);
    }
    return out;
}

std::string integerText(std::int64_t v) {
    // The longest 64-bit integer takes 20 characters with its sign. to_chars writes no terminating
    // zero, so the string ends at the pointer it returns.
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Whole numbers as integers; otherwise the shortest text that reads back,
// judged as a 32-bit float when the value is one.
std::string realText(double x) {
    // The bound keeps the cast within the integer range, and 12.0 is written as 12.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) return integerText(std::int64_t(x));
    char buffer[64];
    if (!std::isnan(x) && std::fabs(x) <= double(FLT_MAX)) {
        const float f = float(x);
        // A 32-bit 0.1 widened to double would print as 0.10000000149011612; printed as a float it
        // is 0.1 again. The FLT_MAX test comes first because narrowing a larger value would be
        // undefined.
        if (double(f) == x) return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, f).ptr);
    }
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// One instance serves all columns of a file, so what one column draws from the budget is gone for
// the next. The category, column and row count of the current column are kept as members, which
// lets nested steps check lengths and name the column in errors.
class Decoder {
public:
    // Decoded data may legitimately dwarf the file (a run-length column of
    // a million identical values takes a few bytes), so what a file may make
    // us hold follows what it declares instead: values for the atoms its
    // atom_site rows declare and for what lies beside them, each column no
    // longer than its category's rows. Every allocation the file's bytes do
    // not bound is checked against both before it is made.
    explicit Decoder(std::int64_t atoms) : atoms_(atoms) {
        const std::uint64_t values =
            std::uint64_t(limits::binaryCIFValuesPerAtom) * std::uint64_t(std::max<std::int64_t>(atoms, 0)) +
            std::uint64_t(limits::binaryCIFValuesBeyondAtoms);
        // The budget is in bytes, counted as room for that many CIFValues. whole_ keeps the
        // starting amount for the error message while budget_ shrinks.
        budget_ = whole_ = values * sizeof(CIFValue);
    }

    // The values of one column of a category declaring `rows` rows.
    std::vector<CIFValue> values(const Value& column, const std::string& category, const std::string& name,
                                 std::int64_t rows) {
        const Value* data = column["data"];
        if (!data) throw BinaryCIFError::missingColumnData(category, name);
        // Set before decoding, because runLength() and tooLong() read them. The pointers refer to
        // the caller's strings and are good only during this call.
        category_ = &category;
        column_ = &name;
        // A negative row count is taken as zero, so any value in such a column is refused as too
        // many.
        rows_ = std::max<std::int64_t>(rows, 0);
        Decoded decoded = decode(*data);
        std::optional<Decoded> mask;
        // A mask that is not a map, such as a nil, means no mask. One that decodes to reals or
        // texts is ignored after its length check.
        if (const Value* m = column["mask"]; m && m->mapValue()) {
            Decoded d = decode(*m);
            if (std::uint64_t(d.size()) > std::uint64_t(rows_)) tooLong(std::uint64_t(d.size()));
            if (d.kind == Decoded::Kind::integers) mask = std::move(d);
        }

        const std::size_t n = decoded.size();
        // Only a longer column is refused; a shorter one is passed on with the values it has.
        if (std::uint64_t(n) > std::uint64_t(rows_)) tooLong(std::uint64_t(n));
        // Charged before the reservation and never given back, since the values go into the
        // document.
        charge(n, sizeof(CIFValue));
        std::vector<CIFValue> out;
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k) {
            // With values 5, 7, 9 and mask 0, 1, 2 the result is 5, inapplicable, unknown. Rows
            // past the end of a shorter mask keep their values.
            if (mask && k < mask->integers.size()) {
                const std::int64_t m = mask->integers[k];
                if (m == 1) {
                    out.push_back(CIFValue::inapplicable());
                    continue;
                }
                if (m == 2) {
                    out.push_back(CIFValue::unknown());
                    continue;
                }
            }
            switch (decoded.kind) {
            case Decoded::Kind::integers: out.push_back(CIFValue::makeText(integerText(decoded.integers[k]))); break;
            case Decoded::Kind::reals: out.push_back(CIFValue::makeText(realText(decoded.reals[k]))); break;
            case Decoded::Kind::texts: {
                const std::int64_t piece = decoded.integers[k];
                // An entry that points at no string, a negative one included, becomes unknown
                // instead of failing the file.
                if (piece < 0 || std::uint64_t(piece) >= decoded.pieces.size()) {
                    out.push_back(CIFValue::unknown());
                } else {
                    const std::string_view text = decoded.pieces[std::size_t(piece)];
                    // Rows that share one piece each get their own copy, so a 100-byte string used
                    // by 1,000 rows draws 100,000 bytes. Texts of up to 14 bytes are covered by
                    // the CIFValue charge alone.
                    if (text.size() > 14) charge(1, text.size());
                    out.push_back(CIFValue::makeText(std::string(text)));
                }
                break;
            }
            }
        }
        return out;
    }

private:
    [[noreturn]] void tooLong(std::uint64_t values) const {
        throw BinaryCIFError::moreValuesThanRows(*category_, *column_,
                                                 std::int64_t(std::min<std::uint64_t>(values, INT64_MAX)), rows_);
    }
    [[noreturn]] void overBudget() const { throw BinaryCIFError::beyondBudget(atoms_, whole_); }
    void charge(std::uint64_t count, std::uint64_t each) {
        // Dividing avoids the overflow that count * each could have. With 100 bytes left and 8 a
        // value, 12 values pass and leave 4, while 13 are refused. The size per value must not be
        // zero.
        if (count > budget_ / each) overBudget();
        budget_ -= count * each;
    }
    // For a step's working array, held only while the column is decoded.
    void affordOrRefuse(std::uint64_t count, std::uint64_t each) const {
        if (count > budget_ / each) overBudget();
    }

    // Serves both a column's data and its mask, which have the same shape: a list of encodings and
    // a binary blob.
    Decoded decode(const Value& encoded) {
        const Value* encoding = encoded["encoding"];
        if (!encoding || !encoding->arrayValue()) bad("encoding list absent");
        const Value* data = encoded["data"];
        if (!data || !data->binaryValue()) bad("data blob absent");
        return decodeChain(*encoding->arrayValue(), Bytes(*data->binaryValue()));
    }

    // Undoes the encodings from the last applied to the first.
    Decoded decodeChain(const Value::Array& encodings, Bytes raw) {
        // Set once a step has turned the raw bytes into values, so a later ByteArray step cannot
        // start from them again. It differs from currentIsRaw, which tells where the next step
        // takes its input.
        bool rawConsumed = false;
        bool currentIsRaw = true; // the column is still the raw bytes, not yet widened
        Decoded current;
        // Gives the next step its integers. Without a ByteArray step the raw bytes count as
        // unsigned 8-bit values. Otherwise current is moved from, so it must not be read again
        // until the loop assigns the step's result.
        auto currentInts = [&]() -> std::vector<std::int64_t> {
            if (currentIsRaw) {
                currentIsRaw = false;
                affordOrRefuse(raw.size(), sizeof(std::int64_t));
                return std::vector<std::int64_t>(raw.begin(), raw.end());
            }
            return asInts(std::move(current));
        };

        // For FixedPoint, Delta, ByteArray the bytes are read first, then summed, then divided.
        // With factor 1000 and origin 0, the integers 1500 and 20 become 1500 and 1520, then 1.5
        // and 1.52.
        for (auto step = encodings.rbegin(); step != encodings.rend(); ++step) {
            const Value& encoding = *step;
            std::string_view name;
            // The name is looked up under "kind" first and under "type" only when that gives no
            // text.
            if (encoding.mapValue()) name = textOr(encoding, "kind", textOr(encoding, "type"));
            if (!encoding.mapValue() || name.empty()) throw BinaryCIFError::unknownEncoding(std::string(name));

            Decoded next;
            if (name == "ByteArray") {
                std::optional<std::int64_t> type = integerParameter(encoding, "type");
                // When "type" holds the encoding's name it yields no integer, and the type code is
                // looked up here instead.
                if (!type) type = integerParameter(encoding, "srcType");
                if (!type || rawConsumed) bad("ByteArray");
                // Widened to eight bytes a value, at most eight times the raw bytes.
                affordOrRefuse(raw.size(), sizeof(std::int64_t));
                next = byteArray(raw, *type);
                rawConsumed = true;
            } else if (name == "FixedPoint") {
                const std::optional<double> factor = numberParameter(encoding, "factor");
                // A zero factor would turn the division below into infinities or NaN.
                if (!factor || *factor == 0) bad("FixedPoint");
                next.kind = Decoded::Kind::reals;
                const std::vector<std::int64_t> ints = currentInts();
                next.reals.resize(ints.size());
                for (std::size_t k = 0; k < ints.size(); ++k) next.reals[k] = double(ints[k]) / *factor;
            } else if (name == "IntervalQuantization") {
                const std::optional<double> min = numberParameter(encoding, "min");
                const std::optional<double> max = numberParameter(encoding, "max");
                const std::optional<std::int64_t> steps = integerParameter(encoding, "numSteps");
                // The range is divided by the number of steps less one, so fewer than two steps
                // would divide by zero or less.
                if (!min || !max || !steps || *steps < 2) bad("IntervalQuantization");
                // With min 0, max 1 and 5 steps the spacing is 0.25, and the stored integer 3
                // becomes 0.75.
                const double size = (*max - *min) / double(*steps - 1);
                next.kind = Decoded::Kind::reals;
                const std::vector<std::int64_t> ints = currentInts();
                next.reals.resize(ints.size());
                for (std::size_t k = 0; k < ints.size(); ++k) next.reals[k] = *min + size * double(ints[k]);
            } else if (name == "RunLength") {
                // srcSize must be present, but its value is not used; the length comes from the
                // runs themselves.
                if (!integerParameter(encoding, "srcSize")) bad("RunLength");
                next.integers = runLength(currentInts());
            } else if (name == "Delta") {
                // A missing origin counts as zero, so the first value is then the first
                // difference.
                next.integers = delta(currentInts(), integerParameter(encoding, "origin").value_or(0));
            } else if (name == "IntegerPacking") {
                const std::optional<std::int64_t> byteCount = integerParameter(encoding, "byteCount");
                if (!byteCount || !integerParameter(encoding, "srcSize")) bad("IntegerPacking");
                bool isUnsigned = false;
                // The flag may be a boolean or an integer, where nonzero means unsigned; when
                // absent the values are signed.
                if (const Value* flag = encoding["isUnsigned"]) {
                    if (const std::optional<bool> b = flag->boolValue())
                        isUnsigned = *b;
                    else
                        isUnsigned = flag->intValue().value_or(0) != 0;
                }
                next.integers = integerPacking(currentInts(), *byteCount, isUnsigned);
            } else if (name == "StringArray") {
                // rawConsumed goes in by reference because this step may use up the raw bytes
                // itself, through a nested list of encodings.
                next = stringArray(encoding, raw, rawConsumed, currentInts);
            } else {
                throw BinaryCIFError::unknownEncoding(std::string(name));
            }
            current = std::move(next);
            // Needed because ByteArray, and StringArray with its own data encoding, do not call
            // currentInts(), which would otherwise clear this.
            currentIsRaw = false;
        }
        // Reached with the flag still set only when the list of encodings is empty; the bytes are
        // then the values, read as unsigned.
        if (currentIsRaw) {
            affordOrRefuse(raw.size(), sizeof(std::int64_t));
            current.integers.assign(raw.begin(), raw.end());
        }
        return current;
    }

    // Expands pairs of value and count: 7, 3, 9, 2 becomes 7, 7, 7, 9, 9. A last value without a
    // count is dropped. The first pass only checks and adds up the counts, so an excessive total
    // is refused before memory is reserved for it.
    std::vector<std::int64_t> runLength(const std::vector<std::int64_t>& pairs) {
        const std::size_t n = pairs.size() / 2;
        std::uint64_t total = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::int64_t count = pairs[2 * k + 1];
            if (count < 0) bad("RunLength negative run");
            // Saturating: the words give the total when it is one.
            if (__builtin_add_overflow(total, std::uint64_t(count), &total)) total = UINT64_MAX;
        }
        // A column's values, its mask's and its strings' offsets (one more)
        // are each as many as the category's rows at most.
        if (total > std::uint64_t(rows_) + 1) tooLong(total);
        // Expanded runs are the one step whose output the file's size does
        // not bound, so they draw on the budget for good.
        charge(total, sizeof(std::int64_t));
        std::vector<std::int64_t> out;
        out.reserve(std::size_t(total));
        // The first pass has ruled out negative counts, so the conversion to an unsigned size
        // keeps them as they are.
        for (std::size_t k = 0; k < n; ++k) out.insert(out.end(), std::size_t(pairs[2 * k + 1]), pairs[2 * k]);
        return out;
    }

    // Builds a text column from three parts: an entry per row, one long string, and the offsets
    // that cut it. With "ALAGLY", offsets 0, 3, 6 and entries 0, 1, 0 the rows read ALA, GLY, ALA.
    template <typename Ints>
    Decoded stringArray(const Value& encoding, Bytes raw, bool& rawConsumed, Ints& currentInts) {
        Decoded d;
        d.kind = Decoded::Kind::texts;
        const Value* dataEncoding = encoding["dataEncoding"];
        // With a data encoding of its own the step decodes the raw bytes through that nested list.
        // If an earlier step has already used them, or there is no such list, the current integers
        // are the entries.
        if (!rawConsumed && dataEncoding && dataEncoding->arrayValue()) {
            d.integers = asInts(decodeChain(*dataEncoding->arrayValue(), raw));
            rawConsumed = true;
        } else {
            d.integers = currentInts();
        }

        const Value* stringData = encoding["stringData"];
        if (!stringData || !stringData->stringValue()) bad("StringArray stringData");
        const Value* offsetsBlob = encoding["offsets"];
        const Value* offsetEncoding = encoding["offsetEncoding"];
        if (!offsetsBlob || !offsetsBlob->binaryValue() || !offsetEncoding || !offsetEncoding->arrayValue())
            bad("StringArray offsets");
        // The offsets come from a separate blob with their own list of encodings, so this nested
        // call leaves the column's raw bytes and flags alone.
        const std::vector<std::int64_t> offsets =
            asInts(decodeChain(*offsetEncoding->arrayValue(), Bytes(*offsetsBlob->binaryValue())));

        // Offsets count Unicode scalars; the text is valid UTF-8, so a scalar
        // starts at every byte that is not a continuation byte.
        const std::string_view text = *stringData->stringValue();
        std::vector<std::size_t> starts;
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
        // In pure ASCII text the scalar number is the byte position, so the table is built only
        // for other text.
        if (!ascii) {
            starts.reserve(text.size() + 1);
            for (std::size_t k = 0; k < text.size(); ++k)
                if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) starts.push_back(k);
            // The end of the text is added so that an offset equal to the scalar count can be
            // looked up. In "aéb", 4 bytes long, the table is 0, 1, 3, 4, and scalars 1 to 2 cover
            // bytes 1 to 3.
            starts.push_back(text.size());
        }
        const std::int64_t scalars = ascii ? std::int64_t(text.size()) : std::int64_t(starts.size() - 1);
        auto byteAt = [&](std::int64_t scalar) { return ascii ? std::size_t(scalar) : starts[std::size_t(scalar)]; };

        // Each pair of neighbouring offsets bounds one string, so fewer than two offsets give no
        // strings, and values() then reports the rows as unknown.
        if (offsets.size() > 1) {
            d.pieces.reserve(offsets.size() - 1);
            for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
                const std::int64_t from = offsets[k], to = offsets[k + 1];
                if (from < 0 || to < from || to > scalars) {
                    // An invalid pair still adds an empty piece; skipping it would shift the later
                    // pieces and make entries point at the wrong strings.
                    d.pieces.emplace_back();
                } else {
                    const std::size_t a = byteAt(from), b = byteAt(to);
                    d.pieces.push_back(text.substr(a, b - a));
                }
            }
        }
        return d;
    }

    std::int64_t atoms_;
    std::uint64_t budget_, whole_;
    // Null until values() runs; tooLong() dereferences both, so decoding must start from there.
    const std::string* category_ = nullptr;
    const std::string* column_ = nullptr;
    std::int64_t rows_ = 0;
};

// The atoms a block declares: atom_site's row count, refused beyond the most
// one structure may hold before anything is decoded.
std::int64_t declaredAtoms(const Value& block) {
    const Value* categories = block["categories"];
    if (!categories || !categories->arrayValue()) return 0;
    std::int64_t atoms = 0;
    for (const Value& category : *categories->arrayValue()) {
        std::string_view name = textOr(category, "name");
        // The name may come with or without its leading underscore; document() drops it in the
        // same way, so both see the same categories.
        if (!name.empty() && name.front() == '_') name.remove_prefix(1);
        if (name != "atom_site") continue;
        const Value* rows = category["rowCount"];
        const std::int64_t declared = rows ? rows->intValue().value_or(0) : 0;
        if (declared > limits::structureAtoms) throw BinaryCIFError::tooManyAtoms(declared);
        // If a block lists atom_site more than once, the largest count is used, not the sum.
        // Starting from zero also discards a negative count.
        atoms = std::max(atoms, declared);
    }
    return atoms;
}

} // namespace

CIFDocument BinaryCIFReader::document(std::span<const std::uint8_t> bytes) const {
    const MessagePackValue root = MessagePackReader(bytes).value();
    if (!root.mapValue()) throw BinaryCIFError::notAMap();
    const Value* blocks = root["dataBlocks"];
    if (!blocks || !blocks->arrayValue() || blocks->arrayValue()->empty()) throw BinaryCIFError::noDataBlocks();

    std::int64_t atoms = 0;
    // All blocks are counted before any column is decoded, because the Decoder needs its full
    // budget at the start. The limit on atoms applies to each block, not to this sum.
    for (const Value& blockValue : *blocks->arrayValue()) atoms += declaredAtoms(blockValue);
    Decoder decoder(atoms);
    CIFDocument document;
    document.blocks.reserve(blocks->arrayValue()->size());
    for (const Value& blockValue : *blocks->arrayValue()) {
        CIFDataBlock block;
        block.name = std::string(textOr(blockValue, "header"));
        const Value* categories = blockValue["categories"];
        if (categories && categories->arrayValue()) {
            for (const Value& categoryValue : *categories->arrayValue()) {
                std::string_view name = textOr(categoryValue, "name");
                if (!name.empty() && name.front() == '_') name.remove_prefix(1);
                CIFCategory category{std::string(name)};
                if (const Value* rows = categoryValue["rowCount"]) category.rowCount = rows->intValue().value_or(0);
                const Value* columns = categoryValue["columns"];
                if (columns && columns->arrayValue()) {
                    for (const Value& columnValue : *columns->arrayValue()) {
                        std::string item(textOr(columnValue, "name"));
                        // values() keeps pointers to both names while it runs, so item is moved
                        // only in the statement after it.
                        std::vector<CIFValue> values =
                            decoder.values(columnValue, category.name, item, category.rowCount);
                        // When two columns share a name, the later one replaces the earlier; its
                        // decoding has still drawn on the budget.
                        category.columns.insert_or_assign(std::move(item), std::move(values));
                    }
                }
                // Copied first, so that the key does not depend on a category being moved in the
                // same call. A repeated category replaces the earlier one whole, and their columns
                // are not merged.
                std::string key = category.name;
                block.categories.insert_or_assign(std::move(key), std::move(category));
            }
        }
        document.blocks.push_back(std::move(block));
    }
    return document;
}

Structure BinaryCIFReader::read(std::string_view bytes, std::string_view id) const {
    return MMCIFReader::read(document(bytes), id);
}

Structure BinaryCIFReader::read(const std::filesystem::path& contentsOf) const {
    // The id is the file name without its last extension, so model.bcif gives model.
    return read(files::readWhole(contentsOf, limits::binaryCIF), contentsOf.stem().string());
}

} // namespace quib
