/*
 * Keeps two entries per bond, one for each half, in parallel CPU stores and copies them to GPU
 * buffers before drawing. The write methods check their input, fill the stores and mark them as
 * changed; prepareForDraw does the copying. Material codes are derived from the atom ids already
 * stored, so bonds must be written before materials, and materials written again when the ids
 * change.
 */
#include "QUIBRender/Scene/BondGeometry.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Scene/MaterialTable.hpp"
#include "QUIBRender/Scene/MirroredStores.hpp"

namespace quib {

BondGeometry::BondGeometry(std::shared_ptr<GPUDevice> device, std::int64_t bondCount)
    : device_(GPUDevice::required(std::move(device))), bondCount_(bondCount < 0 ? 0 : bondCount) {
    const std::int64_t n = bondCount_;
    // Sizes are in bytes and follow the order of the Store enum: 10 bonds need 320, 20 and 80. The
    // minimum of 1 avoids asking for an empty store when there are no bonds.
    const std::array<std::int64_t, storeCount_> sizes = {
        std::max<std::int64_t>(32 * n, 1), std::max<std::int64_t>(2 * n, 1), std::max<std::int64_t>(8 * n, 1)};
    makeMirroredStores(*device_, sizes, stores_, buffers_);
}

void BondGeometry::write(const Structure& structure, const BondTable& bonds, float radius,
                         std::optional<std::span<const std::uint8_t>> colourIndices, const Transform& transform) {
    const auto& list = bonds.bonds();
    // Bonds past the fixed capacity are ignored, and the checks below skip them too.
    const std::size_t count = std::min<std::size_t>(list.size(), std::size_t(bondCount_));
    const std::int64_t atoms = structure.atomCount();
    // Checked whole before anything is written, so a bad table changes nothing.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::int64_t end : {std::int64_t(list[i].a), std::int64_t(list[i].b)}) {
            if (end < 0 || end >= atoms)
                throw std::out_of_range("bond " + std::to_string(i) + " names atom " + std::to_string(end) +
                                        " but the structure has " + std::to_string(atoms) + " atoms");
            // Colours are looked up by atom, not by bond, so each end must also be a valid index
            // into them.
            if (colourIndices && end >= std::int64_t(colourIndices->size()))
                throw std::out_of_range("bond " + std::to_string(i) + " names atom " + std::to_string(end) +
                                        " but only " + std::to_string(colourIndices->size()) + " colours are given");
        }
    }
    // Every view has two elements per bond: a's half of bond i is at 2 * i and b's at 2 * i + 1.
    auto endpoints = stores_[endpoints_]->bind<std::array<float, 4>>(2 * bondCount_);
    auto colours = stores_[colours_]->bind<std::uint8_t>(2 * bondCount_);
    auto ids = stores_[atoms_]->bind<std::uint32_t>(2 * bondCount_);
    const bool identity = transform.isIdentity();
    const AtomTable& table = structure.atoms;
    auto at = [&](std::size_t atom) {
        std::array<float, 3> p{table.x[atom], table.y[atom], table.z[atom]};
        return identity ? p : transform.apply(p[0], p[1], p[2]);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const auto a = std::size_t(list[i].a), b = std::size_t(list[i].b);
        const auto pa = at(a), pb = at(b);
        endpoints[2 * i] = {pa[0], pa[1], pa[2], radius};
        endpoints[2 * i + 1] = {pb[0], pb[1], pb[2], 0};
        colours[2 * i] = colourIndices ? (*colourIndices)[a] : 0;
        colours[2 * i + 1] = colourIndices ? (*colourIndices)[b] : 0;
        // Ids are shifted by one so that 0 can mean no atom; writeMaterials relies on this.
        ids[2 * i] = std::uint32_t(a + 1);
        ids[2 * i + 1] = std::uint32_t(b + 1);
    }
    written_ = true;
}

