#include "optimize/constant_eval.h"
#include "optimize/instruction_folder.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

using ir::Instruction;
using ir::Op;

InstructionFolder::InstructionFolder(const ir::Program& program, Replacements* replacements)
    : program_(program),
      replacements_(replacements),
      definitions_(program.values.size(), nullptr) {}

bool InstructionFolder::Visit(Instruction* instruction) {
    if (instruction->result >= definitions_.size()) return false;
    definitions_[instruction->result] = instruction;
    switch (instruction->op) {
        case Op::kConstant: return false;
        case Op::kSwizzle:
        case Op::kConstruct:
        case Op::kConvert:
        case Op::kSelect: return Rewrite(instruction);
        default: return OperandsConstant(*instruction) && Fold(instruction);
    }
}

// What only moves components about, or picks one of its operands, may read
// something else or be that operand.
bool InstructionFolder::Rewrite(Instruction* instruction) {
    bool combined = false;
    switch (instruction->op) {
        case Op::kSwizzle: combined = CombineSwizzles(instruction); break;
        case Op::kConstruct: combined = CombineParts(instruction); break;
        case Op::kConvert: combined = ReadThroughIntegerConversion(instruction); break;
        default: break;
    }
    const Op op = instruction->op;  // combining may have changed it
    const bool may_pass_on =
        op == Op::kSwizzle || op == Op::kConvert || op == Op::kConstruct || op == Op::kSelect;
    if (const std::optional<ir::ValueId> same =
            may_pass_on ? Passthrough(*instruction) : std::nullopt) {
        replacements_->Replace(instruction->result, *same);
        return true;
    }
    return (OperandsConstant(*instruction) && Fold(instruction)) || combined;
}

bool InstructionFolder::Fold(Instruction* instruction) {
    operands_.clear();
    for (ir::ValueId operand : instruction->operands) operands_.push_back(ConstantOf(operand));
    const std::optional<ir::ConstantValue> value =
        Evaluate(*instruction, TypeOf(instruction->result), operands_);
    if (!value) return false;
    instruction->op = Op::kConstant;
    instruction->constant = *value;
    instruction->constant.type = TypeOf(instruction->result);
    instruction->operands.clear();
    return true;
}

// The operand an instruction merely passes on, when it does.
std::optional<ir::ValueId> InstructionFolder::Passthrough(const Instruction& instruction) const {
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
            for (int i = 1; i < condition->type.width; ++i)
                if ((condition->bits[i] != 0) != (condition->bits[0] != 0)) return std::nullopt;
            const ir::ValueId chosen = condition->bits[0] != 0 ? operands[1] : operands[2];
            if (!same_type(chosen)) return std::nullopt;
            return chosen;
        }
        default: return std::nullopt;
    }
}

// A swizzle of a swizzle, a construct or a broadcast reads what they were made
// of: the components it does not select are no longer read (a matrix row made
// of two columns, of which one component is used, reads one column).
bool InstructionFolder::CombineSwizzles(Instruction* instruction) {
    if (instruction->op != Op::kSwizzle || instruction->operands.size() != 1) return false;
    const Instruction* inner = Definition(instruction->operands[0]);
    if (!inner || inner->operands.empty()) return false;
    const int width = TypeOf(instruction->result).width;
    const int inner_width = TypeOf(inner->result).width;
    for (int i = 0; i < width; ++i)
        if (instruction->components[i] >= inner_width) return false;
    // Where each selected component comes from.
    ir::ValueId source = ir::kNoValue;
    uint8_t components[4] = {0, 0, 0, 0};
    for (int i = 0; i < width; ++i) {
        const std::optional<std::pair<ir::ValueId, uint8_t>> from =
            SourceOf(*inner, instruction->components[i]);
        if (!from || (source != ir::kNoValue && from->first != source)) return false;
        source = from->first;
        components[i] = from->second;
    }
    if (TypeOf(source).scalar != TypeOf(instruction->result).scalar) return false;
    if (TypeOf(source).width == 1 && width == 1) {
        replacements_->Replace(instruction->result, source);
        return true;
    }
    // One scalar is taken as many times as the swizzle has components.
    if (TypeOf(source).width == 1) instruction->op = Op::kBroadcast;
    for (int i = 0; i < width; ++i) instruction->components[i] = components[i];
    instruction->operands[0] = source;
    return true;
}

