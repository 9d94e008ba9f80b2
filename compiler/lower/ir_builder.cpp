#include "lower/ir_builder.h"

#include <cstring>
#include <optional>

#include "optimize/constant_eval.h"

namespace hlsl::lower {

namespace {

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

const uint8_t IrBuilder::kIdentity[4] = {0, 1, 2, 3};

namespace {

size_t ConstantHash(const ir::ConstantValue& c) {
    const uint64_t low = c.bits[0] | static_cast<uint64_t>(c.bits[1]) << 32;
    const uint64_t high = c.bits[2] | static_cast<uint64_t>(c.bits[3]) << 32;
    uint64_t h = (static_cast<uint64_t>(c.type.scalar) * 8 + c.type.width) ^
                 low * 0x9e3779b97f4a7c15ull ^ high * 0xc2b2ae3d27d4eb4full;
    h ^= h >> 29;
    return static_cast<size_t>(h * 0xbf58476d1ce4e5b9ull >> 32);
}

bool SameConstant(const ir::ConstantValue& a, const ir::ConstantValue& b) {
    return a.type == b.type && a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1] &&
           a.bits[2] == b.bits[2] && a.bits[3] == b.bits[3];
}

}  // namespace

IrBuilder::IrBuilder(ir::Program* program) : program_(program) {
    constant_table_.assign(256, ir::kNoValue);
    constant_values_.reserve(128);
    constant_used_.reserve(128);
    constants_.reserve(128);
    facts_.reserve(1024);
    facts_.resize(program->values.size(), {kNotConstant, false});
    runtime_variables_.reserve(128);
}

void IrBuilder::GrowConstantTable() {
    std::vector<ir::ValueId> table(constant_table_.size() * 2, ir::kNoValue);
    const size_t mask = table.size() - 1;
    for (ir::ValueId id : constant_table_) {
        if (id == ir::kNoValue) continue;
        size_t slot = ConstantHash(constant_values_[facts_[id].constant]) & mask;
        while (table[slot] != ir::kNoValue) slot = (slot + 1) & mask;
        table[slot] = id;
    }
    constant_table_.swap(table);
}

ir::Block* IrBuilder::SetBlock(ir::Block* block) {
    ir::Block* previous = block_;
    block_ = block;
    return previous;
}

bool IrBuilder::IsConstantScalarInt(ir::ValueId value, int64_t* out) const {
    const ir::ConstantValue* constant = ConstantOf(value);
    if (!constant || constant->type.width != 1) return false;
    switch (constant->type.scalar) {
        case ir::Scalar::kInt: *out = static_cast<int32_t>(constant->bits[0]); return true;
        case ir::Scalar::kUint:
        case ir::Scalar::kBool: *out = constant->bits[0]; return true;
        case ir::Scalar::kFloat:
            *out = static_cast<int32_t>(optimize::ConvertComponent(
                constant->bits[0], ir::Scalar::kFloat, ir::Scalar::kInt));
            return true;
    }
    return false;
}

ir::ValueId IrBuilder::Constant(const ir::ConstantValue& given) {
    ir::ConstantValue constant = given;
    const uint8_t width = constant.type.width;
    constant.bits[1] = width > 1 ? constant.bits[1] : 0;
    constant.bits[2] = width > 2 ? constant.bits[2] : 0;
    constant.bits[3] = width > 3 ? constant.bits[3] : 0;
    const size_t mask = constant_table_.size() - 1;
    size_t slot = ConstantHash(constant) & mask;
    for (; constant_table_[slot] != ir::kNoValue; slot = (slot + 1) & mask) {
        const ir::ValueId known = constant_table_[slot];
        if (SameConstant(constant_values_[facts_[known].constant], constant)) return known;
    }
    const ir::ValueId id = NewValue(constant.type, static_cast<uint32_t>(constant_values_.size()));
    constant_values_.push_back(constant);
    constant_used_.push_back(0);
    ir::Node& node = constants_.emplace_back();
    node.kind = ir::Node::Kind::kInstruction;
    node.instruction.op = ir::Op::kConstant;
    node.instruction.result = id;
    node.instruction.constant = constant;
    constant_table_[slot] = id;
    if (++constant_count_ * 2 > constant_table_.size()) GrowConstantTable();
    return id;
}

ir::ValueId IrBuilder::Float(float value, uint8_t width) {
    ir::ConstantValue c;
    c.type = {ir::Scalar::kFloat, width};
    for (int i = 0; i < width; ++i) c.bits[i] = FloatBits(value);
    return Constant(c);
}

ir::ValueId IrBuilder::Int(int32_t value, uint8_t width) {
    ir::ConstantValue c;
    c.type = {ir::Scalar::kInt, width};
    for (int i = 0; i < width; ++i) c.bits[i] = static_cast<uint32_t>(value);
    return Constant(c);
}

ir::ValueId IrBuilder::Uint(uint32_t value, uint8_t width) {
    ir::ConstantValue c;
    c.type = {ir::Scalar::kUint, width};
    for (int i = 0; i < width; ++i) c.bits[i] = value;
    return Constant(c);
}

ir::ValueId IrBuilder::Bool(bool value, uint8_t width) {
    ir::ConstantValue c;
    c.type = {ir::Scalar::kBool, width};
    for (int i = 0; i < width; ++i) c.bits[i] = value ? 1 : 0;
    return Constant(c);
}

ir::ValueId IrBuilder::Zero(ir::Type type) {
    ir::ConstantValue c;
    c.type = type;
    return Constant(c);
}

ir::ValueId IrBuilder::One(ir::Type type) {
    switch (type.scalar) {
        case ir::Scalar::kFloat: return Float(1.0f, type.width);
        case ir::Scalar::kInt: return Int(1, type.width);
        case ir::Scalar::kUint: return Uint(1, type.width);
        case ir::Scalar::kBool: return Bool(true, type.width);
    }
    return Float(1.0f, type.width);
}

ir::ValueId IrBuilder::Finish(const ir::Instruction& in) {
    bool runtime = in.op == ir::Op::kLoadUniform || in.op == ir::Op::kLoadInput ||
                   in.op == ir::Op::kSample ||
                   (in.op == ir::Op::kLoad && in.variable < runtime_variables_.size() &&
                    runtime_variables_[in.variable]);
    for (ir::ValueId operand : in.operands) {
        if (operand >= facts_.size()) continue;
        const ValueFacts& facts = facts_[operand];
        runtime = runtime || facts.runtime;
        if (facts.constant != kNotConstant) constant_used_[facts.constant] = 1;
    }
    facts_[in.result].runtime = runtime;
    return in.result;
}

ir::Block IrBuilder::TakeUsedConstants() {
    ir::Block used;
    used.reserve(constants_.size());
    for (size_t i = 0; i < constants_.size(); ++i)
        if (constant_used_[i]) used.push_back(std::move(constants_[i]));
    constants_.clear();
    return used;
}

ir::Instruction& IrBuilder::Begin(ir::Op op, ir::Type type) {
    ir::Node& node = Append(ir::Node::Kind::kInstruction);
    node.instruction.op = op;
    node.instruction.result = NewValue(type, kNotConstant);
    node.instruction.where = where_;
    return node.instruction;
}

ir::Node& IrBuilder::Append(ir::Node::Kind kind) {
    // Branch and loop bodies start with room for a few nodes: growing one node at a time
    // moves every node each time.
    if (block_->capacity() == 0) block_->reserve(16);
    ir::Node& node = block_->emplace_back();
    node.kind = kind;
    node.where = where_;
    return node;
}

ir::ValueId IrBuilder::SwizzleNonIdentity(ir::ValueId value, const uint8_t* components,
                                          uint8_t count) {
    const ir::Type from = TypeOf(value);
    if (from.width == 1) return Broadcast(value, count);  // GLSL 330 cannot swizzle a scalar
    const ir::Type type{from.scalar, count};
    if (const ir::ConstantValue* constant = ConstantOf(value)) {
        ir::ConstantValue result;
        result.type = type;
        for (uint8_t i = 0; i < count; ++i) result.bits[i] = constant->bits[components[i] & 3];
        return Constant(result);
    }
    ir::Instruction& instruction = Begin(ir::Op::kSwizzle, type);
    instruction.operands = {value};
    for (uint8_t i = 0; i < count; ++i) instruction.components[i] = components[i];
    return Finish(instruction);
}

ir::ValueId IrBuilder::Construct(ir::Type type, const ir::ValueId* operands, size_t count) {
    if (count == 1 && TypeOf(operands[0]) == type) return operands[0];
    bool all_constant = true;
    for (size_t i = 0; i < count && all_constant; ++i) all_constant = ConstantOf(operands[i]);
    if (all_constant) {
        ir::ConstantValue result;
        result.type = type;
        uint8_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            const ir::ConstantValue* part = ConstantOf(operands[i]);
            for (uint8_t c = 0; c < part->type.width && at < 4; ++c)
                result.bits[at++] = part->bits[c];
        }
        return Constant(result);
    }
    ir::Instruction& instruction = Begin(ir::Op::kConstruct, type);
    instruction.operands.assign(operands, operands + count);
    return Finish(instruction);
}

