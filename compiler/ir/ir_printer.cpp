#include "ir/ir_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hlsl::ir {

namespace {

const char* OpName(Op op) {
    switch (op) {
        case Op::kConstant: return "const";
        case Op::kLoad: return "load";
        case Op::kLoadUniform: return "uniform";
        case Op::kLoadInput: return "input";
        case Op::kSwizzle: return "swizzle";
        case Op::kConstruct: return "construct";
        case Op::kConvert: return "convert";
        case Op::kBroadcast: return "broadcast";
        case Op::kNeg: return "neg";
        case Op::kAdd: return "add";
        case Op::kSub: return "sub";
        case Op::kMul: return "mul";
        case Op::kDiv: return "div";
        case Op::kMod: return "mod";
        case Op::kLess: return "lt";
        case Op::kLessEqual: return "le";
        case Op::kGreater: return "gt";
        case Op::kGreaterEqual: return "ge";
        case Op::kEqual: return "eq";
        case Op::kNotEqual: return "ne";
        case Op::kLogicalAnd: return "and";
        case Op::kLogicalOr: return "or";
        case Op::kLogicalNot: return "not";
        case Op::kSelect: return "select";
        case Op::kIntrinsic: return "intrinsic";
        case Op::kSample: return "sample";
    }
    return "?";
}

const char* IntrinsicName(Intrinsic intrinsic) {
    static const char* const kNames[] = {
        "abs",   "sign",     "floor",    "ceil",      "frac",       "round",    "trunc",
        "sqrt",  "rsqrt",    "rcp",      "exp",       "exp2",       "log",      "log2",
        "log10", "sin",      "cos",      "tan",       "asin",       "acos",     "atan",
        "sinh",  "cosh",     "tanh",     "atan2",     "pow",        "min",      "max",
        "clamp", "saturate", "lerp",     "step",      "smoothstep", "mad",      "dot",
        "cross", "length",   "distance", "normalize", "reflect",    "refract",  "faceforward",
        "ddx",   "ddy",      "fwidth",   "isnan",     "isinf",      "isfinite", "any",
        "all",   "ldexp",    "fmod"};
    const size_t index = static_cast<size_t>(intrinsic);
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "?";
}

const char* SampleName(SampleKind kind) {
    switch (kind) {
        case SampleKind::kPlain: return "sample";
        case SampleKind::kLod: return "sample_lod";
        case SampleKind::kBias: return "sample_bias";
        case SampleKind::kGrad: return "sample_grad";
        case SampleKind::kProj: return "sample_proj";
    }
    return "sample";
}

// ".xy" unless the components are all of a `source_width`-wide source, in order.
std::string Components(const uint8_t* components, uint8_t count, uint8_t source_width) {
    bool identity = count == source_width;
    for (uint8_t i = 0; i < count && identity; ++i) identity = components[i] == i;
    if (identity) return "";
    std::string text = ".";
    for (uint8_t i = 0; i < count; ++i) text += "xyzw"[components[i] & 3];
    return text;
}

std::string ConstantText(const ConstantValue& constant) {
    std::string text;
    for (int i = 0; i < constant.type.width; ++i) {
        if (i) text += ", ";
        const uint32_t bits = constant.bits[i];
        switch (constant.type.scalar) {
            case Scalar::kFloat: {
                float value;
                std::memcpy(&value, &bits, sizeof value);
                text += PrintFloat(value);
                break;
            }
            case Scalar::kInt: text += std::to_string(static_cast<int32_t>(bits)); break;
            case Scalar::kUint: text += std::to_string(bits) + "u"; break;
            case Scalar::kBool: text += bits ? "true" : "false"; break;
        }
    }
    return text;
}

class Printer {
public:
    Printer(const Program& program, PrintOptions options) : program_(program), options_(options) {
        if (!options_.value_ids) numbers_.assign(program.values.size(), ~0u);
    }

    void Block(const ir::Block& block, int depth) {
        for (const Node& node : block) Node_(node, depth);
    }

    std::string Take() { return std::move(out_); }

private:
    void Line(int depth, const std::string& text) {
        out_.append(static_cast<size_t>(depth) * 2, ' ');
        out_ += text;
        out_ += '\n';
    }

