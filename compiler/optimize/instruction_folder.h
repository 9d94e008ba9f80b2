// Folding one instruction at a time, in program order: every operand is
// defined, and already folded, before it is read.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ir/ir.h"
#include "optimize/ir_walk.h"

namespace hlsl::optimize {

class InstructionFolder {
public:
    InstructionFolder(const ir::Program& program, Replacements* replacements);

    // Records `instruction`'s definition and folds it: all-constant operands
    // make a constant; a select on a constant condition, an identity swizzle
    // or a no-op convert becomes its operand; swizzles read through swizzles,
    // constructs and broadcasts. True when it changed anything.
    bool Visit(ir::Instruction* instruction);

    // The constant `value` is defined as (so far in program order), or nullptr.
    const ir::ConstantValue* ConstantOf(ir::ValueId value) const {
        const ir::Instruction* definition = Definition(value);
        return definition && definition->op == ir::Op::kConstant ? &definition->constant : nullptr;
    }

private:
    const ir::Instruction* Definition(ir::ValueId value) const {
        return value < definitions_.size() ? definitions_[value] : nullptr;
    }
    ir::Type TypeOf(ir::ValueId value) const { return program_.values[value].type; }
    bool Rewrite(ir::Instruction* instruction);
    bool OperandsConstant(const ir::Instruction& instruction) const {
        for (ir::ValueId operand : instruction.operands)
            if (!ConstantOf(operand)) return false;
        return true;
    }
    // `instruction` as the constant it computes from its constant operands, when it is one.
    bool Fold(ir::Instruction* instruction);
    std::optional<ir::ValueId> Passthrough(const ir::Instruction& instruction) const;
    bool CombineSwizzles(ir::Instruction* instruction);
    bool CombineParts(ir::Instruction* instruction);
    bool ReadThroughIntegerConversion(ir::Instruction* instruction);
    std::optional<std::pair<ir::ValueId, uint8_t>> SourceOf(const ir::Instruction& inner,
                                                            int component) const;

    const ir::Program& program_;
    Replacements* replacements_;
    std::vector<const ir::Instruction*> definitions_;
    std::vector<const ir::ConstantValue*> operands_;  // scratch for Visit
};

}  // namespace hlsl::optimize
