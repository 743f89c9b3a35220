/*
 * Uploads a ribbon mesh to GPU buffers as all or nothing: the old contents go first, and the
 * counts stay zero until each needed buffer has been made.
 */
#include "QUIBRender/RibbonMeshBuffers.hpp"

#include "QUIBRender/GPUError.hpp"

namespace quib {

RibbonMeshBuffers::RibbonMeshBuffers(std::shared_ptr<GLDevice> device)
    : device_(device ? std::move(device) : GLDevice::shared()) {}

void RibbonMeshBuffers::clear() {
    vertices_ = GLBuffer();
    indices_ = GLBuffer();
    lineIndices_ = GLBuffer();
    vertexCount_ = indexCount_ = lineIndexCount_ = 0;
}

bool RibbonMeshBuffers::upload(const RibbonMesh& mesh) {
    clear();
    const bool triangles = mesh.indexCount() > 0, lines = mesh.lineIndexCount() > 0;
    // An unusable mesh still costs the previous upload, because clear() has already run.
    if (mesh.vertexCount() == 0 || (!triangles && !lines)) return false;
    try {
        vertices_ = device_->makeBuffer(mesh.vertexCount() * std::int64_t(RibbonMesh::bytesPerVertex),
                                        mesh.vertices().data());
        // Indices take 4 bytes each, so 300 need 1200. A list without entries keeps its empty
        // buffer and a count of 0.
        if (triangles) indices_ = device_->makeBuffer(mesh.indexCount() * 4, mesh.indices().data());
        if (lines) lineIndices_ = device_->makeBuffer(mesh.lineIndexCount() * 4, mesh.lineIndices().data());
    } catch (const GPUError&) {
        clear();
        return false;
    }
    vertexCount_ = mesh.vertexCount();
    indexCount_ = mesh.indexCount();
    lineIndexCount_ = mesh.lineIndexCount();
    return true;
}

} // namespace quib
