#pragma once

// The residues of a wwPDB validation report that a figure draws, and the reader of its XML.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QUIBCore/Error.hpp"

namespace quib {

// For each modelled residue of the first model: its identity, its fit to the
// experimental density, its average B-factor and its backbone and side-chain
// classes, in the order of the file.
struct ValidationReport {
    struct Residue {
        std::string chain;
        std::int64_t number = 0;
        std::string name;
        std::string insertionCode; // blanks trimmed; empty when none
        std::optional<float> rsrz;
        std::optional<float> rscc;
        std::optional<float> rsr;
        std::optional<float> averageB;
        std::optional<std::string> ramachandran;
        std::optional<std::string> rotamer;
        friend bool operator==(const Residue&, const Residue&) = default;
    };

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { notXML, noResidues };

        static Failure notXML();
        static Failure noResidues();

        Kind kind;

        friend bool operator==(const Failure& a, const Failure& b) { return a.kind == b.kind; }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
    };

    // A residue is an RSRZ outlier when its RSRZ is greater than this.
    static constexpr float rsrzOutlier = 2;

    std::optional<std::string> entryID;
    std::vector<Residue> residues;

    // The whole document, read with no DTD and no entity beyond XML's own.
    // Names are compared as written, with no namespaces. The entry id is the
    // first "pdbid" of an "Entry" element; each "ModelledSubgroup" of model 1
    // (or of no stated model) with a chain and a whole "resnum" is a residue,
    // others are dropped; a measurement missing or not a number is absent.
    // Throws Failure: notXML for a document that is not well-formed,
    // noResidues for one that holds no residue.
    static ValidationReport read(std::string_view data);

    // The residues that carry an RSRZ, in report order.
    std::vector<Residue> rsrzTrace() const;
    // Residues whose RSRZ is greater than rsrzOutlier.
    std::int64_t outlierCount() const;
    // The first residue with this chain and number, whatever its insertion code.
    std::optional<Residue> residue(std::string_view chain, std::int64_t number) const;

    friend bool operator==(const ValidationReport&, const ValidationReport&) = default;
};

} // namespace quib

template <>
struct std::hash<quib::ValidationReport::Failure> {
    std::size_t operator()(const quib::ValidationReport::Failure& failure) const noexcept {
        return std::size_t(failure.kind);
    }
};
