// Folding runs in program order: every operand is defined before it is read,
// so one walk sees each operand's final form before its readers.
#include <optional>
#include <utility>

#include "optimize/constant_eval.h"
#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::opt {

namespace {

using ir::Instruction;
using ir::Op;

class Folder {
public:
    explicit Folder(ir::Program* program)
        : program_(program),
          replacements_(program->values.size()),
          definitions_(program->values.size(), nullptr) {}

    bool Run() {
        Walk(&program_->body);
        return changed_;
    }

private:
    void Walk(ir::Block* block) {
        for (ir::Node& node : *block) {
            changed_ |= replacements_.Apply(&node);
            if (node.kind == ir::Node::Kind::kInstruction) {
                Visit(&node.instruction);
            } else if (node.kind == ir::Node::Kind::kIf) {
                Walk(&node.if_node->then_block);
                Walk(&node.if_node->else_block);
            } else if (node.kind == ir::Node::Kind::kLoop) {
                Walk(&node.loop->body);
                Walk(&node.loop->continuing);
            }
        }
    }

    const Instruction* Definition(ir::ValueId value) const {
        return value < definitions_.size() ? definitions_[value] : nullptr;
    }

    const ir::ConstantValue* ConstantOf(ir::ValueId value) const {
        const Instruction* definition = Definition(value);
        return definition && definition->op == Op::kConstant ? &definition->constant : nullptr;
    }

    ir::Type TypeOf(ir::ValueId value) const { return program_->values[value].type; }

    void Visit(Instruction* instruction) {
        if (instruction->result >= definitions_.size()) return;
        definitions_[instruction->result] = instruction;
        if (instruction->op == Op::kConstant) return;
        if (const auto same = Passthrough(*instruction)) {
            replacements_.Replace(instruction->result, *same);
            changed_ = true;
            return;
        }
        CombineSwizzles(instruction);
        CombineParts(instruction);
        std::vector<const ir::ConstantValue*> operands;
        operands.reserve(instruction->operands.size());
        for (ir::ValueId operand : instruction->operands) {
            const ir::ConstantValue* constant = ConstantOf(operand);
            if (!constant) return;
            operands.push_back(constant);
        }
        const std::optional<ir::ConstantValue> value =
            Evaluate(*instruction, TypeOf(instruction->result), operands);
        if (!value) return;
        instruction->op = Op::kConstant;
        instruction->constant = *value;
        instruction->constant.type = TypeOf(instruction->result);
        instruction->operands.clear();
        changed_ = true;
    }

    // The operand an instruction merely passes on, when it does.
    std::optional<ir::ValueId> Passthrough(const Instruction& instruction) const {
        const ir::Type result = TypeOf(instruction.result);
        const auto& operands = instruction.operands;
        const auto same_type = [&](ir::ValueId value) { return TypeOf(value) == result; };
        switch (instruction.op) {
            case Op::kSwizzle: {
                if (operands.size() != 1 || !same_type(operands[0])) return std::nullopt;
                for (int i = 0; i < result.width; ++i)
                    if (instruction.components[i] != i) return std::nullopt;
                return operands[0];
            }
            case Op::kConvert:
            case Op::kConstruct:
                if (operands.size() == 1 && same_type(operands[0])) return operands[0];
                return std::nullopt;
            case Op::kSelect: {
                if (operands.size() != 3) return std::nullopt;
                if (operands[1] == operands[2] && same_type(operands[1])) return operands[1];
                const ir::ConstantValue* condition = ConstantOf(operands[0]);
                if (!condition) return std::nullopt;
                const int width = condition->type.width;
                for (int i = 1; i < width; ++i)
                    if ((condition->bits[i] != 0) != (condition->bits[0] != 0)) return std::nullopt;
                const ir::ValueId chosen = condition->bits[0] != 0 ? operands[1] : operands[2];
                if (!same_type(chosen)) return std::nullopt;
                return chosen;
            }
            default: return std::nullopt;
        }
    }

