/*
 * Packs per-atom data into CPU stores and mirrors them into device buffers. Writers change a store
 * and set its written_ flag; prepareForDraw copies the flagged stores and clears the flags, so a
 * write reaches the buffers no earlier than that call. Readers look at the CPU stores and see new
 * values at once. Materials are kept apart in an optional store with its own upload. Input longer
 * than the atom count is cut off.
 */
#include "QUIBRender/Scene/GPUGeometry.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "QUIBData/Model/Element.hpp"
#include "QUIBRender/Scene/GPUError.hpp"
#include "QUIBRender/Scene/MaterialTable.hpp"
#include "QUIBRender/Scene/MirroredStores.hpp"

namespace quib {

namespace {

// Both helpers round up to whole bytes: 9 atoms need 2 bytes of bits or 3 bytes of two-bit codes.
std::int64_t bitBytes(std::int64_t n) { return (n + 7) / 8; }
std::int64_t codeBytes(std::int64_t n) { return (n + 3) / 4; }

} // namespace

GPUGeometry::GPUGeometry(std::shared_ptr<GPUDevice> device, std::int64_t atomCount)
    : device_(GPUDevice::required(std::move(device))), atomCount_(atomCount < 0 ? 0 : atomCount) {
    const std::int64_t n = atomCount_;
    // Positions take the most bytes per atom, so a limit that fits them fits the other stores too.
    if (device_->maxBufferLength() < 16 * n) throw GPUError::bufferTooLarge(16 * n, device_->maxBufferLength());
    // The order must follow the Store enum, which indexes stores_, buffers_ and written_ alike.
    // The minimum of 1 keeps a geometry of no atoms from asking for an empty buffer.
    const std::array<std::int64_t, storeCount_> sizes = {
        std::max<std::int64_t>(16 * n, 1), std::max<std::int64_t>(n, 1), std::max<std::int64_t>(bitBytes(n), 1),
        std::max<std::int64_t>(bitBytes(n), 1), std::max<std::int64_t>(codeBytes(n), 1)};
    makeMirroredStores(*device_, sizes, stores_, buffers_);
}

void GPUGeometry::checkIndex(std::int64_t i) const {
    if (i < 0 || i >= atomCount_)
        throw std::out_of_range("atom " + std::to_string(i) + " is outside this geometry's " +
                                std::to_string(atomCount_) + " atoms");
}

void GPUGeometry::write(std::span<const std::uint8_t> colourIndices) {
    // A shorter span leaves the later atoms' palette slots as they were, unlike the bit and code
    // writers, which clear first.
    const std::size_t count = std::min<std::size_t>(colourIndices.size(), std::size_t(atomCount_));
    if (count > 0) std::memcpy(bytes(colour_), colourIndices.data(), count);
    written_[colour_] = true;
}

void GPUGeometry::writeBits(Store store, const std::vector<bool>& flags) {
    std::uint8_t* b = bytes(store);
    // The loop only sets bits, so old ones must be cleared here. Atoms past the end of a short
    // vector therefore end up unset.
    std::memset(b, 0, std::size_t(bitBytes(atomCount_)));
    const std::int64_t count = std::min<std::int64_t>(std::int64_t(flags.size()), atomCount_);
    // Atom 10 lands in byte 1 under the mask 1 << 2.
    for (std::int64_t i = 0; i < count; ++i)
        if (flags[std::size_t(i)]) b[i / 8] |= std::uint8_t(1u << (i % 8));
    written_[store] = true;
}

void GPUGeometry::writeVisible(const std::vector<bool>& visible) { writeBits(visibility_, visible); }
void GPUGeometry::writeSelected(const std::vector<bool>& selected) { writeBits(selection_, selected); }

void GPUGeometry::writeSelectedIndices(std::span<const std::int64_t> indices) {
    std::uint8_t* b = bytes(selection_);
    std::memset(b, 0, std::size_t(bitBytes(atomCount_)));
    // Order and duplicates do not matter, since setting a bit twice changes nothing. The range
    // test keeps writes inside the store.
    for (std::int64_t i : indices)
        if (i >= 0 && i < atomCount_) b[i / 8] |= std::uint8_t(1u << (i % 8));
    written_[selection_] = true;
}

void GPUGeometry::write(std::span<const HonestyTexture> honesty) {
    std::uint8_t* b = bytes(honesty_);
    std::memset(b, 0, std::size_t(codeBytes(atomCount_)));
    const std::int64_t count = std::min<std::int64_t>(std::int64_t(honesty.size()), atomCount_);
    // Four atoms share a byte, two bits each: atom 6 with code 3 sets 3 << 4 = 0x30 in byte 1.
    for (std::int64_t i = 0; i < count; ++i)
        b[i / 4] |= std::uint8_t(textureCode(honesty[std::size_t(i)]) << (2 * (i % 4)));
    written_[honesty_] = true;
}

void GPUGeometry::writeMaterials(std::span<const Material> materials) {
    if (materials.empty()) return materials_.drop();
    const auto codes = materials_.write(*device_, atomCount_);
    // Clearing first gives atoms past the span code 0, rather than whatever an earlier call left
    // there.
    std::fill(codes.begin(), codes.end(), std::uint8_t(0));
    const std::size_t count = std::min<std::size_t>(materials.size(), codes.size());
    for (std::size_t i = 0; i < count; ++i) codes[i] = MaterialTable::code(materials[i]);
}

std::uint8_t GPUGeometry::materialCode(std::int64_t i) const {
    checkIndex(i);
    return materials_.at(std::size_t(i));
}

void GPUGeometry::write(const Structure& structure, float radiusScale, const Transform& transform) {
    // Atoms beyond the structure's own count keep their earlier position and radius.
    const std::int64_t count = std::min<std::int64_t>(structure.atomCount(), atomCount_);
    const bool identity = transform.isIdentity();
    auto p = positions();
    const AtomTable& atoms = structure.atoms;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::size_t k = std::size_t(i);
        std::array<float, 3> xyz{atoms.x[k], atoms.y[k], atoms.z[k]};
        if (!identity) xyz = transform.apply(xyz[0], xyz[1], xyz[2]);
        // The radius depends on the element and radiusScale alone; the transform does not touch
        // it.
        p[k] = {xyz[0], xyz[1], xyz[2], radiusScale * Element::radius(atoms.elementZ[k])};
    }
    written_[position_] = true;
}

