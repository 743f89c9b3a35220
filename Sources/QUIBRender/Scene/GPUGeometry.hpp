#pragma once

// The per-atom buffers every raster and traced pass reads.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "QUIBData/Geometry/Transform.hpp"
#include "QUIBData/Model/Structure.hpp"
#include "QUIBRender/Scene/GPUDevice.hpp"
#include "QUIBRender/Geometry/HonestyTexture.hpp"
#include "QUIBRender/Scene/MirroredStores.hpp"
#include "QUIBRender/Scene/PageAlignedStorage.hpp"
#include "QUIBStyle/Look/Material.hpp"

namespace quib {

// The per-atom buffers every raster and traced pass reads, for a fixed atom
// count. The page-aligned stores are the CPU copies that writes go to; each
// store is copied into its shader storage buffer before a draw when it has
// been written since (`prepareForDraw`).
//
// Layouts (n atoms, atom i), shared with the shaders, which read them as
// std430 uint words:
//   positionRadius  16 bytes at 16·i: x, y, z, radius (floats)
//   colourIndex     byte i: palette slot
//   visibility      bit i mod 8 of byte i div 8: drawn
//   selection       bit i mod 8 of byte i div 8: selected
//   honesty         bits 2·(i mod 4), +1 of byte i div 4: code 0 to 3
//   materials       byte i: MaterialTable::code of the atom's material; a
//                   store made only once materials are written
// Bits past the last atom and bytes past the asked-for size stay zero.
class GPUGeometry {
public:
    // The given device; GPUError::noDevice without one,
    // bufferTooLarge when 16·n exceeds the buffer limit (nothing allocated),
    // allocationFailed for a store or buffer that cannot be made.
    GPUGeometry(std::shared_ptr<GPUDevice> device, std::int64_t atomCount);

    const std::shared_ptr<GPUDevice>& device() const noexcept { return device_; }
    std::int64_t atomCount() const noexcept { return atomCount_; }

    void write(std::span<const std::uint8_t> colourIndices);
    void writeVisible(const std::vector<bool>& visible);
    void writeSelected(const std::vector<bool>& selected);
    // Indices outside 0..<n are ignored.
    void writeSelectedIndices(std::span<const std::int64_t> indices);
    void write(std::span<const HonestyTexture> honesty);
    // Positions through the transform (as they are for the identity), radius
    // radiusScale × the element's radius.
    void write(const Structure& structure, float radiusScale, const Transform& transform);
    // Each atom's own material, for draws that light atoms apart; atoms past
    // the span keep the draw's material. An empty span drops the store, and
    // every atom draws in the draw's material again.
    void writeMaterials(std::span<const Material> materials);
    bool hasMaterials() const noexcept { return materials_.held(); }
    // Atom i's material code, 0 without one.
    std::uint8_t materialCode(std::int64_t i) const;
    // The codes' buffer; none without materials.
    const GLBuffer* materialCodes() const noexcept { return materials_.buffer(); }
    // Direct access to the positions for writers that place atoms themselves.
    std::span<std::array<float, 4>> positions() noexcept;

    std::vector<std::int64_t> selectedAtomIndices() const;
    std::int64_t visibleCount() const;
    // Direct reads of atom i; an index outside 0..<n throws std::out_of_range.
    bool isVisible(std::int64_t i) const;
    std::uint8_t colour(std::int64_t i) const;
    std::array<float, 4> position(std::int64_t i) const;
    // 0 for an index outside 0..<n.
    int honestyTexture(std::int64_t i) const;
    static int textureCode(HonestyTexture texture);

    std::int64_t residentBytes() const noexcept;
    double bytesPerAtom() const noexcept;
    static std::int64_t projectedBytes(std::int64_t atoms) noexcept;

    const PageAlignedStorage& positionStore() const noexcept { return *stores_[position_]; }
    const PageAlignedStorage& colourStore() const noexcept { return *stores_[colour_]; }
    const PageAlignedStorage& visibilityStore() const noexcept { return *stores_[visibility_]; }
    const PageAlignedStorage& selectionStore() const noexcept { return *stores_[selection_]; }
    const PageAlignedStorage& honestyStore() const noexcept { return *stores_[honesty_]; }

    // The storage buffers, each as long as its store's allocatedBytes.
    const GLBuffer& positionRadius() const noexcept { return buffers_[position_]; }
    const GLBuffer& colourIndex() const noexcept { return buffers_[colour_]; }
    const GLBuffer& visibility() const noexcept { return buffers_[visibility_]; }
    const GLBuffer& selection() const noexcept { return buffers_[selection_]; }
    const GLBuffer& honesty() const noexcept { return buffers_[honesty_]; }

    // Copies every store written since the last call into its buffer.
    void prepareForDraw();
    // Marks every store written, for callers that wrote through positions().
    void markWritten() noexcept { written_.fill(true); }

private:
    enum Store : std::size_t { position_, colour_, visibility_, selection_, honesty_, storeCount_ };
    void checkIndex(std::int64_t i) const;
    void writeBits(Store store, const std::vector<bool>& flags);
    std::uint8_t* bytes(Store store) const noexcept { return static_cast<std::uint8_t*>(stores_[store]->pointer()); }

    std::shared_ptr<GPUDevice> device_;
    std::int64_t atomCount_ = 0;
    std::array<std::unique_ptr<PageAlignedStorage>, storeCount_> stores_;
    std::array<GLBuffer, storeCount_> buffers_;
    std::array<bool, storeCount_> written_{};
    OptionalByteStore materials_;
};

} // namespace quib
