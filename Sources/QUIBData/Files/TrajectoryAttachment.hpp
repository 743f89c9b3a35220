#pragma once

// A trajectory laid over the structure it was run on, each frame one model.

#include <cstdint>
#include <functional>
#include <string>

#include "QUIBCore/Error.hpp"
#include "QUIBData/Files/DCDReader.hpp"
#include "QUIBData/Model/Structure.hpp"

namespace quib {

// Lays a trajectory over the structure it was run on: every frame becomes one
// model made of copies of all the structure's atoms, residues and chains with
// that frame's coordinates, so whatever works on models sees an ordinary
// multi-model structure.
struct TrajectoryAttachment {
    TrajectoryAttachment() = delete;

    class Failure : public Error {
    public:
        enum class Kind : std::uint8_t { noFrames, frameTooShort, tooManyFrames };

        static Failure noFrames();
        // `frame` counts from 1.
        static Failure frameTooShort(std::int64_t frame, std::int64_t positions, std::int64_t atoms);
        // Model numbers and residue indexes are 32-bit: at most 2^31 - 1
        // models, and every copied residue index below 2^31.
        static Failure tooManyFrames(std::int64_t frames);

        Kind kind;
        std::int64_t frame = 0;     // frameTooShort
        std::int64_t positions = 0; // frameTooShort
        std::int64_t atoms = 0;     // frameTooShort
        std::int64_t frames = 0;    // tooManyFrames

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind == b.kind && a.frame == b.frame && a.positions == b.positions && a.atoms == b.atoms &&
                   a.frames == b.frames;
        }

    private:
        Failure(Kind kind, std::string message) : Error(std::move(message)), kind(kind) {}
    };

    // A new structure of F models, model m holding frame m's first N positions
    // (N the structure's atom count, all its models together). Identifiers,
    // entities, components, assemblies, operations, names, method, cell, space
    // group, header and sites are kept: a trajectory moves atoms, it does not
    // change the crystal or the entry they came from. Sites keep naming the
    // residue rows of the first model, as in a multi-model file. Only the
    // trajectory's frames are read. Throws Failure.
    static Structure apply(const DCDReader::Trajectory& trajectory, const Structure& structure);
};

} // namespace quib

template <>
struct std::hash<quib::TrajectoryAttachment::Failure> {
    size_t operator()(const quib::TrajectoryAttachment::Failure& f) const noexcept {
        size_t h = size_t(f.kind);
        for (std::int64_t v : {f.frame, f.positions, f.atoms, f.frames}) h = h * 31 + std::hash<std::int64_t>()(v);
        return h;
    }
};
