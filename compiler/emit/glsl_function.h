// The entry point's body as GLSL statements: a temporary per value read more
// than once or kept in place, the control flow as written, every loop charged to one iteration
// budget. Statements are in glsl_function.cpp, expressions in glsl_expressions.cpp and
// glsl_intrinsics.cpp; all write straight into the output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "emit/glsl_helpers.h"
#include "emit/glsl_text.h"
#include "emit/inline_values.h"
#include "ir/ir.h"

namespace hlsl::emit {

// What the declarations decided and the body refers to.
struct Names {
    std::vector<std::string> variables;  // per variable: local, fx_color_N or gl_FragDepth
    std::vector<std::string> inputs;     // per input: an expression of its whole type
    // Per sampler, per element: what a lookup names, fx_sampler_N or fx_sampler_N[k].
    std::vector<std::vector<std::string>> samplers;
    uint32_t constant_registers = 0;  // fx_c's length
    // Statements that publish outputs kept in locals, before every return.
    std::vector<std::string> exit_copies;
};

// How a value is written: a constant's literal, or a temporary's name tN.
struct ValueText {
    std::string_view literal;  // empty for a temporary not yet named
    uint32_t id = 0;
};

inline Out& operator<<(Out& o, const ValueText& value) {
    if (!value.literal.empty()) return o << value.literal;
    return o << 't' << value.id;
}

class FunctionWriter {
public:
    FunctionWriter(const ir::Program& program, const Names& names, HelperSet* helpers);

    // The statements of `block` at one indentation `depth`.
    void WriteBlock(const ir::Block& block, int depth);
    std::string_view Text() const { return out_.Text(); }
    // Whether the text reads fx_zero, a uniform the driver cannot know is 0.
    bool ReadsOpaqueZero() const { return reads_opaque_zero_; }

private:
    struct LoopContext {
        bool wrapped = false;  // continue → break out of a do-while, break → flag and break
        uint32_t id = 0;
    };

    // Notes each constant of `block` and makes its literal.
    void CollectConstants(const ir::Block& block);

    // Statements (glsl_function.cpp).
    void WriteNode(const ir::Node& node, int depth);
    void WriteStore(const ir::StoreNode& store, int depth);
    void WriteIf(const ir::IfNode& branch, int depth);
    void WriteLoop(const ir::LoopNode& loop, int depth);
    // A block of the loop's own; `hide_bounds` when its exit tests hide their constants.
    void WriteLoopBlock(const ir::Block& block, bool hide_bounds, int depth);
    void WriteJump(ir::Node::Kind kind, int depth);
    Out& Indent(int depth);
    void Line(int depth, std::string_view text);
    // Writes one statement with `write`. An inlined value that comes out more than once in it
    // (an operand that an expansion such as frac's repeats) becomes a temporary written just
    // before it instead, and the statement is written again.
    template <class Write>
    void Statement(int depth, Write&& write);
    void Temporary(const ir::Instruction& instruction, int depth);

    // Expressions (glsl_expressions.cpp, glsl_intrinsics.cpp).
    void Expression(const ir::Instruction& instruction, Out& o);
    // Swizzles, constructs, conversions and broadcasts: a value made of others' components.
    void Compose(const ir::Instruction& instruction, Out& o);
    void Load(const ir::Instruction& instruction, Out& o);
    void LoadUniform(const ir::Instruction& instruction, Out& o);
    void LoadInput(const ir::Instruction& instruction, Out& o);
    // `a + b`, `a - b` and `a * b`: most of the arithmetic.
    void Infix(const ir::Instruction& instruction, Out& o);
    void Arithmetic(const ir::Instruction& instruction, Out& o);
    // A float constant none of whose components is zero, infinite or NaN.
    bool IsFiniteNonZero(ir::ValueId value) const;
    void CallIntrinsic(const ir::Instruction& instruction, Out& o);
    void SampleTexture(const ir::Instruction& instruction, Out& o);
    void Select(const ir::Instruction& instruction, Out& o);
    void Zero(ir::Type type, Out& o) const;
    // A constant compared in a loop's exit test, written so the driver cannot count the trips.
    void OpaqueConstant(ir::ValueId constant, Out& o);

