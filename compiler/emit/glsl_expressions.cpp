// Each instruction as one GLSL expression with Direct3D's meaning.
#include <algorithm>
#include <cstring>

#include "emit/glsl_function.h"
#include "emit/glsl_text.h"

namespace hlsl::glsl {

namespace {

using ir::Intrinsic;
using ir::Op;
using ir::Scalar;
using ir::Type;

constexpr uint8_t kIdentity[4] = {0, 1, 2, 3};

std::string Call(const std::string& function, const std::vector<std::string>& arguments) {
    std::string text = function + "(";
    for (size_t i = 0; i < arguments.size(); ++i) text += (i ? ", " : "") + arguments[i];
    return text + ")";
}

const char* ComparisonOperator(Op op) {
    switch (op) {
        case Op::kLess: return " < ";
        case Op::kLessEqual: return " <= ";
        case Op::kGreater: return " > ";
        case Op::kGreaterEqual: return " >= ";
        case Op::kEqual: return " == ";
        default: return " != ";
    }
}

const char* ComparisonFunction(Op op) {
    switch (op) {
        case Op::kLess: return "lessThan";
        case Op::kLessEqual: return "lessThanEqual";
        case Op::kGreater: return "greaterThan";
        case Op::kGreaterEqual: return "greaterThanEqual";
        case Op::kEqual: return "equal";
        default: return "notEqual";
    }
}

bool IsComparison(Op op) {
    return op == Op::kLess || op == Op::kLessEqual || op == Op::kGreater ||
           op == Op::kGreaterEqual || op == Op::kEqual || op == Op::kNotEqual;
}

}  // namespace

Type FunctionWriter::TypeOf(ir::ValueId value) const {
    return value < program_.values.size() ? program_.values[value].type : Type{};
}

const std::string& FunctionWriter::Value(ir::ValueId value) const {
    static const std::string kMissing = "0";
    return value < value_text_.size() ? value_text_[value] : kMissing;
}

std::string FunctionWriter::Widened(ir::ValueId value, int width) const {
    const Type type = TypeOf(value);
    if (type.width != 1 || width <= 1) return Value(value);
    return TypeName(type.scalar, width) + "(" + Value(value) + ")";
}

std::string FunctionWriter::Component(ir::ValueId value, int component) const {
    const Type type = TypeOf(value);
    const int c = type.width == 1 ? 0 : component & 3;
    if (value < constants_.size() && constants_[value])
        return ScalarLiteral(type.scalar, constants_[value]->bits[c]);
    if (type.width == 1) return Value(value);
    return Value(value) + SwizzleSuffix(kIdentity + c, 1);
}

std::string FunctionWriter::Swizzled(ir::ValueId value, const uint8_t* components,
                                     int width) const {
    const Type type = TypeOf(value);
    if (value < constants_.size() && constants_[value]) {
        ir::ConstantValue constant = *constants_[value];
        constant.type = type;
        return ConstantLiteral(constant, components, width);
    }
    if (type.width == 1)
        return width == 1 ? Value(value) : TypeName(type.scalar, width) + "(" + Value(value) + ")";
    bool identity = width == type.width;
    for (int i = 0; i < width; ++i) identity &= components[i] == i;
    return identity ? Value(value) : Value(value) + SwizzleSuffix(components, width);
}

std::string FunctionWriter::Index(ir::ValueId value, uint32_t length) const {
    const uint32_t last = length > 0 ? length - 1 : 0;
    const Type type = TypeOf(value);
    if (value < constants_.size() && constants_[value]) {
        const uint32_t bits = constants_[value]->bits[0];
        int64_t index = type.scalar == Scalar::kFloat  ? 0
                        : type.scalar == Scalar::kUint ? int64_t{bits}
                                                       : int64_t{static_cast<int32_t>(bits)};
        if (type.scalar == Scalar::kFloat) {
            float f;
            std::memcpy(&f, &bits, 4);
            index = f >= 0.0f && f < 1e9f ? static_cast<int64_t>(f) : 0;
        }
        return std::to_string(std::clamp<int64_t>(index, 0, last));
    }
    // Lowering keeps dynamic indices inside the array.
    const std::string index = Component(value, 0);
    if (type.scalar == Scalar::kFloat) {
        helpers_->Need(Helper::kToInt);
        return "fx_int(" + index + ")";
    }
    return type.scalar == Scalar::kInt ? index : "int(" + index + ")";
}

std::string FunctionWriter::Operand(const ir::Instruction& instruction, size_t i) const {
    if (i >= instruction.operands.size()) return "0";
    return Widened(instruction.operands[i], TypeOf(instruction.result).width);
}

std::string FunctionWriter::Expression(const ir::Instruction& instruction) {
    const Type result = TypeOf(instruction.result);
    const auto& operands = instruction.operands;
    switch (instruction.op) {
        case Op::kConstant: return ConstantLiteral(instruction.constant);
        case Op::kLoad: return LoadExpression(instruction);
        case Op::kLoadUniform: return UniformExpression(instruction);
        case Op::kLoadInput: {
            if (instruction.input >= program_.inputs.size()) break;
            const std::string& whole = names_.inputs[instruction.input];
            const int width = program_.inputs[instruction.input].type.width;
            if (width == 1)
                return result.width == 1 ? whole : TypeName(result) + "(" + whole + ")";
            bool identity = result.width == width;
            for (int i = 0; i < result.width; ++i) identity &= instruction.components[i] == i;
            return identity ? whole : whole + SwizzleSuffix(instruction.components, result.width);
        }
        case Op::kSwizzle:
            if (operands.size() != 1) break;
            return Swizzled(operands[0], instruction.components, result.width);
        case Op::kConstruct: {
            std::vector<std::string> parts;
            for (ir::ValueId operand : operands) parts.push_back(Value(operand));
            return Call(TypeName(result), parts);
        }
        case Op::kConvert: {
            if (operands.size() != 1) break;
            const Type from{TypeOf(operands[0]).scalar, result.width};
            return ConvertExpression(Widened(operands[0], result.width), from, result);
        }
        case Op::kBroadcast: {
            if (operands.size() != 1) break;
            const Type from{TypeOf(operands[0]).scalar, 1};
            const std::string scalar =
                ConvertExpression(Component(operands[0], 0), from, {result.scalar, 1});
            return result.width == 1 ? scalar : TypeName(result) + "(" + scalar + ")";
        }
        case Op::kSelect: return SelectExpression(instruction);
        case Op::kIntrinsic: return IntrinsicExpression(instruction);
        case Op::kSample: return SampleExpression(instruction);
        default: return ArithmeticExpression(instruction);
    }
    // A malformed instruction still gives GLSL that compiles.
    return TypeName(result) + "(0)";
}

std::string FunctionWriter::ConvertExpression(const std::string& value, Type from, Type to) {
    if (from.scalar == to.scalar) return value;
    if (from.scalar == Scalar::kFloat && to.scalar == Scalar::kInt) {
        helpers_->Need(Helper::kToInt);
        return "fx_int(" + value + ")";
    }
    if (from.scalar == Scalar::kFloat && to.scalar == Scalar::kUint) {
        helpers_->Need(Helper::kToUint);
        return "fx_uint(" + value + ")";
    }
    return TypeName(to) + "(" + value + ")";
}

std::string FunctionWriter::LoadExpression(const ir::Instruction& instruction) {
    const Type result = TypeOf(instruction.result);
    if (instruction.variable >= program_.variables.size()) return TypeName(result) + "(0)";
    const ir::Variable& variable = program_.variables[instruction.variable];
    std::string name = names_.variables[instruction.variable];
    if (variable.array_length > 0)
        name += "[" +
                (instruction.operands.empty() ? "0"
                                              : Index(instruction.operands[0], variable.array_length)) +
                "]";
    if (variable.type.width == 1)
        return result.width == 1 ? name : TypeName(result) + "(" + name + ")";
    bool identity = result.width == variable.type.width;
    for (int i = 0; i < result.width; ++i) identity &= instruction.components[i] == i;
    return identity ? name : name + SwizzleSuffix(instruction.components, result.width);
}

std::string FunctionWriter::UniformExpression(const ir::Instruction& instruction) {
    // The registers' floats as they are: lowering converts int and bool uniforms.
    const Type result = TypeOf(instruction.result);
    if (instruction.uniform >= program_.uniforms.size() || names_.constant_registers == 0)
        return TypeName(result) + "(0)";
    const ir::Uniform& uniform = program_.uniforms[instruction.uniform];
    if (uniform.assigned_register < 0) return TypeName(result) + "(0)";
    const uint32_t base = static_cast<uint32_t>(uniform.assigned_register) + instruction.register_offset;
    std::string read;
    if (instruction.operands.empty()) {
        read = "fx_c[" + std::to_string(std::min(base, names_.constant_registers - 1)) + "]";
    } else {
        std::string offset = Index(instruction.operands[0], std::max(instruction.index_limit, 1u));
        if (instruction.index_stride != 1) offset += " * " + std::to_string(instruction.index_stride);
        read = "fx_c[" + std::to_string(base) + " + " + offset + "]";
    }
    bool identity = result.width == 4;
    for (int i = 0; i < result.width; ++i) identity &= instruction.components[i] == i;
    if (!identity) read += SwizzleSuffix(instruction.components, result.width);
    return read;
}

std::string FunctionWriter::ArithmeticExpression(const ir::Instruction& instruction) {
    const Type result = TypeOf(instruction.result);
    const int width = result.width;
    if (instruction.operands.empty()) return TypeName(result) + "(0)";
    const Scalar scalar = TypeOf(instruction.operands[0]).scalar;
    const std::string a = Operand(instruction, 0);
    const std::string b = Operand(instruction, 1);
    const Op op = instruction.op;
    if (IsComparison(op))
        return width == 1 ? a + ComparisonOperator(op) + b : Call(ComparisonFunction(op), {a, b});
    switch (op) {
        case Op::kNeg: return "-(" + a + ")";
        case Op::kAdd: return a + " + " + b;
        case Op::kSub: return a + " - " + b;
        case Op::kMul: return a + " * " + b;
        case Op::kDiv:
            if (scalar == Scalar::kInt) {
                helpers_->Need(Helper::kIntDiv);
                return Call("fx_idiv", {a, b});
            }
            if (scalar == Scalar::kUint) {
                helpers_->Need(Helper::kUintDiv);
                return Call("fx_udiv", {a, b});
            }
            return a + " / " + b;
        case Op::kMod:
            if (scalar == Scalar::kInt) {
                helpers_->Need(Helper::kIntMod);
                return Call("fx_imod", {a, b});
            }
            if (scalar == Scalar::kUint) {
                helpers_->Need(Helper::kUintMod);
                return Call("fx_umod", {a, b});
            }
            // fmod: the sign of the dividend.
            return a + " - " + b + " * trunc(" + a + " / " + b + ")";
        case Op::kLogicalNot: return width == 1 ? "!(" + a + ")" : "not(" + a + ")";
        case Op::kLogicalAnd:
        case Op::kLogicalOr: {
            const char* joiner = op == Op::kLogicalAnd ? " && " : " || ";
            if (width == 1) return a + joiner + b;
            std::vector<std::string> parts;
            for (int i = 0; i < width; ++i)
                parts.push_back(Component(instruction.operands[0], i) + joiner +
                                Component(instruction.operands.size() > 1 ? instruction.operands[1]
                                                                          : instruction.operands[0],
                                          i));
            return Call(TypeName(result), parts);
        }
        default: break;
    }
    return TypeName(result) + "(0)";
}

std::string FunctionWriter::SelectExpression(const ir::Instruction& instruction) {
    const Type result = TypeOf(instruction.result);
    if (instruction.operands.size() != 3) return TypeName(result) + "(0)";
    const ir::ValueId condition = instruction.operands[0];
    const ir::ValueId if_true = instruction.operands[1];
    const ir::ValueId if_false = instruction.operands[2];
    if (TypeOf(condition).width == 1)
        return Component(condition, 0) + " ? " + Widened(if_true, result.width) + " : " +
               Widened(if_false, result.width);
    if (result.scalar == Scalar::kFloat)  // mix with bools selects, it does not blend
        return Call("mix", {Widened(if_false, result.width), Widened(if_true, result.width),
                            Value(condition)});
    std::vector<std::string> parts;
    for (int i = 0; i < result.width; ++i)
        parts.push_back(Component(condition, i) + " ? " + Component(if_true, i) + " : " +
                        Component(if_false, i));
    return Call(TypeName(result), parts);
}

std::string FunctionWriter::SampleExpression(const ir::Instruction& instruction) {
    const Type result = TypeOf(instruction.result);
    if (instruction.sampler >= program_.samplers.size() || instruction.operands.empty() ||
        names_.samplers[instruction.sampler].empty())
        return TypeName(result) + "(0)";
    const ir::Sampler& sampler = program_.samplers[instruction.sampler];
    std::string name = names_.samplers[instruction.sampler];
    if (sampler.count > 1)
        name += "[" + std::to_string(std::min(instruction.sampler_element, sampler.count - 1)) + "]";
    const int size = sampler.dim == ir::SamplerDim::k1D ? 1 : sampler.dim == ir::SamplerDim::k2D ? 2 : 3;
    const auto coordinate = [&](ir::ValueId value, int width) {
        const int available = TypeOf(value).width;
        if (available >= width || available == 1) return Swizzled(value, kIdentity, width);
        std::string padded = TypeName(Scalar::kFloat, width) + "(" + Value(value);
        for (int i = available; i < width; ++i) padded += ", 0.0";
        return padded + ")";
    };
    const ir::ValueId p = instruction.operands[0];
    std::string sample;
    switch (instruction.sample) {
        case ir::SampleKind::kPlain: sample = Call("texture", {name, coordinate(p, size)}); break;
        case ir::SampleKind::kLod:
            sample = Call("textureLod", {name, coordinate(p, size), Component(p, 3)});
            break;
        case ir::SampleKind::kBias:
            sample = Call("texture", {name, coordinate(p, size), Component(p, 3)});
            break;
        case ir::SampleKind::kGrad:
            if (instruction.operands.size() != 3) return TypeName(result) + "(0)";
            sample = Call("textureGrad", {name, coordinate(p, size),
                                          coordinate(instruction.operands[1], size),
                                          coordinate(instruction.operands[2], size)});
            break;
        case ir::SampleKind::kProj:
            if (sampler.dim == ir::SamplerDim::kCube)
                sample = Call("texture", {name, coordinate(p, 3) + " / " + Component(p, 3)});
            else
                sample = Call("textureProj", {name, coordinate(p, 4)});
            break;
    }
    if (result.width >= 4) return sample;
    return sample + SwizzleSuffix(kIdentity, result.width);
}

}  // namespace hlsl::glsl