ir::ValueId IrBuilder::ConvertToOther(ir::ValueId value, ir::Scalar scalar) {
    const ir::Type from = TypeOf(value);
    const ir::Type type{scalar, from.width};
    if (IsConstant(value))
        if (const ir::ValueId folded = Fold(ir::Op::kConvert, type, {value});
            folded != ir::kNoValue)
            return folded;
    ir::Instruction& instruction = Begin(ir::Op::kConvert, type);
    instruction.operands = {value};
    return Finish(instruction);
}

ir::ValueId IrBuilder::Broadcast(ir::ValueId value, uint8_t width) {
    const ir::Type from = TypeOf(value);
    if (from.width == width) return value;
    if (from.width != 1) {
        const uint8_t x[4] = {0, 0, 0, 0};
        return Swizzle(value, x, width);
    }
    const ir::Type type{from.scalar, width};
    if (const ir::ConstantValue* constant = ConstantOf(value)) {
        ir::ConstantValue result;
        result.type = type;
        for (int i = 0; i < width; ++i) result.bits[i] = constant->bits[0];
        return Constant(result);
    }
    ir::Instruction& instruction = Begin(ir::Op::kBroadcast, type);
    instruction.operands = {value};
    return Finish(instruction);
}

ir::ValueId IrBuilder::Fit(ir::ValueId value, ir::Type type) {
    value = Convert(value, type.scalar);
    const uint8_t width = TypeOf(value).width;
    if (width == type.width) return value;
    if (width == 1) return Broadcast(value, type.width);
    if (width > type.width) return Swizzle(value, kIdentity, type.width);
    // Wider than the value: pad with zeros (only reached after an error elsewhere).
    ir::ValueId parts[2] = {value, Zero({type.scalar, static_cast<uint8_t>(type.width - width)})};
    return Construct(type, parts, 2);
}

