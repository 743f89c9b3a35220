#pragma once

// The atom selection as a bitset, its structure functions and the engine's atom tests.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QUIBData/Model/SecondaryStructureKind.hpp"

namespace quib {

struct Structure;

// A set of atoms as a bitset over 0..<universe. Atom i is bit (i % 64) of
// word i / 64. Bits at and above the universe in the last word are always
// clear, so equality and counting can work word by word. Copies share the
// words until one of them is changed.
class Selection {
public:
    // The empty selection over no atoms.
    Selection() : Selection(0) {}
    // The empty selection over 0..<universe. A negative universe throws std::invalid_argument.
    explicit Selection(std::int64_t universe);
    // The listed atoms; indices outside 0..<universe are skipped.
    template <typename Range>
    requires requires(const Range& r) {
        std::begin(r);
        std::end(r);
    }
    Selection(std::int64_t universe, const Range& atoms) : Selection(collected(universe, atoms)) {}
    Selection(std::int64_t universe, std::initializer_list<std::int64_t> atoms)
        : Selection(universe, std::vector<std::int64_t>(atoms)) {}

    static Selection all(std::int64_t universe);
    // Takes ready-made words: resized to the universe's word count, surplus bits cleared.
    static Selection fromWords(std::int64_t universe, std::vector<std::uint64_t> words);

    std::int64_t universe() const { return universe_; }
    const std::vector<std::uint64_t>& words() const;
    // Writable words, unshared first. Do not keep the reference across a copy
    // of this selection, or the copy would see later writes. Callers must leave
    // the surplus bits above the universe clear.
    std::vector<std::uint64_t>& mutableWords();

    bool contains(std::int64_t atom) const {
        if (atom < 0 || atom >= universe_) return false;
        return ((*words_)[wordOf(atom)] & bitOf(atom)) != 0;
    }
    std::int64_t count() const;
    bool isEmpty() const;
    std::vector<std::int64_t> atomIndices() const;

    void insert(std::int64_t atom);
    void remove(std::int64_t atom);

    // Each keeps the receiver's universe and combines the words both operands have.
    Selection unionWith(const Selection& other) const;
    Selection intersection(const Selection& other) const;
    Selection subtracting(const Selection& other) const;
    Selection inverted() const;

    // Whether two selections hold the very same word storage.
    bool sharesStorageWith(const Selection& other) const { return words_ == other.words_; }

    friend bool operator==(const Selection& a, const Selection& b);

    // Sets atoms one at a time or a run at a time in words no selection shares
    // yet, then hands the words over uncopied: as cheap as writing them by hand.
    // Indices outside 0..<universe are skipped, so the surplus bits stay clear.
    class Builder {
    public:
        // A negative universe throws std::invalid_argument.
        explicit Builder(std::int64_t universe);

        void set(std::int64_t atom) {
            // Checked against the word count, which stays in a register where the
            // universe would be read again after every store; a negative index
            // wraps past the end, and build() clears bits set above the universe.
            const std::uint64_t k = std::uint64_t(atom) >> 6;
            if (k < words_.size()) words_[k] |= bitOf(atom);
        }
        // Atoms lo..<hi, clamped to the universe, a word at a time.
        void setRange(std::int64_t lo, std::int64_t hi) {
            if (lo < 0) lo = 0;
            if (hi > universe_) hi = universe_;
            if (lo >= hi) return;
            const std::size_t first = wordOf(lo), last = wordOf(hi - 1);
            const std::uint64_t head = ~std::uint64_t(0) << (lo & 63);
            const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((hi - 1) & 63));
            if (first == last) {
                words_[first] |= head & tail;
                return;
            }
            words_[first] |= head;
            for (std::size_t k = first + 1; k < last; ++k) words_[k] = ~std::uint64_t(0);
            words_[last] |= tail;
        }
        // The atoms set so far; the builder is left empty over no atoms.
        Selection build() &&;

    private:
        std::int64_t universe_;
        std::vector<std::uint64_t> words_;
    };

private:
    // The word and the bit of atom i, for 0 <= i.
    static std::size_t wordOf(std::int64_t atom) { return std::size_t(atom >> 6); }
    static std::uint64_t bitOf(std::int64_t atom) { return std::uint64_t(1) << (atom & 63); }

    struct Adopting {};
    Selection(Adopting, std::int64_t universe, std::vector<std::uint64_t> words);

    template <typename Range>
    static Selection collected(std::int64_t universe, const Range& atoms) {
        Builder out(universe);
        for (auto atom : atoms) out.set(std::int64_t(atom));
        return std::move(out).build();
    }

    void clearSurplusBits(std::vector<std::uint64_t>& w) const;

    std::int64_t universe_ = 0;
    // Never null. Allocated as a non-const vector so the unshared owner may write it.
    std::shared_ptr<const std::vector<std::uint64_t>> words_;
};

// Structure functions between atom selections and residue rows.
struct SelectionOps {
    SelectionOps() = delete;

    // The distinct residue rows owning a selected atom, ascending. Atoms beyond
    // the structure's table and rows outside its residues are passed over.
    static std::vector<std::int64_t> residueIndices(const Structure& structure, const Selection& selection);
    // Every atom of every residue that owns a selected atom.
    static Selection expandedToResidues(const Structure& structure, const Selection& selection);
    // Atom i is selected when test(i) is true; test is asked once per atom, ascending.
    template <typename Test>
    static Selection selection(const Structure& structure, Test&& test) {
        const std::int64_t n = atomCount(structure);
        Selection::Builder out(n);
        for (std::int64_t i = 0; i < n; ++i)
            if (test(i)) out.set(i);
        return std::move(out).build();
    }

private:
    static std::int64_t atomCount(const Structure& structure);
};

// The tests the selection engine hands to SelectionOps::selection. Each holds a
// reference to the structure, which must outlive it; per-residue and per-name
// answers are worked out once when the test is made, not per atom.
struct AtomTests {
    using Test = std::function<bool(std::int64_t)>;
    AtomTests() = delete;

    // A polypeptide polymer entity; or, when the entity is missing or a polymer
    // without a kind, one of the twenty standard amino acids; or, in a polymer
    // without a kind, a residue peptide-bonded into its chain.
    static bool isProteinResidue(const Structure& structure, std::int64_t residueRow);

    static Test everyAtom();
    static Test componentName(const Structure& structure, std::string name);
    static Test componentNameAndNumber(const Structure& structure, std::string name, std::int64_t authSeqID);
    // The atom's name, upper-cased, equals the given name.
    static Test atomName(const Structure& structure, std::string name);
    static Test authorChain(const Structure& structure, std::string authAsymID);
    static Test proteinBackbone(const Structure& structure);
    // Codes are per residue row; rows beyond them count as coil.
    static Test helices(const Structure& structure, std::vector<SecondaryStructureKind> codes);
    static Test sheets(const Structure& structure, std::vector<SecondaryStructureKind> codes);
    static Test loops(const Structure& structure, std::vector<SecondaryStructureKind> codes);
};

} // namespace quib
