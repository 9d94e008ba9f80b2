// Appends ir to the block being lowered. Constants are shared: each distinct
// constant is defined once, in a block the program starts with, so any block
// may use it. Operations on constants fold as they are built, which keeps
// initializers and index arithmetic small and lets lowering see constant indices.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ir/ir.h"

namespace hlsl::lower {

class IrBuilder {
public:
    explicit IrBuilder(ir::Program* program);

    ir::Program* program() { return program_; }
    ir::Block* block() const { return block_; }
    // Makes `block` the one appended to; returns the previous one.
    ir::Block* SetBlock(ir::Block* block);
    void SetWhere(SourceLocation where) { where_ = where; }
    SourceLocation where() const { return where_; }
    // The constants some node uses, in the order they were made.
    ir::Block TakeUsedConstants();

    ir::Type TypeOf(ir::ValueId value) const { return program_->values[value].type; }
    bool IsConstant(ir::ValueId value) const {
        return value < facts_.size() && facts_[value].constant != kNotConstant;
    }
    // The constant a value holds, or nullptr.
    const ir::ConstantValue* ConstantOf(ir::ValueId value) const {
        return IsConstant(value) ? &constant_values_[facts_[value].constant] : nullptr;
    }
    bool IsConstantScalarInt(ir::ValueId value, int64_t* out) const;
    // Whether a value is known only when the shader runs: it derives from a uniform, an
    // input or a texture (through variables too, as far as lowering has seen them stored).
    bool IsRuntime(ir::ValueId value) const {
        return value < facts_.size() && facts_[value].runtime;
    }

    ir::ValueId Constant(const ir::ConstantValue& constant);
    ir::ValueId Float(float value, uint8_t width = 1);
    ir::ValueId Int(int32_t value, uint8_t width = 1);
    ir::ValueId Uint(uint32_t value, uint8_t width = 1);
    ir::ValueId Bool(bool value, uint8_t width = 1);
    ir::ValueId Zero(ir::Type type);
    ir::ValueId One(ir::Type type);

    // The identity swizzle, the common one, is the value itself: checked inline.
    ir::ValueId Swizzle(ir::ValueId value, const uint8_t* components, uint8_t count) {
        bool identity = count == TypeOf(value).width;
        for (uint8_t i = 0; i < count && identity; ++i) identity = components[i] == i;
        return identity ? value : SwizzleNonIdentity(value, components, count);
    }
    ir::ValueId SwizzleNonIdentity(ir::ValueId value, const uint8_t* components, uint8_t count);
    ir::ValueId Component(ir::ValueId value, uint8_t component) {
        return Swizzle(value, &component, 1);
    }
    ir::ValueId Construct(ir::Type type, const ir::ValueId* operands, size_t count);
    // Most values are of the kind asked for already: that check stays inline.
    ir::ValueId Convert(ir::ValueId value, ir::Scalar scalar) {
        return TypeOf(value).scalar == scalar ? value : ConvertToOther(value, scalar);
    }
    ir::ValueId ConvertToOther(ir::ValueId value, ir::Scalar scalar);
    ir::ValueId Broadcast(ir::ValueId value, uint8_t width);
    // Converts and then broadcasts a width-1 value, or truncates a wider one.
    ir::ValueId Fit(ir::ValueId value, ir::Type type);

    ir::ValueId Unary(ir::Op op, ir::ValueId value);
    // Arithmetic (the operands' type) and comparisons (bool of the operands' width).
    ir::ValueId Binary(ir::Op op, ir::ValueId left, ir::ValueId right);
    ir::ValueId Select(ir::ValueId condition, ir::ValueId if_true, ir::ValueId if_false);
    ir::ValueId Intrinsic(ir::Intrinsic intrinsic, ir::Type type,
                          std::initializer_list<ir::ValueId> operands);
    ir::ValueId Not(ir::ValueId value) { return Unary(ir::Op::kLogicalNot, value); }

    ir::ValueId Load(uint32_t variable, ir::ValueId index, const uint8_t* components,
                     uint8_t count);
    void Store(uint32_t variable, ir::ValueId index, ir::ValueId value, const uint8_t* components);
    // A variable that is not an array, whole.
    ir::ValueId LoadScalar(uint32_t variable);
    void StoreScalar(uint32_t variable, ir::ValueId value) {
        Store(variable, ir::kNoValue, value, kIdentity);
    }
    ir::ValueId LoadUniform(uint32_t uniform, uint32_t register_offset, ir::ValueId index,
                            uint32_t stride, uint32_t limit, const uint8_t* components,
                            uint8_t count);
    ir::ValueId LoadInput(uint32_t input, uint8_t width);
    ir::ValueId Sample(ir::SampleKind kind, ir::SamplerDim dim, uint32_t sampler, uint32_t element,
                       std::initializer_list<ir::ValueId> operands);

    // Nodes copied from ir built before (a call's template): their values come from
    // CopiedValue, and NoteCopied, called for each node in program order, learns what
    // those derive from, as building them would (a branch or loop: not its blocks).
    ir::ValueId CopiedValue(ir::Type type) { return NewValue(type, kNotConstant); }
    void NoteCopied(const ir::Node& node);

    ir::IfNode* If(ir::ValueId condition);
    ir::LoopNode* Loop();
    void Jump(ir::Node::Kind kind);  // kBreak, kContinue, kReturn
    void JumpIf(ir::ValueId condition, ir::Node::Kind kind);
    void Discard(ir::ValueId condition);

    // The identity components 0, 1, 2, 3.
    static const uint8_t kIdentity[4];

private:
    // A new instruction at the end of the block, with its result; the caller fills the
    // rest, then Finish records what the result derives from.
    ir::Instruction& Begin(ir::Op op, ir::Type type);
    ir::ValueId Finish(const ir::Instruction& instruction);
    void NoteStore(uint32_t variable, ir::ValueId index, ir::ValueId value);
    void MarkUsed(ir::ValueId value) {
        if (value < facts_.size() && facts_[value].constant != kNotConstant)
            constant_used_[facts_[value].constant] = 1;
    }
    ir::ValueId NewValue(ir::Type type, uint32_t constant) {
        facts_.push_back({constant, false});
        return program_->NewValue(type);
    }
    // The constant `op` makes of its operands, which are constants, or kNoValue.
    ir::ValueId Fold(ir::Op op, ir::Type type, std::initializer_list<ir::ValueId> operands);
    ir::Node& Append(ir::Node::Kind kind);

    ir::Program* program_;
    ir::Block* block_ = nullptr;
    ir::Block constants_;
    std::vector<const ir::ConstantValue*> fold_operands_;  // scratch for Fold
    SourceLocation where_;
    // What the builder knows of each value, which it makes all of.
    static constexpr uint32_t kNotConstant = ~0u;
    struct ValueFacts {
        uint32_t constant;  // index into constant_values_, or kNotConstant
        bool runtime;       // see IsRuntime
    };
    std::vector<ValueFacts> facts_;
    std::vector<ir::ConstantValue> constant_values_;
    std::vector<uint8_t> runtime_variables_;  // per variable: a runtime value was stored
    std::vector<uint8_t> constant_used_;      // per constant: some node uses it
    // Open addressing over the constants' ids, by hash of type and bits.
    std::vector<ir::ValueId> constant_table_;
    size_t constant_count_ = 0;
    void GrowConstantTable();
};

}  // namespace hlsl::lower