    // A swizzle of a swizzle, a construct or a broadcast reads what they were
    // made of: the components it does not select are no longer read (a matrix
    // row made of two columns, of which one component is used, reads one column).
    void CombineSwizzles(Instruction* instruction) {
        if (instruction->op != Op::kSwizzle || instruction->operands.size() != 1) return;
        const Instruction* inner = Definition(instruction->operands[0]);
        if (!inner || inner->operands.empty()) return;
        const int width = TypeOf(instruction->result).width;
        const int inner_width = TypeOf(inner->result).width;
        for (int i = 0; i < width; ++i)
            if (instruction->components[i] >= inner_width) return;
        // Where each selected component comes from.
        ir::ValueId source = ir::kNoValue;
        uint8_t components[4] = {0, 0, 0, 0};
        for (int i = 0; i < width; ++i) {
            const std::optional<std::pair<ir::ValueId, uint8_t>> from =
                SourceOf(*inner, instruction->components[i]);
            if (!from || (source != ir::kNoValue && from->first != source)) return;
            source = from->first;
            components[i] = from->second;
        }
        if (TypeOf(source).scalar != TypeOf(instruction->result).scalar) return;
        changed_ = true;
        if (TypeOf(source).width == 1 && width == 1) {
            replacements_.Replace(instruction->result, source);
            return;
        }
        // One scalar is taken as many times as the swizzle has components.
        if (TypeOf(source).width == 1) instruction->op = Op::kBroadcast;
        for (int i = 0; i < width; ++i) instruction->components[i] = components[i];
        instruction->operands[0] = source;
    }

    // A construct of swizzles of one value is one swizzle of it.
    void CombineParts(Instruction* instruction) {
        if (instruction->op != Op::kConstruct || instruction->operands.size() < 2) return;
        ir::ValueId source = ir::kNoValue;
        uint8_t components[4] = {0, 0, 0, 0};
        int count = 0;
        for (ir::ValueId operand : instruction->operands) {
            const Instruction* part = Definition(operand);
            if (!part || part->op != Op::kSwizzle || part->operands.size() != 1) return;
            if (source != ir::kNoValue && part->operands[0] != source) return;
            source = part->operands[0];
            for (int k = 0; k < TypeOf(operand).width; ++k) {
                if (count == 4) return;
                components[count++] = part->components[k];
            }
        }
        const ir::Type result = TypeOf(instruction->result);
        if (count != result.width || TypeOf(source).scalar != result.scalar) return;
        instruction->op = Op::kSwizzle;
        instruction->operands = {source};
        for (int i = 0; i < count; ++i) instruction->components[i] = components[i];
        changed_ = true;
    }

    // The value and component that component `c` of `inner` is a copy of.
    std::optional<std::pair<ir::ValueId, uint8_t>> SourceOf(const Instruction& inner, int c) const {
        switch (inner.op) {
            case Op::kSwizzle: return std::make_pair(inner.operands[0], inner.components[c]);
            case Op::kBroadcast: return std::make_pair(inner.operands[0], uint8_t{0});
            case Op::kConstruct:
                for (ir::ValueId part : inner.operands) {
                    const int part_width = TypeOf(part).width;
                    if (c < part_width) return std::make_pair(part, static_cast<uint8_t>(c));
                    c -= part_width;
                }
                return std::nullopt;
            default: return std::nullopt;
        }
    }

    ir::Program* program_;
    Replacements replacements_;
    std::vector<const Instruction*> definitions_;
    bool changed_ = false;
};

}  // namespace

bool FoldConstants(ir::Program* program) { return Folder(program).Run(); }

void ReportConstantDivisions(const ir::Program& program, Diagnostics* diagnostics) {
    const std::vector<const ir::ConstantValue*> constants = ConstantDefinitions(program);
    ForEachNode(program.body, [&](const ir::Node& node) {
        const Instruction& instruction = node.instruction;
        if (node.kind != ir::Node::Kind::kInstruction ||
            (instruction.op != Op::kDiv && instruction.op != Op::kMod) ||
            instruction.operands.size() != 2 || instruction.operands[1] >= constants.size())
            return;
        const ir::ConstantValue* divisor = constants[instruction.operands[1]];
        if (!divisor || divisor->type.scalar != ir::Scalar::kUint) return;
        for (int i = 0; i < divisor->type.width; ++i) {
            if (divisor->bits[i] == 0) {
                diagnostics->Error(instruction.where, "unsigned integer division by zero");
                return;
            }
        }
    });
}

std::vector<const ir::ConstantValue*> ConstantDefinitions(const ir::Program& program) {
    std::vector<const ir::ConstantValue*> constants(program.values.size(), nullptr);
    ForEachNode(program.body, [&](const ir::Node& node) {
        const Instruction& instruction = node.instruction;
        if (node.kind == ir::Node::Kind::kInstruction && instruction.op == Op::kConstant &&
            instruction.result < constants.size())
            constants[instruction.result] = &instruction.constant;
    });
    return constants;
}

}  // namespace hlsl::opt
