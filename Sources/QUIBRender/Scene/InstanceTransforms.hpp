#pragma once

// The transforms of the copies of one geometry drawn by instancing.

#include <memory>
#include <string>
#include <vector>

#include "QUIBData/Analysis/Assemblies.hpp"
#include "QUIBRender/Scene/GPUDevice.hpp"

namespace quib {

// The copies of one geometry drawn by instancing: 12 floats per instance,
// the row-major 3 × 4 matrix, read by the shaders as three vec4 rows.
// Instance 0 is always the identity, so a single copy reads no matrix.
class InstanceTransforms {
public:
    // An empty list becomes the identity alone; a list not starting with the
    // identity gets one in front. GPUError::allocationFailed(48 × count) when
    // the buffer cannot be made.
    InstanceTransforms(GPUDevice& device, std::vector<AssemblyInstance> instances);

    int count() const noexcept { return int(transforms_.size()); }
    const GLBuffer& buffer() const noexcept { return buffer_; }
    const std::vector<std::string>& provenance() const noexcept { return provenance_; }
    const std::vector<Transform>& transforms() const noexcept { return transforms_; }
    std::int64_t residentBytes() const noexcept { return 48 * std::int64_t(count()); }

private:
    std::vector<std::string> provenance_;
    std::vector<Transform> transforms_;
    GLBuffer buffer_;
};

} // namespace quib
