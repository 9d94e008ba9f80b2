#include <algorithm>

#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

// One past the last register of the uniform a load may read.
uint32_t RegistersReached(const ir::Instruction& load) {
    uint32_t last = load.register_offset;
    if (!load.operands.empty() && load.index_limit > 0)
        last += (load.index_limit - 1) * load.index_stride;
    return last + 1;
}

}  // namespace

bool MarkUsage(ir::Program* program, Diagnostics* /*diagnostics*/) {
    for (ir::Uniform& uniform : program->uniforms) {
        uniform.used = false;
        uniform.used_registers = 0;
    }
    for (ir::Sampler& sampler : program->samplers) sampler.used = false;
    for (ir::Input& input : program->inputs) input.used = false;
    program->may_discard = false;

    ForEachNode(program->body, [&](const ir::Node& node) {
        if (node.kind == ir::Node::Kind::kDiscard) program->may_discard = true;
        if (node.kind != ir::Node::Kind::kInstruction) return;
        const ir::Instruction& instruction = node.instruction;
        switch (instruction.op) {
            case ir::Op::kLoadUniform:
                if (instruction.uniform < program->uniforms.size()) {
                    ir::Uniform& uniform = program->uniforms[instruction.uniform];
                    uniform.used = true;
                    uniform.used_registers =
                        std::max(uniform.used_registers, RegistersReached(instruction));
                }
                break;
            case ir::Op::kSample:
                if (instruction.sampler < program->samplers.size())
                    program->samplers[instruction.sampler].used = true;
                break;
            case ir::Op::kLoadInput:
                if (instruction.input < program->inputs.size())
                    program->inputs[instruction.input].used = true;
                break;
            default: break;
        }
    });
    // A dynamic index stops at the end of the uniform.
    for (ir::Uniform& uniform : program->uniforms)
        if (uniform.register_count > 0)
            uniform.used_registers = std::min(uniform.used_registers, uniform.register_count);

    program->writes_depth = false;
    program->color_outputs = 0;
    for (const ir::Variable& variable : program->variables) {
        if (variable.role != ir::Variable::Role::kOutput) continue;
        if (variable.output == ir::Variable::Output::kDepth)
            program->writes_depth = true;
        else if (variable.output_index < 32)
            program->color_outputs |= 1u << variable.output_index;
    }
    return false;
}

}  // namespace hlsl::optimize
