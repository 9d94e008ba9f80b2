// Building intermediate-form programs by hand for the passes' and the
// emitter's tests: values in program order, blocks nested through callbacks.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ir/ir.h"

namespace hlsl::testing {

inline uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

constexpr ir::Type Float(uint8_t width = 1) { return {ir::Scalar::kFloat, width}; }
constexpr ir::Type Int(uint8_t width = 1) { return {ir::Scalar::kInt, width}; }
constexpr ir::Type Uint(uint8_t width = 1) { return {ir::Scalar::kUint, width}; }
constexpr ir::Type Bool(uint8_t width = 1) { return {ir::Scalar::kBool, width}; }

class ProgramBuilder {
public:
    ProgramBuilder() : block_(&program_.body) {}

    ir::Program& program() { return program_; }
    // Where the instructions made from now on come from.
    void At(SourceLocation where) { where_ = where; }
    ir::Program Take() { return std::move(program_); }

    // Declarations.
    uint32_t Uniform(const std::string& name, uint32_t registers = 1,
                     int32_t explicit_register = -1, ir::Scalar scalar = ir::Scalar::kFloat) {
        ir::Uniform uniform;
        uniform.name = name;
        uniform.register_count = registers;
        uniform.explicit_register = explicit_register;
        uniform.scalar = scalar;
        uniform.declaration_order = static_cast<uint32_t>(program_.uniforms.size());
        uniform.where = {0, static_cast<uint32_t>(program_.uniforms.size() + 1), 7};
        program_.uniforms.push_back(uniform);
        return static_cast<uint32_t>(program_.uniforms.size() - 1);
    }

    uint32_t Sampler(const std::string& name, ir::SamplerDim dim = ir::SamplerDim::k2D,
                     int32_t explicit_register = -1, uint32_t count = 1) {
        ir::Sampler sampler;
        sampler.name = name;
        sampler.dim = dim;
        sampler.explicit_register = explicit_register;
        sampler.count = count;
        sampler.declaration_order = static_cast<uint32_t>(program_.samplers.size());
        sampler.where = {0, static_cast<uint32_t>(program_.samplers.size() + 1), 11};
        program_.samplers.push_back(sampler);
        return static_cast<uint32_t>(program_.samplers.size() - 1);
    }

    uint32_t Input(ir::Input::Semantic semantic, uint32_t index, ir::Type type) {
        ir::Input input;
        input.semantic = semantic;
        input.index = index;
        input.type = type;
        program_.inputs.push_back(input);
        return static_cast<uint32_t>(program_.inputs.size() - 1);
    }

    uint32_t Local(const std::string& name, ir::Type type, uint32_t array_length = 0) {
        ir::Variable variable;
        variable.name = name;
        variable.type = type;
        variable.array_length = array_length;
        program_.variables.push_back(variable);
        return static_cast<uint32_t>(program_.variables.size() - 1);
    }

    uint32_t ColorOutput(uint32_t index, ir::Type type = Float(4)) {
        const uint32_t variable = Local("color" + std::to_string(index), type);
        program_.variables[variable].role = ir::Variable::Role::kOutput;
        program_.variables[variable].output_index = index;
        return variable;
    }

    uint32_t DepthOutput() {
        const uint32_t variable = Local("depth", Float());
        program_.variables[variable].role = ir::Variable::Role::kOutput;
        program_.variables[variable].output = ir::Variable::Output::kDepth;
        return variable;
    }

    // Values.
    ir::ValueId Constant(ir::Type type, std::initializer_list<uint32_t> bits) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kConstant;
        instruction.constant.type = type;
        int i = 0;
        for (uint32_t b : bits) instruction.constant.bits[i++] = b;
        for (; i < type.width; ++i) instruction.constant.bits[i] = instruction.constant.bits[0];
        return Emit(type, instruction);
    }
    ir::ValueId F(float x) { return Constant(Float(), {Bits(x)}); }
    ir::ValueId F4(float x, float y, float z, float w) {
        return Constant(Float(4), {Bits(x), Bits(y), Bits(z), Bits(w)});
    }
    ir::ValueId I(int32_t x) { return Constant(Int(), {static_cast<uint32_t>(x)}); }
    ir::ValueId U(uint32_t x) { return Constant(Uint(), {x}); }
    ir::ValueId B(bool x) { return Constant(Bool(), {x ? 1u : 0u}); }

    ir::ValueId Op(ir::Op op, ir::Type type, std::vector<ir::ValueId> operands) {
        ir::Instruction instruction;
        instruction.op = op;
        instruction.operands = std::move(operands);
        return Emit(type, instruction);
    }