    std::string Value(ValueId id) const {
        if (id == kNoValue) return "%?";
        if (options_.value_ids) return "%" + std::to_string(id);
        if (id >= numbers_.size() || numbers_[id] == ~0u) return "%?" + std::to_string(id);
        return "%" + std::to_string(numbers_[id]);
    }

    std::string Define(ValueId id) {
        if (!options_.value_ids && id < numbers_.size() && numbers_[id] == ~0u)
            numbers_[id] = next_number_++;
        return Value(id);
    }

    std::string Index(ValueId index) const {
        return index == kNoValue ? "" : "[" + Value(index) + "]";
    }

    std::string OperandList(const ir::Operands& operands, size_t first) const {
        std::string text;
        for (size_t i = first; i < operands.size(); ++i) {
            text += i > first ? ", " : " ";
            text += Value(operands[i]);
        }
        return text;
    }

    std::string Instruction(const ir::Instruction& in) {
        const Type type =
            in.result < program_.values.size() ? program_.values[in.result].type : Type{};
        std::string name = in.op == Op::kIntrinsic ? IntrinsicName(in.intrinsic)
                           : in.op == Op::kSample  ? SampleName(in.sample)
                                                   : OpName(in.op);
        const std::string result_name = Define(in.result);
        std::string text = result_name + " = " + name + "." + PrintType(type);
        switch (in.op) {
            case Op::kConstant: return text + " " + ConstantText(in.constant);
            case Op::kLoad: {
                const uint8_t width = in.variable < program_.variables.size()
                                          ? program_.variables[in.variable].type.width
                                          : 4;
                return text + " v" + std::to_string(in.variable) +
                       Index(in.operands.empty() ? kNoValue : in.operands[0]) +
                       Components(in.components, type.width, width);
            }
            case Op::kLoadUniform: {
                text += " u" + std::to_string(in.uniform);
                if (in.register_offset) text += "+" + std::to_string(in.register_offset);
                if (!in.operands.empty())
                    text += "[" + Value(in.operands[0]) + "*" + std::to_string(in.index_stride) +
                            "<" + std::to_string(in.index_limit) + "]";
                return text + Components(in.components, type.width, 4);
            }
            case Op::kLoadInput: {
                const uint8_t width =
                    in.input < program_.inputs.size() ? program_.inputs[in.input].type.width : 4;
                return text + " i" + std::to_string(in.input) +
                       Components(in.components, type.width, width);
            }
            case Op::kSwizzle: {
                const ValueId source = in.operands.empty() ? kNoValue : in.operands[0];
                const uint8_t width =
                    source < program_.values.size() ? program_.values[source].type.width : 4;
                const std::string swizzle = Components(in.components, type.width, width);
                return text + " " + Value(source) + (swizzle.empty() ? "." : swizzle);
            }
            case Op::kSample:
                text += " s" + std::to_string(in.sampler);
                if (in.sampler_element) text += "[" + std::to_string(in.sampler_element) + "]";
                return text + OperandList(in.operands, 0);
            default: return text + OperandList(in.operands, 0);
        }
    }

    void Node_(const Node& node, int depth) {
        switch (node.kind) {
            case Node::Kind::kInstruction: Line(depth, Instruction(node.instruction)); return;
            case Node::Kind::kStore: {
                const StoreNode& store = node.store;
                const uint8_t width = store.value < program_.values.size()
                                          ? program_.values[store.value].type.width
                                          : 4;
                const uint8_t target = store.variable < program_.variables.size()
                                           ? program_.variables[store.variable].type.width
                                           : 4;
                Line(depth, "store v" + std::to_string(store.variable) + Index(store.index) +
                                Components(store.components, width, target) + " " +
                                Value(store.value));
                return;
            }
            case Node::Kind::kIf: {
                const IfNode& branch = *node.if_node;
                Line(depth, std::string("if ") + (branch.flatten ? "flatten " : "") +
                                Value(branch.condition) + " {");
                Block(branch.then_block, depth + 1);
                if (!branch.else_block.empty()) {
                    Line(depth, "} else {");
                    Block(branch.else_block, depth + 1);
                }
                Line(depth, "}");
                return;
            }
            case Node::Kind::kLoop: {
                const LoopNode& loop = *node.loop;
                std::string head = "loop";
                if (loop.unroll == ~0u)
                    head += " unroll";
                else if (loop.unroll)
                    head += " unroll=" + std::to_string(loop.unroll);
                if (loop.counted_trips) head += " trips=" + std::to_string(loop.counted_trips);
                if (loop.hides_count) head += " hides_count";
                Line(depth, head + " {");
                Block(loop.body, depth + 1);
                if (!loop.continuing.empty()) {
                    Line(depth, "} continuing {");
                    Block(loop.continuing, depth + 1);
                }
                Line(depth, "}");
                return;
            }
            case Node::Kind::kBreak: Line(depth, "break"); return;
            case Node::Kind::kContinue: Line(depth, "continue"); return;
            case Node::Kind::kDiscard:
                Line(depth, node.discard_condition == kNoValue
                                ? std::string("discard")
                                : "discard if " + Value(node.discard_condition));
                return;
            case Node::Kind::kReturn: Line(depth, "return"); return;
        }
    }

