#include "QUIBData/Annotations/PredictedAlignedError.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "QUIBCore/Numbers.hpp"
#include "QUIBData/Annotations/StoredJSON.hpp"

namespace quib {

using Failure = PredictedAlignedError::Failure;
using nlohmann::json;

Failure Failure::ragged(std::int64_t expected, std::int64_t got) {
    Failure failure(Kind::ragged, "the matrix is ragged: a row of " + numbers::integer(got) + " in a " +
                                      numbers::integer(expected) + "-residue matrix");
    failure.expected = expected;
    failure.got = got;
    return failure;
}

Failure Failure::notJSON() { return Failure(Kind::notJSON, "this file is not JSON"); }

Failure Failure::beyondLimits(std::string message) { return Failure(Kind::beyondLimits, std::move(message)); }

Failure Failure::noMatrix() { return Failure(Kind::noMatrix, "this JSON carries no predicted_aligned_error matrix"); }

Failure Failure::badResidue(std::int64_t residues) {
    Failure failure(Kind::badResidue, "this JSON holds a residue number that is not a whole number from 1 to " +
                                          numbers::integer(residues));
    failure.residues = residues;
    return failure;
}

Failure Failure::oversized(std::int64_t residues, std::int64_t values) {
    Failure failure(Kind::oversized, "this JSON asks for a " + numbers::integer(residues) +
                                         "-residue matrix, larger than its " + numbers::integer(values) +
                                         " values can fill");
    failure.residues = residues;
    failure.values = values;
    return failure;
}

namespace {

// The record's members the reader uses.
enum class Member : std::uint8_t { other, maximum, rows, residue1, residue2, distance };

// A list member of the record as read: whether it is a list, whether every
// item is a number (flat) or a list of numbers (rows), and those numbers in
// order. Once neither holds the numbers are no longer kept.
struct List {
    bool list = false;
    bool flat = true;
    bool rows = true;
    std::vector<float> entries;
    // A residue list's numbers as integers, 0 (which names no residue) for a
    // number that is not whole or does not fit.
    std::vector<std::int64_t> residues;
    std::vector<std::size_t> lengths; // of each row
};

// A residue number as an exact integer, 0 when it is none.
template <typename Number>
std::int64_t residueNumber(Number value) {
    if constexpr (std::is_same_v<Number, double>)
        return storedjson::exactInteger(value).value_or(0);
    else if constexpr (std::is_unsigned_v<Number>)
        return value > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? 0 : std::int64_t(value);
    else
        return value;
}

// Reads the record while the parser walks the bytes, keeping only the
// members it needs, so no document is built. The record is the top-level
// object, or the first item of a top-level list that holds only objects.
// A later duplicate of a member replaces the earlier one, as it would in a
// parsed object.
class RecordReader final : public json::json_sax_t {
public:
    explicit RecordReader(std::size_t size) : size_(size) {}

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool string(string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool number_integer(number_integer_t value) override { return number(value); }
    bool number_unsigned(number_unsigned_t value) override { return number(value); }
    bool number_float(number_float_t value, const string_t&) override { return number(value); }

    bool start_object(std::size_t) override {
        if (tooDeep()) return false;
        if (depth_ == 0)
            openRecord();
        else if (topList_ && depth_ == 1) {
            if (items_++ == 0) openRecord();
        } else
            item(Shape::object);
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        if (inRecord_ && depth_ + 1 == recordDepth_) {
            inRecord_ = false;
            list_ = nullptr;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (tooDeep()) return false;
        if (depth_ == 0)
            topList_ = true;
        else if (topList_ && depth_ == 1)
            notObject();
        else if (List* list = item(Shape::list); list && depth_ == recordDepth_)
            list->list = true;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        // Once the first row is read the matrix's size is known: room for
        // all its rows, within what the bytes could hold (a number and its
        // separator take two at least).
        if (list_ && list_->rows && list_->lengths.size() == 1 && depth_ == recordDepth_ + 1) {
            const std::size_t length = list_->lengths.front();
            const std::size_t most = size_ / 2;
            list_->entries.reserve(length != 0 && length > most / length ? most : length * length);
        }
        return true;
    }
    bool key(string_t& name) override {
        if (inRecord_ && depth_ == recordDepth_) choose(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    PredictedAlignedError matrix() &&;
    // The parse stopped at a level beyond the limits.
    bool stoppedDeep() const noexcept { return stoppedDeep_; }

private:
    enum class Shape : std::uint8_t { number, list, object, other };

    // The parser's own stack grows a bit per level, but nothing deeper than
    // the limits is needed.
    bool tooDeep() {
        stoppedDeep_ = depth_ >= PredictedAlignedError::limits.deepestNesting;
        return stoppedDeep_;
    }
    void openRecord() {
        found_ = true;
        inRecord_ = true;
        recordDepth_ = depth_ + 1;
    }
    void notObject() {
        ++items_;
        objects_ = false;
    }

    void choose(const string_t& name) {
        member_ = name == "max_predicted_aligned_error" ? Member::maximum
                  : name == "predicted_aligned_error"   ? Member::rows
                  : name == "residue1"                  ? Member::residue1
                  : name == "residue2"                  ? Member::residue2
                  : name == "distance"                  ? Member::distance
                                                        : Member::other;
        list_ = nullptr;
        if (member_ == Member::maximum) maximum_ = PredictedAlignedError::defaultMaximum;
        if (member_ == Member::maximum || member_ == Member::other) return;
        list_ = &lists_[std::size_t(member_)];
        *list_ = List();
        // Only the matrix member may hold rows.
        list_->rows = member_ == Member::rows;
    }

    // Books a value of the record's current list member that is not a
    // top-level item; gives the list when a number there is to be kept.
    List* item(Shape shape) {
        if (!list_) return nullptr;
        switch (depth_ - recordDepth_) {
        case 0: // the member's value
            if (shape != Shape::list) list_ = nullptr;
            return list_;
        case 1: // an item of the list
            if (shape == Shape::number) {
                list_->rows = false;
                return list_->flat ? list_ : nullptr;
            }
            list_->flat = false;
            if (shape == Shape::list && list_->rows)
                list_->lengths.push_back(0);
            else
                list_->rows = false;
            return nullptr;
        case 2: // an entry of a row
            if (!list_->rows) return nullptr;
            if (shape == Shape::number) {
                ++list_->lengths.back();
                return list_;
            }
            list_->rows = false;
            return nullptr;
        default: return nullptr;
        }
    }

    bool other() {
        if (depth_ == 0) return true;
        if (topList_ && depth_ == 1)
            notObject();
        else
            item(Shape::other);
        return true;
    }

    // Entries become 32-bit floats straight from the type the parser read
    // them as, as converting a parsed value does.
    template <typename Number>
    bool number(Number value) {
        if (depth_ == 0) return true;
        if (topList_ && depth_ == 1) {
            notObject();
            return true;
        }
        if (inRecord_ && depth_ == recordDepth_ && member_ == Member::maximum) maximum_ = static_cast<float>(value);
        if (List* list = item(Shape::number)) {
            if (member_ == Member::residue1 || member_ == Member::residue2)
                list->residues.push_back(residueNumber(value));
            else
                list->entries.push_back(static_cast<float>(value));
        }
        return true;
    }

    const List* numbers(Member member) const {
        const List& list = lists_[std::size_t(member)];
        return list.list && list.flat ? &list : nullptr;
    }

    std::size_t size_;
    bool stoppedDeep_ = false;
    std::size_t depth_ = 0; // containers open
    bool topList_ = false;
    std::size_t items_ = 0; // of a top-level list
    bool objects_ = true;   // every item of a top-level list is an object
    bool found_ = false;
    bool inRecord_ = false;
    std::size_t recordDepth_ = 0; // the depth of the record's members
    Member member_ = Member::other;
    List* list_ = nullptr; // the current member's, while its value may still count
    float maximum_ = PredictedAlignedError::defaultMaximum;
    std::array<List, 6> lists_;
};

PredictedAlignedError fromRows(List&& rows, float maximum) {
    const std::size_t n = rows.lengths.size();
    if (n == 0) throw Failure::noMatrix();
    for (const std::size_t length : rows.lengths)
        if (length != n) throw Failure::ragged(std::int64_t(n), std::int64_t(length));
    return PredictedAlignedError(std::int64_t(n), std::move(rows.entries), maximum);
}

PredictedAlignedError fromTriples(const std::vector<std::int64_t>& first, const std::vector<std::int64_t>& second,
                                  const std::vector<float>& entries, float maximum) {
    const std::size_t k = entries.size();
    if (k == 0 || first.size() != k || second.size() != k) throw Failure::noMatrix();
    const std::int64_t n = *std::max_element(first.begin(), first.end());
    if (n < 1) throw Failure::noMatrix();
    // A number that is no whole number reads as 0 and is refused with those out of range.
    const auto outside = [n](std::int64_t number) { return number < 1 || number > n; };
    if (std::any_of(first.begin(), first.end(), outside) || std::any_of(second.begin(), second.end(), outside))
        throw Failure::badResidue(n);
    // The largest number alone sizes the matrix, so a short file must not ask
    // for more cells than it could plausibly fill.
    if (n > PredictedAlignedError::maximumCount || n * n > 4 * std::int64_t(k))
        throw Failure::oversized(n, std::int64_t(k));
    std::vector<float> values(std::size_t(n * n), 0.0f);
    for (std::size_t position = 0; position < k; ++position) {
        const std::int64_t row = first[position];
        const std::int64_t column = second[position];
        if (row >= 1 && row <= n && column >= 1 && column <= n)
            values[std::size_t((row - 1) * n + column - 1)] = entries[position];
    }
    return PredictedAlignedError(n, std::move(values), maximum);
}

PredictedAlignedError RecordReader::matrix() && {
    if (!found_ || !objects_) throw Failure::noMatrix();
    List& rows = lists_[std::size_t(Member::rows)];
    if (rows.list && rows.rows) return fromRows(std::move(rows), maximum_);
    const List* first = numbers(Member::residue1);
    const List* second = numbers(Member::residue2);
    const List* entries = numbers(Member::distance);
    if (!entries) entries = numbers(Member::rows);
    if (!first || !second || !entries) throw Failure::noMatrix();
    return fromTriples(first->residues, second->residues, entries->entries, maximum_);
}

} // namespace

PredictedAlignedError::PredictedAlignedError(std::int64_t count, std::vector<float> values, float maximum)
    : count_(count), values_(std::make_shared<const std::vector<float>>(std::move(values))), maximum_(maximum) {}

PredictedAlignedError PredictedAlignedError::read(std::string_view data) {
    if (auto refusal = limits.sizeRefusal(data.size(), "this file")) throw Failure::beyondLimits(std::move(*refusal));
    RecordReader reader(data.size());
    bool parsed = false;
    try {
        parsed = json::sax_parse(data.begin(), data.end(), &reader);
    } catch (const json::exception&) {}
    if (reader.stoppedDeep()) throw Failure::beyondLimits(limits.nestingRefusal("this file"));
    // Syntax, bad UTF-8, or a number beyond a double's range.
    if (!parsed) throw Failure::notJSON();
    return std::move(reader).matrix();
}

std::optional<float> PredictedAlignedError::value(std::int64_t aligned, std::int64_t scored) const {
    if (aligned < 0 || scored < 0 || aligned >= count_ || scored >= count_) return std::nullopt;
    // A matrix made directly may hold fewer entries than count squared; the
    // row test keeps aligned * count from overflowing.
    const std::vector<float>& entries = *values_;
    const auto n = std::uint64_t(count_);
    const auto row = std::uint64_t(aligned);
    if (row > entries.size() / n) return std::nullopt;
    const std::uint64_t index = row * n + std::uint64_t(scored);
    if (index >= entries.size()) return std::nullopt;
    return entries[index];
}

float PredictedAlignedError::worst() const {
    const std::vector<float>& entries = *values_;
    if (entries.empty()) return 0;
    float largest = entries.front();
    for (float entry : entries)
        if (entry > largest) largest = entry;
    return largest;
}

} // namespace quib