ir::ValueId IrBuilder::Unary(ir::Op op, ir::ValueId value) {
    const ir::Type type = TypeOf(value);
    if (IsConstant(value))
        if (const ir::ValueId folded = Fold(op, type, {value}); folded != ir::kNoValue)
            return folded;
    ir::Instruction& instruction = Begin(op, type);
    instruction.operands = {value};
    return Finish(instruction);
}

ir::ValueId IrBuilder::Fold(ir::Op op, ir::Type type, std::initializer_list<ir::ValueId> operands) {
    fold_operands_.clear();
    for (ir::ValueId operand : operands) fold_operands_.push_back(ConstantOf(operand));
    ir::Instruction instruction;
    instruction.op = op;
    const std::optional<ir::ConstantValue> value =
        optimize::Evaluate(instruction, type, fold_operands_);
    return value ? Constant(*value) : ir::kNoValue;
}

ir::ValueId IrBuilder::Binary(ir::Op op, ir::ValueId left, ir::ValueId right) {
    const ir::Type type = TypeOf(left);
    const ir::Type result = IsComparison(op) ? ir::Type{ir::Scalar::kBool, type.width} : type;
    if (TypeOf(right) == type && IsConstant(left) && IsConstant(right))
        if (const ir::ValueId folded = Fold(op, result, {left, right}); folded != ir::kNoValue)
            return folded;
    ir::Instruction& instruction = Begin(op, result);
    instruction.operands = {left, right};
    return Finish(instruction);
}

