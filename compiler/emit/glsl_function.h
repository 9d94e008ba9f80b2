// The entry point's body as GLSL statements: one temporary per value, the
// control flow as written, every loop charged to one iteration budget.
// Statements are in glsl_function.cpp, expressions in glsl_expressions.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "emit/glsl_helpers.h"
#include "ir/ir.h"

namespace hlsl::glsl {

// What the declarations decided and the body refers to.
struct Names {
    std::vector<std::string> variables;  // per variable: local, fx_color_N or gl_FragDepth
    std::vector<std::string> inputs;     // per input: an expression of its whole type
    std::vector<std::string> samplers;   // per sampler: fx_sampler_N
    uint32_t constant_registers = 0;     // fx_c's length
    // Statements that publish outputs kept in locals, before every return.
    std::vector<std::string> exit_copies;
};

class FunctionWriter {
public:
    FunctionWriter(const ir::Program& program, const Names& names, HelperSet* helpers);

    // The statements of `block` at one indentation `depth`.
    void WriteBlock(const ir::Block& block, int depth);
    std::string Take() { return std::move(out_); }

private:
    struct LoopContext {
        bool wrapped = false;  // continue → break out of a do-while, break → flag and break
        uint32_t id = 0;
    };

    // Statements (glsl_function.cpp).
    void WriteNode(const ir::Node& node, int depth);
    void WriteStore(const ir::StoreNode& store, int depth);
    void WriteIf(const ir::IfNode& branch, int depth);
    void WriteLoop(const ir::LoopNode& loop, int depth);
    void WriteJump(ir::Node::Kind kind, int depth);
    void Line(int depth, std::string_view text);

    // Expressions (glsl_expressions.cpp).
    std::string Expression(const ir::Instruction& instruction);
    std::string LoadExpression(const ir::Instruction& instruction);
    std::string UniformExpression(const ir::Instruction& instruction);
    std::string ConvertExpression(const std::string& value, ir::Type from, ir::Type to);
    std::string ArithmeticExpression(const ir::Instruction& instruction);
    std::string IntrinsicExpression(const ir::Instruction& instruction);
    std::string SampleExpression(const ir::Instruction& instruction);
    std::string SelectExpression(const ir::Instruction& instruction);

    // Operands.
    ir::Type TypeOf(ir::ValueId value) const;
    // A value's name, or a constant's literal.
    const std::string& Value(ir::ValueId value) const;
    // `value` with `width` components (a scalar broadcast).
    std::string Widened(ir::ValueId value, int width) const;
    std::string Component(ir::ValueId value, int component) const;
    std::string Swizzled(ir::ValueId value, const uint8_t* components, int width) const;
    // An array index as an int expression; a constant one clamped into the array.
    std::string Index(ir::ValueId value, uint32_t length) const;
    std::string Operand(const ir::Instruction& instruction, size_t i) const;

    const ir::Program& program_;
    const Names& names_;
    HelperSet* helpers_;
    std::vector<const ir::ConstantValue*> constants_;  // per value, when it is a constant
    std::vector<std::string> value_text_;              // per value: what Value returns
    std::vector<LoopContext> loops_;
    uint32_t next_loop_id_ = 0;
    std::string out_;
};

}  // namespace hlsl::glsl