std::span<std::array<float, 4>> GPUGeometry::positions() noexcept {
    // The flag is set when the span is handed out, not when it is written. A caller that keeps the
    // span past prepareForDraw and writes again must call markWritten, or the change stays on the
    // CPU.
    written_[position_] = true;
    return stores_[position_]->bind<std::array<float, 4>>(atomCount_);
}

std::vector<std::int64_t> GPUGeometry::selectedAtomIndices() const {
    std::vector<std::int64_t> result;
    const std::uint8_t* b = bytes(selection_);
    for (std::int64_t i = 0; i < atomCount_; ++i)
        if (b[i / 8] & (1u << (i % 8))) result.push_back(i);
    return result;
}

std::int64_t GPUGeometry::visibleCount() const {
    std::int64_t count = 0;
    const std::uint8_t* b = bytes(visibility_);
    for (std::int64_t i = 0; i < atomCount_; ++i) count += (b[i / 8] >> (i % 8)) & 1;
    return count;
}

bool GPUGeometry::isVisible(std::int64_t i) const {
    checkIndex(i);
    return (bytes(visibility_)[i / 8] >> (i % 8)) & 1;
}

std::uint8_t GPUGeometry::colour(std::int64_t i) const {
    checkIndex(i);
    return bytes(colour_)[i];
}

std::array<float, 4> GPUGeometry::position(std::int64_t i) const {
    checkIndex(i);
    return stores_[position_]->bind<const std::array<float, 4>>(atomCount_)[std::size_t(i)];
}

int GPUGeometry::honestyTexture(std::int64_t i) const {
    // Returns 0 here where the other single-atom reads throw, so an index outside the range looks
    // like an atom with no texture.
    if (i < 0 || i >= atomCount_) return 0;
    return (bytes(honesty_)[i / 4] >> (2 * (i % 4))) & 3;
}

int GPUGeometry::textureCode(HonestyTexture texture) {
    switch (texture) {
    case HonestyTexture::ghosted: return 1;
    case HonestyTexture::hatched:
    case HonestyTexture::outlined: return 2; // drawn like hatched
    case HonestyTexture::dotted: return 3;
    case HonestyTexture::none: return 0;
    }
    return 0;
}

std::int64_t GPUGeometry::residentBytes() const noexcept {
    return storedBytes(stores_) + materials_.bytes();
}

double GPUGeometry::bytesPerAtom() const noexcept {
    // The guard avoids dividing by zero for a geometry of no atoms.
    return atomCount_ <= 0 ? 0.0 : double(residentBytes()) / double(atomCount_);
}

std::int64_t GPUGeometry::projectedBytes(std::int64_t n) noexcept {
    // Counts the five fixed stores without materials or the one-byte minimum: 1000 atoms give
    // 16000 + 1000 + 250 + 250 = 17500 bytes.
    return 16 * n + n + 2 * bitBytes(n) + codeBytes(n);
}

void GPUGeometry::prepareForDraw() {
    for (std::size_t s = 0; s < storeCount_; ++s) {
        if (!written_[s]) continue;
        // Only the asked-for bytes can differ from what the buffer holds.
        copyToBuffer(*stores_[s], buffers_[s]);
        // Cleared after the copy, so a copy that throws leaves the store flagged for the next
        // call.
        written_[s] = false;
    }
    // Materials have no entry in written_, so the loop above does not cover them.
    materials_.upload();
}

} // namespace quib