ir::ValueId IrBuilder::Select(ir::ValueId condition, ir::ValueId if_true, ir::ValueId if_false) {
    if (if_true == if_false) return if_true;
    if (const ir::ConstantValue* c = ConstantOf(condition)) {
        bool all_true = true;
        bool all_false = true;
        for (int i = 0; i < c->type.width; ++i) {
            all_true = all_true && c->bits[i];
            all_false = all_false && !c->bits[i];
        }
        if (all_true) return if_true;
        if (all_false) return if_false;
    }
    ir::Instruction& instruction = Begin(ir::Op::kSelect, TypeOf(if_true));
    instruction.operands = {condition, if_true, if_false};
    return Finish(instruction);
}

ir::ValueId IrBuilder::Intrinsic(ir::Intrinsic intrinsic, ir::Type type,
                                 std::initializer_list<ir::ValueId> operands) {
    if ((intrinsic == ir::Intrinsic::kMin || intrinsic == ir::Intrinsic::kMax) &&
        operands.size() == 2 && type.width == 1 && type.scalar == ir::Scalar::kInt) {
        int64_t a = 0;
        int64_t b = 0;
        if (IsConstantScalarInt(*operands.begin(), &a) &&
            IsConstantScalarInt(*(operands.begin() + 1), &b))
            return Int(static_cast<int32_t>(intrinsic == ir::Intrinsic::kMin ? std::min(a, b)
                                                                             : std::max(a, b)));
    }
    ir::Instruction& instruction = Begin(ir::Op::kIntrinsic, type);
    instruction.intrinsic = intrinsic;
    instruction.operands = operands;
    return Finish(instruction);
}

ir::ValueId IrBuilder::Load(uint32_t variable, ir::ValueId index, const uint8_t* components,
                            uint8_t count) {
    const ir::Variable& v = program_->variables[variable];
    if (v.type.width == 1 && count > 1) {
        // A scalar variable's .xxx: load it, then spread it.
        const uint8_t x = 0;
        return Broadcast(Load(variable, index, &x, 1), count);
    }
    ir::Instruction& instruction = Begin(ir::Op::kLoad, {v.type.scalar, count});
    instruction.variable = variable;
    if (v.array_length > 0 && index != ir::kNoValue) {
        instruction.operands = {index};
        instruction.index_limit = v.array_length;
    }
    for (uint8_t i = 0; i < count; ++i) instruction.components[i] = components[i];
    return Finish(instruction);
}

ir::ValueId IrBuilder::LoadScalar(uint32_t variable) {
    return Load(variable, ir::kNoValue, kIdentity, program_->variables[variable].type.width);
}

void IrBuilder::Store(uint32_t variable, ir::ValueId index, ir::ValueId value,
                      const uint8_t* components) {
    const ir::Variable& v = program_->variables[variable];
    NoteStore(variable, index, value);
    ir::Node& node = Append(ir::Node::Kind::kStore);
    node.store.variable = variable;
    node.store.index = v.array_length > 0 ? index : ir::kNoValue;
    node.store.value = value;
    const uint8_t width = TypeOf(value).width;
    for (uint8_t i = 0; i < width; ++i) node.store.components[i] = components[i];
}

