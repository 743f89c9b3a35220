/*
 * Flattens instance matrices into one device buffer and keeps their transforms and provenance on
 * the CPU in the same order.
 */
#include "QUIBRender/Scene/InstanceTransforms.hpp"

#include "QUIBRender/Scene/GPUError.hpp"

namespace quib {

InstanceTransforms::InstanceTransforms(GPUDevice& device, std::vector<AssemblyInstance> instances) {
    // Only the first entry is tested. When an identity is inserted, each given instance moves up
    // by one index.
    if (instances.empty() || !instances.front().transform.isIdentity())
        instances.insert(instances.begin(), AssemblyExpander::identity());
    std::vector<float> floats;
    floats.reserve(instances.size() * 12);
    for (const AssemblyInstance& instance : instances) {
        provenance_.push_back(instance.provenance);
        transforms_.push_back(instance.transform);
        for (float f : instance.transform.matrix12()) floats.push_back(f);
    }
    // Twelve floats of 4 bytes make 48 per instance, so 3 instances take 144.
    const std::int64_t bytes = 48 * std::int64_t(instances.size());
    try {
        buffer_ = device.makeBuffer(bytes, floats.data());
    } catch (const GPUError&) {
        // Whatever GPUError the device raised, callers see an allocation failure carrying this
        // size.
        throw GPUError::allocationFailed(bytes);
    }
}

} // namespace quib
