#include "QUIBData/Annotations/PredictedAlignedError.hpp"

#include <algorithm>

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

Failure Failure::noMatrix() { return Failure(Kind::noMatrix, "this JSON carries no predicted_aligned_error matrix"); }

Failure Failure::oversized(std::int64_t residues, std::int64_t values) {
    Failure failure(Kind::oversized, "this JSON asks for a " + numbers::integer(residues) +
                                         "-residue matrix, larger than its " + numbers::integer(values) +
                                         " values can fill");
    failure.residues = residues;
    failure.values = values;
    return failure;
}

namespace {

json parsed(std::string_view data) {
    try {
        return json::parse(data.begin(), data.end());
    } catch (const json::exception&) {
        // Syntax, bad UTF-8, or a number beyond a double's range.
        throw Failure::notJSON();
    }
}

// The object that holds the matrix: the top level itself, or the first of a
// non-empty list of objects.
const json* record(const json& top) {
    if (top.is_object()) return &top;
    if (!top.is_array() || top.empty()) return nullptr;
    for (const json& item : top)
        if (!item.is_object()) return nullptr;
    return &top.front();
}

bool allNumbers(const json& list) {
    if (!list.is_array()) return false;
    for (const json& item : list)
        if (!item.is_number()) return false;
    return true;
}

// The member as a list of numbers, or null.
const json* numberList(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && allNumbers(*found) ? &*found : nullptr;
}

PredictedAlignedError fromRows(const json& rows, float maximum) {
    const std::size_t n = rows.size();
    if (n == 0) throw Failure::noMatrix();
    for (const json& row : rows)
        if (row.size() != n) throw Failure::ragged(std::int64_t(n), std::int64_t(row.size()));
    std::vector<float> values;
    values.reserve(n * n);
    for (const json& row : rows)
        for (const json& entry : row) values.push_back(entry.get<float>());
    return PredictedAlignedError(std::int64_t(n), std::move(values), maximum);
}

PredictedAlignedError fromTriples(const json& first, const json& second, const json& entries, float maximum) {
    const std::size_t k = entries.size();
    if (k == 0 || first.size() != k || second.size() != k) throw Failure::noMatrix();
    // Residue numbers are whole numbers: a fraction, or a number beyond 64
    // bits, names no residue and sizes nothing.
    std::int64_t n = 0;
    for (const json& a : first)
        if (const auto number = storedjson::exactInteger(a)) n = std::max(n, *number);
    if (n < 1) throw Failure::noMatrix();
    // The largest number alone sizes the matrix, so a short file must not ask
    // for more cells than it could plausibly fill.
    if (n > PredictedAlignedError::maximumCount || n * n > 4 * std::int64_t(k))
        throw Failure::oversized(n, std::int64_t(k));
    const auto inRange = [n](const json& value) -> std::optional<std::int64_t> {
        const auto number = storedjson::exactInteger(value);
        if (!number || *number < 1 || *number > n) return std::nullopt;
        return *number - 1;
    };
    std::vector<float> values(std::size_t(n * n), 0.0f);
    for (std::size_t position = 0; position < k; ++position) {
        const auto row = inRange(first[position]);
        const auto column = inRange(second[position]);
        if (row && column) values[std::size_t(*row * n + *column)] = entries[position].get<float>();
    }
    return PredictedAlignedError(n, std::move(values), maximum);
}

} // namespace

PredictedAlignedError::PredictedAlignedError(std::int64_t count, std::vector<float> values, float maximum)
    : count_(count), values_(std::make_shared<const std::vector<float>>(std::move(values))), maximum_(maximum) {}

PredictedAlignedError PredictedAlignedError::read(std::string_view data) {
    const json top = parsed(data);
    const json* found = record(top);
    if (!found) throw Failure::noMatrix();
    const json& r = *found;

    float maximum = defaultMaximum;
    if (const auto declared = r.find("max_predicted_aligned_error"); declared != r.end() && declared->is_number())
        maximum = declared->get<float>();

    if (const auto rows = r.find("predicted_aligned_error"); rows != r.end() && rows->is_array()) {
        bool matrix = true;
        for (const json& row : *rows)
            if (!allNumbers(row)) {
                matrix = false;
                break;
            }
        if (matrix) return fromRows(*rows, maximum);
    }

    const json* first = numberList(r, "residue1");
    const json* second = numberList(r, "residue2");
    const json* entries = numberList(r, "distance");
    if (!entries) entries = numberList(r, "predicted_aligned_error");
    if (!first || !second || !entries) throw Failure::noMatrix();
    return fromTriples(*first, *second, *entries, maximum);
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
