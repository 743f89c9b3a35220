#pragma once

// The GL side of a ribbon mesh: its vertices and indices in storage buffers.

#include <cstdint>
#include <memory>
#include <span>

#include "QUIBRender/Scene/GPUDevice.hpp"
#include "QUIBRender/Geometry/RibbonMesh.hpp"

namespace quib {

// The GL side of a RibbonMesh: its vertices, triangle indices and line
// indices in storage buffers (the triangle indices also serve as the element
// array). A new holder holds nothing and draws nothing.
class RibbonMeshBuffers {
public:
    // The given device; GPUError::noDevice without one.
    explicit RibbonMeshBuffers(std::shared_ptr<GPUDevice> device);

    // Replaces the buffers with the mesh's arrays. False, and no buffer left,
    // when the mesh has no vertex or no triangle index and no line, or a
    // buffer cannot be made. Lines alone give a vertex and a line buffer.
    bool upload(const RibbonMesh& mesh);
    // The same from arrays, as they are: the shaders read only within the
    // buffers, so an index past the vertices draws nothing rather than
    // reading beyond them.
    bool upload(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
                std::span<const std::uint32_t> lines = {});

    const std::shared_ptr<GPUDevice>& device() const noexcept { return device_; }
    std::int64_t vertexCount() const noexcept { return vertexCount_; }
    std::int64_t indexCount() const noexcept { return indexCount_; }
    std::int64_t lineIndexCount() const noexcept { return lineIndexCount_; }
    const GLBuffer* vertices() const noexcept { return vertices_ ? &vertices_ : nullptr; }
    const GLBuffer* indices() const noexcept { return indices_ ? &indices_ : nullptr; }
    const GLBuffer* lineIndices() const noexcept { return lineIndices_ ? &lineIndices_ : nullptr; }

private:
    void clear();

    std::shared_ptr<GPUDevice> device_;
    GLBuffer vertices_;
    GLBuffer indices_;
    GLBuffer lineIndices_;
    std::int64_t vertexCount_ = 0;
    std::int64_t indexCount_ = 0;
    std::int64_t lineIndexCount_ = 0;
};

} // namespace quib
