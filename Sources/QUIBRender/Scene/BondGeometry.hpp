#pragma once

// The per-bond buffers of stick figures.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "QUIBData/Analysis/HydrogenPlacement.hpp"
#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/Bond.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/GPUDevice.hpp"
#include "QUIBRender/Scene/MirroredStores.hpp"
#include "QUIBRender/Scene/PageAlignedStorage.hpp"
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// The per-bond buffers of stick figures, for a fixed bond count. Layouts
// (bond i between atoms a and b), read by the cylinder shader as std430 words:
//   endpoints    32 bytes at 32·i: (xa, ya, za, radius), (xb, yb, zb, cap);
//                a radius of 0 hides the bond; cap 1 closes b's end with a
//                round cap of the bond's radius (b is no atom, so no sphere
//                covers it), 0 leaves it open
//   colourIndex  2 bytes at 2·i: the slots of a's half, then b's
//   atomIndex    8 bytes at 8·i: a + 1, then b + 1
//   materials    2 bytes at 2·i: MaterialTable::code of a's half, then b's;
//                a store made only once materials are written
// As with atoms, the stores are the CPU copies, copied into the buffers by
// prepareForDraw when written.
class BondGeometry {
public:
    static constexpr float defaultRadius = 0.18f;

    // The given device; GPUError::noDevice without one,
    // allocationFailed for a store or buffer that cannot be made.
    BondGeometry(std::shared_ptr<GPUDevice> device, std::int64_t bondCount);

    const std::shared_ptr<GPUDevice>& device() const noexcept { return device_; }
    std::int64_t bondCount() const noexcept { return bondCount_; }

    // Fills the first min(bonds, bondCount) bonds in order. Every end of those
    // bonds must be an atom of the structure and, when colours are given, an
    // index into them; otherwise std::out_of_range names the bond and nothing
    // is written. Without colours both halves take slot 0.
    void write(const Structure& structure, const BondTable& bonds, float radius,
               std::optional<std::span<const std::uint8_t>> colourIndices, const Transform& transform);

    // Fills bonds first, first + 1, ... with sticks from each hydrogen's
    // parent atom to the hydrogen, which is no atom of the structure: the
    // far half, round-capped at the hydrogen, takes `hydrogenColours` of the
    // parent and picks as the parent.
    // Sticks past bondCount are dropped; a parent outside the structure or
    // the colours throws std::out_of_range before anything is written.
    void writeRiding(std::int64_t first, const Structure& structure,
                     std::span<const HydrogenPlacement::Placed> hydrogens, float radius,
                     std::span<const std::uint8_t> parentColours, std::span<const std::uint8_t> hydrogenColours,
                     const Transform& transform);

    // Each half takes the material of the atom it picks, from one material
    // per atom of the structure; halves of no atom in the span keep the
    // draw's material. An empty span drops the store. Written after the
    // bonds: it reads the atoms they name.
    void writeMaterials(std::span<const Material> perAtom);
    // The halves' codes' buffer; none without materials.
    const GLBuffer* materialCodes() const noexcept { return materials_.buffer(); }
    // The code of bond i's half at a (false) or b (true), 0 without materials.
    std::uint8_t materialCode(std::int64_t i, bool atB) const;

    // The two endpoint float4s of bond i; std::out_of_range outside 0..<bondCount.
    std::pair<std::array<float, 4>, std::array<float, 4>> endpointPair(std::int64_t i) const;

    std::int64_t residentBytes() const noexcept;
    double bytesPerBond() const noexcept;
    static std::int64_t projectedBytes(std::int64_t bonds) noexcept { return 42 * bonds; }

    const PageAlignedStorage& endpointStore() const noexcept { return *stores_[endpoints_]; }
    const PageAlignedStorage& colourStore() const noexcept { return *stores_[colours_]; }
    const PageAlignedStorage& atomStore() const noexcept { return *stores_[atoms_]; }
    const GLBuffer& endpoints() const noexcept { return buffers_[endpoints_]; }
    const GLBuffer& colourIndex() const noexcept { return buffers_[colours_]; }
    const GLBuffer& atomIndex() const noexcept { return buffers_[atoms_]; }

    void prepareForDraw();

private:
    enum Store : std::size_t { endpoints_, colours_, atoms_, storeCount_ };

    std::shared_ptr<GPUDevice> device_;
    std::int64_t bondCount_ = 0;
    std::array<std::unique_ptr<PageAlignedStorage>, storeCount_> stores_;
    std::array<GLBuffer, storeCount_> buffers_;
    bool written_ = false;
    OptionalByteStore materials_;
};

} // namespace quib
