// A plain sampler, and each element of a plain sampler array, takes the
// dimension of the lookups that survive the passes: Windows decides it once
// dead code is gone, so a lookup in a branch a constant removes does not count.
// ps_3_0 lets the elements of one array differ; one element sampled in two
// dimensions is refused. 1D lookups sample in 2D (see lowering), so tex1D and
// tex2D agree.
#include <algorithm>
#include <string>
#include <vector>

#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

const char* DimName(ir::SamplerDim dim) {
    switch (dim) {
        case ir::SamplerDim::k1D: return "1D";
        case ir::SamplerDim::k2D: return "2D";
        case ir::SamplerDim::k3D: return "3D";
        case ir::SamplerDim::kCube: return "CUBE";
    }
    return "2D";
}

}  // namespace

bool DecideSamplerDims(ir::Program* program, Diagnostics* diagnostics) {
    std::vector<ir::Sampler>& samplers = program->samplers;
    // Per sampler, per element: the lookups' dimension, -1 before the first.
    std::vector<std::vector<int8_t>> dims(samplers.size());
    for (size_t i = 0; i < samplers.size(); ++i)
        dims[i].assign(std::max(samplers[i].count, 1u), -1);
    ForEachNode(program->body, [&](const ir::Node& node) {
        if (node.kind != ir::Node::Kind::kInstruction) return;
        const ir::Instruction& lookup = node.instruction;
        if (lookup.op != ir::Op::kSample || lookup.sampler >= samplers.size()) return;
        std::vector<int8_t>& elements = dims[lookup.sampler];
        const uint32_t element =
            std::min<uint32_t>(lookup.sampler_element, static_cast<uint32_t>(elements.size() - 1));
        const auto dim = static_cast<int8_t>(lookup.sample_dim);
        if (elements[element] < 0) {
            elements[element] = dim;
        } else if (elements[element] != dim && elements[element] != -2) {
            const ir::Sampler& sampler = samplers[lookup.sampler];
            const std::string name = sampler.count > 1
                                         ? sampler.name + "[" + std::to_string(element) + "]"
                                         : sampler.name;
            diagnostics->Error(lookup.where,
                               "'" + name + "' is sampled both as " +
                                   DimName(static_cast<ir::SamplerDim>(elements[element])) +
                                   " and as " + DimName(lookup.sample_dim));
            elements[element] = -2;  // reported once
        }
    });
    for (size_t i = 0; i < samplers.size(); ++i) {
        ir::Sampler& sampler = samplers[i];
        sampler.element_dims.clear();
        int8_t first = -1;
        bool differ = false;
        for (int8_t dim : dims[i]) {
            if (dim < 0) continue;
            if (first < 0) first = dim;
            differ = differ || dim != first;
        }
        if (first >= 0) sampler.dim = static_cast<ir::SamplerDim>(first);
        if (!differ) continue;
        for (int8_t dim : dims[i])
            sampler.element_dims.push_back(dim < 0 ? sampler.dim
                                                   : static_cast<ir::SamplerDim>(dim));
    }
    return false;
}

}  // namespace hlsl::optimize