void IrBuilder::NoteStore(uint32_t variable, ir::ValueId index, ir::ValueId value) {
    MarkUsed(value);
    MarkUsed(index);
    if (IsRuntime(value) || (index != ir::kNoValue && IsRuntime(index))) {
        runtime_variables_.resize(program_->variables.size(), 0);
        runtime_variables_[variable] = 1;
    }
}

void IrBuilder::NoteCopied(const ir::Node& node) {
    switch (node.kind) {
        case ir::Node::Kind::kInstruction: Finish(node.instruction); break;
        case ir::Node::Kind::kStore:
            NoteStore(node.store.variable, node.store.index, node.store.value);
            break;
        case ir::Node::Kind::kIf: MarkUsed(node.if_node->condition); break;
        case ir::Node::Kind::kDiscard: MarkUsed(node.discard_condition); break;
        case ir::Node::Kind::kLoop:
        case ir::Node::Kind::kBreak:
        case ir::Node::Kind::kContinue:
        case ir::Node::Kind::kReturn: break;
    }
}

ir::ValueId IrBuilder::LoadUniform(uint32_t uniform, uint32_t register_offset, ir::ValueId index,
                                   uint32_t stride, uint32_t limit, const uint8_t* components,
                                   uint8_t count) {
    ir::Instruction& instruction = Begin(ir::Op::kLoadUniform, {ir::Scalar::kFloat, count});
    instruction.uniform = uniform;
    instruction.register_offset = register_offset;
    if (index != ir::kNoValue) {
        instruction.operands = {index};
        instruction.index_stride = stride;
        instruction.index_limit = limit;
    }
    for (uint8_t i = 0; i < count; ++i) instruction.components[i] = components[i];
    return Finish(instruction);
}

ir::ValueId IrBuilder::LoadInput(uint32_t input, uint8_t width) {
    ir::Instruction& instruction = Begin(ir::Op::kLoadInput, {ir::Scalar::kFloat, width});
    instruction.input = input;
    return Finish(instruction);
}

ir::ValueId IrBuilder::Sample(ir::SampleKind kind, ir::SamplerDim dim, uint32_t sampler,
                              uint32_t element, std::initializer_list<ir::ValueId> operands) {
    ir::Instruction& instruction = Begin(ir::Op::kSample, {ir::Scalar::kFloat, 4});
    instruction.sample = kind;
    instruction.sample_dim = dim;
    instruction.sampler = sampler;
    instruction.sampler_element = element;
    instruction.operands = operands;
    return Finish(instruction);
}

ir::IfNode* IrBuilder::If(ir::ValueId condition) {
    MarkUsed(condition);
    ir::Node& node = Append(ir::Node::Kind::kIf);
    node.if_node = std::make_unique<ir::IfNode>();
    node.if_node->condition = condition;
    return node.if_node.get();
}

ir::LoopNode* IrBuilder::Loop() {
    ir::Node& node = Append(ir::Node::Kind::kLoop);
    node.loop = std::make_unique<ir::LoopNode>();
    return node.loop.get();
}

void IrBuilder::Jump(ir::Node::Kind kind) { Append(kind); }

void IrBuilder::JumpIf(ir::ValueId condition, ir::Node::Kind kind) {
    ir::IfNode* node = If(condition);
    ir::Block* saved = SetBlock(&node->then_block);
    Jump(kind);
    SetBlock(saved);
}

void IrBuilder::Discard(ir::ValueId condition) {
    MarkUsed(condition);
    ir::Node& node = Append(ir::Node::Kind::kDiscard);
    node.discard_condition = condition;
}

}  // namespace hlsl::lower