    const Program& program_;
    PrintOptions options_;
    std::vector<uint32_t> numbers_;
    uint32_t next_number_ = 0;
    std::string out_;
};

const char* SemanticName(Input::Semantic semantic) {
    switch (semantic) {
        case Input::Semantic::kTexcoord: return "texcoord";
        case Input::Semantic::kColor: return "color";
        case Input::Semantic::kPosition: return "vpos";
        case Input::Semantic::kFace: return "vface";
        case Input::Semantic::kVertexPosition: return "position";
    }
    return "?";
}

const char* DimName(SamplerDim dim) {
    switch (dim) {
        case SamplerDim::k1D: return "1d";
        case SamplerDim::k2D: return "2d";
        case SamplerDim::k3D: return "3d";
        case SamplerDim::kCube: return "cube";
    }
    return "?";
}

}  // namespace

std::string PrintFloat(float value) {
    char text[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

std::string PrintType(Type type) {
    const char* scalar = type.scalar == Scalar::kFloat  ? "f32"
                         : type.scalar == Scalar::kInt  ? "i32"
                         : type.scalar == Scalar::kUint ? "u32"
                                                        : "bool";
    return type.width == 1 ? std::string(scalar)
                           : scalar + std::string("x") + std::to_string(type.width);
}

std::string PrintBlock(const Program& program, const Block& block, int depth,
                       PrintOptions options) {
    Printer printer(program, options);
    printer.Block(block, depth);
    return printer.Take();
}

std::string PrintProgram(const Program& program, PrintOptions options) {
    std::string out;
    for (size_t i = 0; i < program.uniforms.size(); ++i) {
        const Uniform& u = program.uniforms[i];
        out += "uniform u" + std::to_string(i) + " '" + u.name + "' " + PrintType({u.scalar, 1}) +
               " regs=" + std::to_string(u.register_count);
        if (u.explicit_register >= 0) out += " c" + std::to_string(u.explicit_register);
        out += '\n';
    }
    for (size_t i = 0; i < program.samplers.size(); ++i) {
        const Sampler& s = program.samplers[i];
        out += "sampler s" + std::to_string(i) + " '" + s.name + "' " + DimName(s.dim);
        if (s.count != 1) out += " x" + std::to_string(s.count);
        if (s.explicit_register >= 0) out += " s" + std::to_string(s.explicit_register);
        out += '\n';
    }
    for (size_t i = 0; i < program.inputs.size(); ++i) {
        const Input& input = program.inputs[i];
        out += "input i" + std::to_string(i) + " " + SemanticName(input.semantic);
        if (input.semantic == Input::Semantic::kTexcoord ||
            input.semantic == Input::Semantic::kColor)
            out += std::to_string(input.index);
        out += " " + PrintType(input.type) + '\n';
    }
    for (size_t i = 0; i < program.variables.size(); ++i) {
        const Variable& v = program.variables[i];
        out += "var v" + std::to_string(i) + " '" + v.name + "' " + PrintType(v.type);
        if (v.array_length) out += "[" + std::to_string(v.array_length) + "]";
        if (v.role == Variable::Role::kOutput)
            out += v.output == Variable::Output::kDepth
                       ? " output depth"
                       : " output color" + std::to_string(v.output_index);
        out += '\n';
    }
    if (program.may_discard) out += "may_discard\n";
    out += PrintBlock(program, program.body, 0, options);
    return out;
}

}  // namespace hlsl::ir
