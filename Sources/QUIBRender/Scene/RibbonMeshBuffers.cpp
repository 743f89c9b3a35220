/*
 * Moves a ribbon mesh's arrays into device buffers, keeping either a complete set or nothing. Both
 * public uploads end in the span version, which empties the holder first and sets the counts last.
 */
#include "QUIBRender/Scene/RibbonMeshBuffers.hpp"

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

RibbonMeshBuffers::RibbonMeshBuffers(std::shared_ptr<GPUDevice> device)
    : device_(GPUDevice::required(std::move(device))) {}

void RibbonMeshBuffers::clear() {
    vertices_ = GLBuffer();
    indices_ = GLBuffer();
    lineIndices_ = GLBuffer();
    vertexCount_ = indexCount_ = lineIndexCount_ = 0;
}

bool RibbonMeshBuffers::upload(const RibbonMesh& mesh) {
    return upload(std::span<const MeshVertex>(mesh.vertices()), std::span<const std::uint32_t>(mesh.indices()),
                  std::span<const std::uint32_t>(mesh.lineIndices()));
}

bool RibbonMeshBuffers::upload(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
                               std::span<const std::uint32_t> lines) {
    // Clearing before the checks means that a rejected upload also removes the previous mesh.
    clear();
    if (vertices.empty() || (indices.empty() && lines.empty())) return false;
    try {
        vertices_ = device_->makeBuffer(std::int64_t(vertices.size() * RibbonMesh::bytesPerVertex), vertices.data());
        if (!indices.empty()) indices_ = device_->makeBuffer(std::int64_t(indices.size()) * 4, indices.data());
        if (!lines.empty()) lineIndices_ = device_->makeBuffer(std::int64_t(lines.size()) * 4, lines.data());
    } catch (const GPUError&) {
        // A later buffer can fail after earlier ones were made, so those are released as well.
        clear();
        return false;
    }
    // Counts are set only once every buffer exists, so a nonzero count has its buffer behind it.
    vertexCount_ = std::int64_t(vertices.size());
    indexCount_ = std::int64_t(indices.size());
    lineIndexCount_ = std::int64_t(lines.size());
    return true;
}

} // namespace quib