void BondGeometry::writeRiding(std::int64_t first, const Structure& structure,
                               std::span<const HydrogenPlacement::Placed> hydrogens, float radius,
                               std::span<const std::uint8_t> parentColours,
                               std::span<const std::uint8_t> hydrogenColours, const Transform& transform) {
    const std::int64_t room = std::max<std::int64_t>(0, bondCount_ - std::max<std::int64_t>(first, 0));
    // With 10 bonds and first = 8 there is room for 2, so a third hydrogen is dropped without
    // being checked.
    const std::size_t count = std::min<std::size_t>(hydrogens.size(), std::size_t(room));
    const std::int64_t atoms = structure.atomCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t parent = hydrogens[i].parent;
        // Both colour spans are indexed by the parent atom, hydrogenColours included, so the
        // parent has to fit each of them as well as the structure.
        if (parent < 0 || parent >= atoms || parent >= std::int64_t(parentColours.size()) ||
            parent >= std::int64_t(hydrogenColours.size()))
            throw std::out_of_range("hydrogen " + std::to_string(i) + " rides on atom " + std::to_string(parent) +
                                    ", which the structure or its colours do not hold");
    }
    auto endpoints = stores_[endpoints_]->bind<std::array<float, 4>>(2 * bondCount_);
    auto colours = stores_[colours_]->bind<std::uint8_t>(2 * bondCount_);
    auto ids = stores_[atoms_]->bind<std::uint32_t>(2 * bondCount_);
    const bool identity = transform.isIdentity();
    auto through = [&](float x, float y, float z) {
        return identity ? std::array<float, 3>{x, y, z} : transform.apply(x, y, z);
    };
    const AtomTable& table = structure.atoms;
    for (std::size_t i = 0; i < count; ++i) {
        const HydrogenPlacement::Placed& h = hydrogens[i];
        const auto parent = std::size_t(h.parent);
        const auto pa = through(table.x[parent], table.y[parent], table.z[parent]), ph = through(h.x, h.y, h.z);
        // Sticks follow on from first: with first = 8, hydrogen 1 becomes bond 9 and fills
        // elements 18 and 19.
        const std::size_t k = std::size_t(first) + i;
        endpoints[2 * k] = {pa[0], pa[1], pa[2], radius};
        endpoints[2 * k + 1] = {ph[0], ph[1], ph[2], 1};
        colours[2 * k] = parentColours[parent];
        colours[2 * k + 1] = hydrogenColours[parent];
        // Both halves carry the parent's id, so writeMaterials gives the whole stick the parent's
        // material.
        ids[2 * k] = ids[2 * k + 1] = std::uint32_t(parent + 1);
    }
    written_ = true;
}

void BondGeometry::writeMaterials(std::span<const Material> perAtom) {
    if (perAtom.empty()) return materials_.drop();
    const auto codes = materials_.write(*device_, 2 * bondCount_);
    auto ids = stores_[atoms_]->bind<const std::uint32_t>(2 * bondCount_);
    for (std::size_t e = 0; e < codes.size(); ++e) {
        const std::uint32_t id = ids[e];
        // Undoes the shift by one: id 5 reads perAtom[4]. Id 0, or an atom beyond the span, gets
        // code 0.
        codes[e] = id > 0 && id - 1 < perAtom.size() ? MaterialTable::code(perAtom[id - 1]) : 0;
    }
}

std::uint8_t BondGeometry::materialCode(std::int64_t i, bool atB) const {
    if (i < 0 || i >= bondCount_)
        throw std::out_of_range("bond " + std::to_string(i) + " is outside this geometry's " +
                                std::to_string(bondCount_) + " bonds");
    // Codes are laid out like the other half entries, so bond 3 at b is element 7.
    return materials_.at(std::size_t(2 * i + (atB ? 1 : 0)));
}

std::pair<std::array<float, 4>, std::array<float, 4>> BondGeometry::endpointPair(std::int64_t i) const {
    if (i < 0 || i >= bondCount_)
        throw std::out_of_range("bond " + std::to_string(i) + " is outside this geometry's " +
                                std::to_string(bondCount_) + " bonds");
    // Reads the CPU store, so the result includes writes that prepareForDraw has not yet copied.
    auto endpoints = stores_[endpoints_]->bind<const std::array<float, 4>>(2 * bondCount_);
    return {endpoints[std::size_t(2 * i)], endpoints[std::size_t(2 * i + 1)]};
}

std::int64_t BondGeometry::residentBytes() const noexcept {
    return storedBytes(stores_) + materials_.bytes();
}

double BondGeometry::bytesPerBond() const noexcept {
    // A geometry without bonds reports 0 rather than dividing by zero.
    return bondCount_ <= 0 ? 0.0 : double(residentBytes()) / double(bondCount_);
}

void BondGeometry::prepareForDraw() {
    // Comes before the early return because writeMaterials does not set written_; new materials on
    // unchanged bonds would otherwise never reach the GPU.
    materials_.upload();
    if (!written_) return;
    for (std::size_t s = 0; s < storeCount_; ++s) copyToBuffer(*stores_[s], buffers_[s]);
    // Cleared only after all the copies, so an exception from one of them leaves the stores marked
    // for the next call.
    written_ = false;
}

} // namespace quib