    ir::ValueId Intrinsic(ir::Intrinsic intrinsic, ir::Type type,
                          std::vector<ir::ValueId> operands) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kIntrinsic;
        instruction.intrinsic = intrinsic;
        instruction.operands = std::move(operands);
        return Emit(type, instruction);
    }

    ir::ValueId Swizzle(ir::ValueId value, ir::Type type,
                        std::initializer_list<uint8_t> components) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kSwizzle;
        instruction.operands = {value};
        SetComponents(&instruction, components);
        return Emit(type, instruction);
    }

    // Reads register `offset` of `uniform`; `index` (with its stride and limit) for a dynamic
    // element.
    ir::ValueId LoadUniform(uint32_t uniform, ir::Type type, uint32_t offset = 0,
                            std::initializer_list<uint8_t> components = {0, 1, 2, 3},
                            ir::ValueId index = ir::kNoValue, uint32_t stride = 1,
                            uint32_t limit = 0) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kLoadUniform;
        instruction.uniform = uniform;
        instruction.register_offset = offset;
        instruction.index_stride = stride;
        instruction.index_limit = limit;
        if (index != ir::kNoValue) instruction.operands = {index};
        SetComponents(&instruction, components);
        return Emit(type, instruction);
    }

    ir::ValueId LoadInput(uint32_t input, ir::Type type,
                          std::initializer_list<uint8_t> components = {0, 1, 2, 3}) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kLoadInput;
        instruction.input = input;
        SetComponents(&instruction, components);
        return Emit(type, instruction);
    }

    ir::ValueId Load(uint32_t variable, ir::Type type, ir::ValueId index = ir::kNoValue,
                     std::initializer_list<uint8_t> components = {0, 1, 2, 3}) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kLoad;
        instruction.variable = variable;
        if (index != ir::kNoValue) instruction.operands = {index};
        SetComponents(&instruction, components);
        return Emit(type, instruction);
    }

    ir::ValueId Sample(uint32_t sampler, ir::SampleKind kind, std::vector<ir::ValueId> operands) {
        ir::Instruction instruction;
        instruction.op = ir::Op::kSample;
        instruction.sampler = sampler;
        instruction.sample = kind;
        instruction.sample_dim = program_.samplers[sampler].dim;
        instruction.operands = std::move(operands);
        return Emit(Float(4), instruction);
    }

    // Statements.
    // Writes value's components to `components` of the element, in order.
    void Store(uint32_t variable, ir::ValueId value,
               const std::vector<uint8_t>& components = {0, 1, 2, 3},
               ir::ValueId index = ir::kNoValue) {
        ir::Node node = MakeNode(ir::Node::Kind::kStore);
        node.store.variable = variable;
        node.store.value = value;
        node.store.index = index;
        int i = 0;
        for (uint8_t c : components) {
            if (i < 4) node.store.components[i++] = c;
        }
        block_->push_back(std::move(node));
    }

    void If(ir::ValueId condition, const std::function<void()>& then_part,
            const std::function<void()>& else_part = {}) {
        ir::Node node = MakeNode(ir::Node::Kind::kIf);
        node.if_node = std::make_unique<ir::IfNode>();
        node.if_node->condition = condition;
        Nest(&node.if_node->then_block, then_part);
        Nest(&node.if_node->else_block, else_part);
        block_->push_back(std::move(node));
    }

    void Loop(const std::function<void()>& body, const std::function<void()>& continuing = {}) {
        ir::Node node = MakeNode(ir::Node::Kind::kLoop);
        node.loop = std::make_unique<ir::LoopNode>();
        Nest(&node.loop->body, body);
        Nest(&node.loop->continuing, continuing);
        block_->push_back(std::move(node));
    }

    void Jump(ir::Node::Kind kind) { block_->push_back(MakeNode(kind)); }
    void Discard(ir::ValueId condition = ir::kNoValue) {
        ir::Node node = MakeNode(ir::Node::Kind::kDiscard);
        node.discard_condition = condition;
        block_->push_back(std::move(node));
    }

private:
    static ir::Node MakeNode(ir::Node::Kind kind) {
        ir::Node node;
        node.kind = kind;
        return node;
    }

    static void SetComponents(ir::Instruction* instruction,
                              std::initializer_list<uint8_t> components) {
        int i = 0;
        for (uint8_t c : components) {
            if (i < 4) instruction->components[i++] = c;
        }
    }

    ir::ValueId Emit(ir::Type type, ir::Instruction instruction) {
        const ir::ValueId result = program_.NewValue(type);
        instruction.result = result;
        instruction.where = where_;
        ir::Node node = MakeNode(ir::Node::Kind::kInstruction);
        node.instruction = std::move(instruction);
        block_->push_back(std::move(node));
        return result;
    }

    void Nest(ir::Block* block, const std::function<void()>& fill) {
        if (!fill) return;
        ir::Block* outer = block_;
        block_ = block;
        fill();
        block_ = outer;
    }

    ir::Program program_;
    ir::Block* block_;
    SourceLocation where_;
};

}  // namespace hlsl::testing
