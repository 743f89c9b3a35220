#pragma once

// Molecules typed as SMILES text, built by RDKit into a component and a one-residue structure.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Chemistry/ChemComponent.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Molecules typed as SMILES text, built by RDKit into a component and a
// one-residue structure that loads like any structure file.
struct SMILES {
    SMILES() = delete;

    // Why a SMILES text could not be built. description() is the quoted
    // text, " is not a molecule QUIB can build: " and the reason.
    class Refusal : public Error {
    public:
        Refusal(std::string smiles, std::string reason);

        std::string smiles; // trimmed, except when the text is empty after trimming
        std::string reason;

        friend bool operator==(const Refusal& a, const Refusal& b) {
            return a.smiles == b.smiles && a.reason == b.reason;
        }
    };

    struct Example {
        std::string_view name, smiles;
    };
    static constexpr std::array<Example, 4> examples{{
        {"aspirin", "CC(=O)Oc1ccccc1C(=O)O"},
        {"caffeine", "CN1C=NC2=C1C(=O)N(C)C(=O)N2C"},
        {"benzene", "c1ccccc1"},
        {"glucose", "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O"},
    }};

    // The parsed atoms and bonds, with ideal coordinates from one embedded,
    // minimised conformer when `embed` is true. The embedding's random seed
    // comes from the trimmed text, so the same text gives the same shape.
    // Throws Refusal.
    static ChemComponent component(std::string_view smiles, bool embed);
    // The embedded component as a one-residue structure (chain A, residue 1,
    // model 1, method predicted); bonds are inferred from the coordinates as
    // for any file. Throws Refusal, and the CIF and mmCIF readers' errors unchanged.
    static Structure structure(std::string_view smiles);
    // The version text of the RDKit build in use.
    static std::string engineVersion();
    // "SMI" and eight upper-case hex digits of a hash of the text: the same
    // text always gives the same 11-character identifier.
    static std::string identifier(std::string_view text);
};

} // namespace quib