// A construct of swizzles of one value is one swizzle of it.
bool InstructionFolder::CombineParts(Instruction* instruction) {
    if (instruction->op != Op::kConstruct || instruction->operands.size() < 2) return false;
    ir::ValueId source = ir::kNoValue;
    uint8_t components[4] = {0, 0, 0, 0};
    int count = 0;
    for (ir::ValueId operand : instruction->operands) {
        const Instruction* part = Definition(operand);
        if (!part || part->op != Op::kSwizzle || part->operands.size() != 1) return false;
        if (source != ir::kNoValue && part->operands[0] != source) return false;
        source = part->operands[0];
        for (int k = 0; k < TypeOf(operand).width; ++k) {
            if (count == 4) return false;
            components[count++] = part->components[k];
        }
    }
    const ir::Type result = TypeOf(instruction->result);
    if (count != result.width || TypeOf(source).scalar != result.scalar) return false;
    instruction->op = Op::kSwizzle;
    instruction->operands = {source};
    for (int i = 0; i < count; ++i) instruction->components[i] = components[i];
    return true;
}

// ps_3_0 keeps ints and uints as the floats they are, so a conversion between
// the two changes nothing: what converts the result reads the operand instead.
bool InstructionFolder::ReadThroughIntegerConversion(Instruction* instruction) {
    if (instruction->op != Op::kConvert || instruction->operands.size() != 1) return false;
    const Instruction* inner = Definition(instruction->operands[0]);
    if (!inner || inner->op != Op::kConvert || inner->operands.size() != 1) return false;
    const auto integer = [](ir::Scalar s) {
        return s == ir::Scalar::kInt || s == ir::Scalar::kUint;
    };
    const ir::Scalar source = TypeOf(inner->operands[0]).scalar;
    // A float made a uint and then an int is the int of the float: a uint
    // register holding -2.0 reads as -2 through (int), as the float it is.
    const bool float_through_uint = source == ir::Scalar::kFloat &&
                                    TypeOf(inner->result).scalar == ir::Scalar::kUint &&
                                    TypeOf(instruction->result).scalar == ir::Scalar::kInt;
    if (!integer(TypeOf(inner->result).scalar) || !(integer(source) || float_through_uint))
        return false;
    instruction->operands[0] = inner->operands[0];
    return true;
}

// The value and component that component `c` of `inner` is a copy of.
std::optional<std::pair<ir::ValueId, uint8_t>> InstructionFolder::SourceOf(const Instruction& inner,
                                                                           int c) const {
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

bool ReportConstantDivisions(ir::Program* program, Diagnostics* diagnostics) {
    // One walk in program order: every constant is defined before what divides by it.
    std::vector<const ir::ConstantValue*> constants(program->values.size(), nullptr);
    ForEachNode(program->body, [&](const ir::Node& node) {
        const Instruction& instruction = node.instruction;
        if (node.kind != ir::Node::Kind::kInstruction) return;
        if (instruction.op == Op::kConstant && instruction.result < constants.size())
            constants[instruction.result] = &instruction.constant;
        if ((instruction.op != Op::kDiv && instruction.op != Op::kMod) ||
            instruction.operands.size() != 2 || instruction.operands[1] >= constants.size())
            return;
        // Windows refuses an integer division or remainder by a zero it can
        // see once constants are propagated; a float one is an infinity or NaN.
        const ir::ConstantValue* divisor = constants[instruction.operands[1]];
        if (!divisor) return;
        const ir::Scalar kind = divisor->type.scalar;
        if (kind != ir::Scalar::kUint && kind != ir::Scalar::kInt) return;
        for (int i = 0; i < divisor->type.width; ++i) {
            if (divisor->bits[i] == 0) {
                diagnostics->Error(instruction.where, kind == ir::Scalar::kUint
                                                          ? "unsigned integer division by zero"
                                                          : "integer division by zero");
                return;
            }
        }
    });
    return false;
}

}  // namespace hlsl::optimize