    // `inner` converted from `from` to `to` (same width) as the shader
    // converts: float to int truncates, NaN reads 0, out-of-range saturates.
    template <class Inner>
    void Converted(ir::Type from, ir::Type to, Out& o, Inner&& inner) {
        if (from.scalar == to.scalar) {
            inner();
            return;
        }
        if (from.scalar == ir::Scalar::kFloat && to.scalar == ir::Scalar::kInt) {
            helpers_->Need(Helper::kToInt);
            o << "fx_int(";
        } else if (from.scalar == ir::Scalar::kFloat && to.scalar == ir::Scalar::kUint) {
            helpers_->Need(Helper::kToUint);
            o << "fx_uint(";
        } else {
            o << TypeName(to) << '(';
        }
        inner();
        o << ')';
    }

    // Operands.
    ir::Type TypeOf(ir::ValueId value) const {
        return value < program_.values.size() ? program_.values[value].type : ir::Type{};
    }
    const ir::ConstantValue* ConstantOf(ir::ValueId value) const {
        return value < constants_.size() ? constants_[value] : nullptr;
    }
    // A value's name, or a constant's literal.
    ValueText Value(ir::ValueId value) const {
        const Span span = value < texts_.size() ? texts_[value] : Span{};
        return {std::string_view(value_text_.Text().data() + span.start, span.size), value};
    }
    // Gives the value of `instruction` its temporary's name.
    void Name(const ir::Instruction& instruction);
    // A value where it is read: its name, its literal, or its expression when it is inlined.
    void Read(ir::ValueId value, Out& o) {
        const ir::Instruction* inlined = value < inlined_.size() ? inlined_[value] : nullptr;
        if (inlined)
            ReadInlined(*inlined, o);
        else
            o << Value(value);
    }
    void ReadInlined(const ir::Instruction& instruction, Out& o);
    // `value` with `width` components (a scalar broadcast).
    void Widened(ir::ValueId value, int width, Out& o) {
        if (TypeOf(value).width != 1 || width <= 1)
            Read(value, o);
        else
            Broadcast(value, width, o);
    }
    void Broadcast(ir::ValueId scalar, int width, Out& o);
    void Component(ir::ValueId value, int component, Out& o);
    void Swizzled(ir::ValueId value, const uint8_t* components, int width, Out& o);
    // An array index as an int; a constant one clamped into the array.
    void Index(ir::ValueId value, uint32_t length, Out& o);
    // Operand i at the result's width.
    void Operand(const ir::Instruction& instruction, size_t i, Out& o) {
        if (i >= instruction.operands.size()) {
            o << '0';
            return;
        }
        Widened(instruction.operands[i], TypeOf(instruction.result).width, o);
    }

    const ir::Program& program_;
    const Names& names_;
    HelperSet* helpers_;
    std::vector<const ir::ConstantValue*> constants_;  // per value, when it is a constant
    std::vector<const ir::Instruction*> inlined_;      // per value, when written at its reader
    std::vector<uint32_t> written_in_;   // per inlined value: the statement it was last written in
    std::vector<ir::ValueId> repeated_;  // inlined values written twice in the current statement
    uint32_t statement_ = 0;
    // Per value: a constant's literal or a temporary's name, at [start, start + size) of
    // value_text_; each made once.
    struct Span {
        uint32_t start = 0, size = 0;
    };
    std::vector<Span> texts_;
    Out value_text_;
    std::vector<LoopContext> loops_;
    // The loop block whose exit tests hide their constants, and whether one is being written.
    const ir::Block* hiding_block_ = nullptr;
    bool in_hidden_test_ = false;
    bool reads_opaque_zero_ = false;
    uint32_t next_loop_id_ = 0;
    Out out_;
};

}  // namespace hlsl::emit
