#pragma once

// The predicted aligned error matrix of a predicted model and the reader of its JSON file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"
#include "QUIBCore/JSONLimits.hpp"

namespace quib {

// For every ordered pair of residues of a predicted model, the error the
// predictor expects in the position of the scored residue when the model is
// superposed on the aligned residue. Rows are aligned residues, columns scored
// ones, both counted from 0: the entry of row i and column j stands at
// i * count + j. The entries are shared between copies, never changed.
class PredictedAlignedError {
public:
    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { ragged, notJSON, beyondLimits, noMatrix, oversized, badResidue };

        // A row of `got` numbers in an `expected`-residue matrix.
        static Failure ragged(std::int64_t expected, std::int64_t got);
        static Failure notJSON();
        // A file beyond `limits`, in its words.
        static Failure beyondLimits(std::string message);
        static Failure noMatrix();
        // A triple form whose largest residue number asks for more cells than
        // its values could fill, or for more than maximumCount residues.
        static Failure oversized(std::int64_t residues, std::int64_t values);
        // A triple form's residue number that is not a whole number from 1 to
        // its largest first residue number, `residues`.
        static Failure badResidue(std::int64_t residues);

        Kind kind;
        std::int64_t expected = 0; // ragged
        std::int64_t got = 0;      // ragged
        std::int64_t residues = 0; // oversized, badResidue
        std::int64_t values = 0;   // oversized

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind == b.kind && a.expected == b.expected && a.got == b.got && a.residues == b.residues &&
                   a.values == b.values;
        }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
    };

    // The most residues a triple form may ask for; a matrix form is bounded
    // by its own rows, which the file spells out.
    static constexpr std::int64_t maximumCount = 10'000;
    // The file is read as it is parsed, keeping four bytes per entry whatever
    // its size; a 2,700-residue model's file, the largest the service holds,
    // is about 45 MB, and the record is four levels deep.
    static constexpr JSONLimits limits{64u << 20, 16, "aligned-error files"};
    // The largest error when the file declares none.
    static constexpr float defaultMaximum = 31.75f;

    // As given, with no check; value() stays within `values` whatever they hold.
    PredictedAlignedError(std::int64_t count, std::vector<float> values, float maximum = defaultMaximum);

    // The bytes of a predicted-model service's file: a record (an object, or
    // the first of a list of objects) holding either the matrix as rows under
    // "predicted_aligned_error", or residue1/residue2 lists counted from 1
    // with the entries under "distance" (or a flat "predicted_aligned_error").
    // Mistyped values read as absent. Throws Failure; nothing partial.
    static PredictedAlignedError read(std::string_view data);

    std::int64_t count() const noexcept { return count_; }
    const std::vector<float>& values() const noexcept { return *values_; }
    // "max_predicted_aligned_error", or defaultMaximum.
    float maximum() const noexcept { return maximum_; }

    // The entry of row `aligned`, column `scored`; none outside the matrix.
    std::optional<float> value(std::int64_t aligned, std::int64_t scored) const;
    // The largest entry, 0 for an empty matrix.
    float worst() const;

    friend bool operator==(const PredictedAlignedError& a, const PredictedAlignedError& b) {
        return a.count_ == b.count_ && a.maximum_ == b.maximum_ && (a.values_ == b.values_ || *a.values_ == *b.values_);
    }

private:
    std::int64_t count_;
    std::shared_ptr<const std::vector<float>> values_;
    float maximum_;
};

} // namespace quib
