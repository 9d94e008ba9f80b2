// Runs an ir::Program for one pixel on the CPU, for lowering's tests: the
// values a test expects are derived by hand from the HLSL, and this checks that
// the lowered program computes them. Registers: a uniform starts at its
// assigned register when placement has run, else at its explicit one (tests
// place every uniform they read). A texture lookup
// returns its coordinate operand, padded with zeros, plus the sampler's
// index (and 10 x its element) in w, so that a test can tell what was sampled.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ir/ir.h"

namespace hlsl::testing {

using Float4 = std::array<float, 4>;

struct PixelRun {
    std::map<uint32_t, Float4> registers;  // c-register -> value; others read 0
    std::map<std::string, Float4> inputs;  // "texcoord0", "color1", "vpos", "vface"
    // Results
    bool ok = false;  // ran to the end within the iteration bound
    bool discarded = false;
    std::map<uint32_t, Float4> colors;  // COLORn written
    float depth = 0;
    std::string problem;
};

class Evaluator {
public:
    explicit Evaluator(const ir::Program& program) : program_(program) {}

    void Run(PixelRun* run) {
        run_ = run;
        values_.assign(program_.values.size(), {});
        storage_.clear();
        for (const ir::Variable& v : program_.variables)
            storage_.push_back(std::vector<Bits>(v.array_length ? v.array_length : 1, Bits{}));
        const Flow flow = Block(program_.body);
        if (flow == Flow::kFault) return;
        for (size_t i = 0; i < program_.variables.size(); ++i) {
            const ir::Variable& v = program_.variables[i];
            if (v.role != ir::Variable::Role::kOutput) continue;
            if (v.output == ir::Variable::Output::kDepth) {
                run->depth = AsFloat(storage_[i][0][0]);
            } else {
                Float4 color{};
                for (int c = 0; c < v.type.width; ++c) color[c] = AsFloat(storage_[i][0][c]);
                run->colors[v.output_index] = color;
            }
        }
        run->ok = true;
    }

private:
    using Bits = std::array<uint32_t, 4>;
    enum class Flow { kNext, kBreak, kContinue, kReturn, kFault };

    static float AsFloat(uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    static uint32_t FromFloat(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    static int32_t ToInt(float f) {
        if (std::isnan(f)) return 0;
        if (f >= 2147483647.0f) return INT32_MAX;
        if (f <= -2147483648.0f) return INT32_MIN;
        return static_cast<int32_t>(f);
    }

    Flow Fault(const std::string& problem) {
        if (run_->problem.empty()) run_->problem = problem;
        return Flow::kFault;
    }

    Flow Block(const ir::Block& block) {
        for (const ir::Node& node : block) {
            const Flow flow = Node(node);
            if (flow != Flow::kNext) return flow;
        }
        return Flow::kNext;
    }

    Flow Node(const ir::Node& node) {
        switch (node.kind) {
            case ir::Node::Kind::kInstruction: return Instruction(node.instruction);
            case ir::Node::Kind::kStore: {
                const ir::StoreNode& s = node.store;
                uint32_t element = 0;
                if (program_.variables[s.variable].array_length) {
                    const int32_t index = static_cast<int32_t>(values_[s.index][0]);
                    if (index < 0 || static_cast<uint32_t>(index) >= storage_[s.variable].size())
                        return Fault("store index out of range");
                    element = static_cast<uint32_t>(index);
                }
                const uint8_t width = program_.values[s.value].type.width;
                for (uint8_t c = 0; c < width; ++c)
                    storage_[s.variable][element][s.components[c] & 3] = values_[s.value][c];
                return Flow::kNext;
            }
            case ir::Node::Kind::kIf:
                return Block(values_[node.if_node->condition][0] ? node.if_node->then_block
                                                                 : node.if_node->else_block);
            case ir::Node::Kind::kLoop:
                for (int iteration = 0;; ++iteration) {
                    if (iteration > 100000) return Fault("loop does not end");
                    Flow flow = Block(node.loop->body);
                    if (flow == Flow::kBreak) break;
                    if (flow == Flow::kReturn || flow == Flow::kFault) return flow;
                    flow = Block(node.loop->continuing);
                    if (flow == Flow::kBreak) break;
                    if (flow == Flow::kReturn || flow == Flow::kFault) return flow;
                }
                return Flow::kNext;
            case ir::Node::Kind::kBreak: return Flow::kBreak;
            case ir::Node::Kind::kContinue: return Flow::kContinue;
            case ir::Node::Kind::kDiscard:
                if (node.discard_condition == ir::kNoValue || values_[node.discard_condition][0])
                    run_->discarded = true;
                return Flow::kNext;
            case ir::Node::Kind::kReturn: return Flow::kReturn;
        }
        return Flow::kNext;
    }

    Bits Register(uint32_t index) const {
        auto found = run_->registers.find(index);
        Bits bits{};
        if (found != run_->registers.end())
            for (int c = 0; c < 4; ++c) bits[c] = FromFloat(found->second[c]);
        return bits;
    }

    Flow Instruction(const ir::Instruction& in) {
        const ir::Type type = program_.values[in.result].type;
        Bits& out = values_[in.result];
        const auto operand = [&](size_t i) -> const Bits& { return values_[in.operands[i]]; };
        const auto operand_type = [&](size_t i) { return program_.values[in.operands[i]].type; };
        switch (in.op) {
            case ir::Op::kConstant:
                for (int c = 0; c < 4; ++c) out[c] = in.constant.bits[c];
                return Flow::kNext;
            case ir::Op::kLoad: {
                uint32_t element = 0;
                if (!in.operands.empty()) {
                    const int32_t index = static_cast<int32_t>(operand(0)[0]);
                    if (index < 0 || static_cast<uint32_t>(index) >= storage_[in.variable].size())
                        return Fault("load index out of range");
                    element = static_cast<uint32_t>(index);
                }
                for (int c = 0; c < type.width; ++c)
                    out[c] = storage_[in.variable][element][in.components[c] & 3];
                return Flow::kNext;
            }
            case ir::Op::kLoadUniform: {
                const ir::Uniform& u = program_.uniforms[in.uniform];
                const int32_t first =
                    u.assigned_register >= 0 ? u.assigned_register : u.explicit_register;
                if (first < 0) return Fault("uniform '" + u.name + "' has no register");
                uint32_t reg = static_cast<uint32_t>(first) + in.register_offset;
                if (!in.operands.empty()) {
                    const int32_t index = static_cast<int32_t>(operand(0)[0]);
                    if (index < 0 || static_cast<uint32_t>(index) >= in.index_limit)
                        return Fault("uniform index out of range");
                    reg += static_cast<uint32_t>(index) * in.index_stride;
                }
                const Bits bits = Register(reg);
                for (int c = 0; c < type.width; ++c) out[c] = bits[in.components[c] & 3];
                return Flow::kNext;
            }
            case ir::Op::kLoadInput: {
                const ir::Input& input = program_.inputs[in.input];
                static const char* const kNames[] = {"texcoord", "color", "vpos", "vface",
                                                     "position"};
                std::string name = kNames[static_cast<int>(input.semantic)];
                if (input.semantic == ir::Input::Semantic::kTexcoord ||
                    input.semantic == ir::Input::Semantic::kColor)
                    name += std::to_string(input.index);
                const Float4 value = run_->inputs.count(name) ? run_->inputs.at(name) : Float4{};
                for (int c = 0; c < type.width; ++c)
                    out[c] = FromFloat(value[in.components[c] & 3]);
                return Flow::kNext;
            }
            case ir::Op::kSwizzle:
                for (int c = 0; c < type.width; ++c) out[c] = operand(0)[in.components[c] & 3];
                return Flow::kNext;
            case ir::Op::kConstruct: {
                int at = 0;
                for (size_t i = 0; i < in.operands.size(); ++i)
                    for (int c = 0; c < operand_type(i).width && at < 4; ++c)
                        out[at++] = operand(i)[c];
                if (at != type.width) return Fault("construct of the wrong width");
                return Flow::kNext;
            }
            case ir::Op::kConvert:
                for (int c = 0; c < type.width; ++c)
                    out[c] = Convert(operand(0)[c], operand_type(0).scalar, type.scalar);
                return Flow::kNext;
            case ir::Op::kBroadcast:
                for (int c = 0; c < type.width; ++c) out[c] = operand(0)[0];
                return Flow::kNext;
            case ir::Op::kSelect: {
                const bool wide = operand_type(0).width > 1;
                for (int c = 0; c < type.width; ++c)
                    out[c] = operand(0)[wide ? c : 0] ? operand(1)[c] : operand(2)[c];
                return Flow::kNext;
            }
            case ir::Op::kIntrinsic: return Intrinsic(in, type, &out);
            case ir::Op::kSample: {
                const Bits& coordinate = operand(0);
                const uint8_t width = operand_type(0).width;
                for (int c = 0; c < 4; ++c) out[c] = c < width ? coordinate[c] : FromFloat(0);
                out[3] = FromFloat(AsFloat(out[3]) + static_cast<float>(in.sampler) +
                                   10.0f * static_cast<float>(in.sampler_element));
                return Flow::kNext;
            }
            default: return Arithmetic(in, type, &out);
        }
    }

    static uint32_t Convert(uint32_t bits, ir::Scalar from, ir::Scalar to) {
        if (from == to) return bits;
        if (to == ir::Scalar::kBool)
            return from == ir::Scalar::kFloat ? AsFloat(bits) != 0 : bits != 0;
        if (to == ir::Scalar::kFloat) {
            if (from == ir::Scalar::kInt)
                return FromFloat(static_cast<float>(static_cast<int32_t>(bits)));
            return FromFloat(static_cast<float>(bits));
        }
        if (from == ir::Scalar::kFloat) return static_cast<uint32_t>(ToInt(AsFloat(bits)));
        return bits;
    }

    Flow Arithmetic(const ir::Instruction& in, ir::Type type, Bits* out) {
        const ir::Type operands = program_.values[in.operands[0]].type;
        for (int c = 0; c < type.width; ++c) {
            const uint32_t a = values_[in.operands[0]][c];
            const uint32_t b = in.operands.size() > 1 ? values_[in.operands[1]][c] : 0;
            uint32_t& r = (*out)[c];
            if (operands.scalar == ir::Scalar::kFloat) {
                const float x = AsFloat(a);
                const float y = AsFloat(b);
                switch (in.op) {
                    case ir::Op::kNeg: r = FromFloat(-x); break;
                    case ir::Op::kAdd: r = FromFloat(x + y); break;
                    case ir::Op::kSub: r = FromFloat(x - y); break;
                    case ir::Op::kMul: r = FromFloat(x * y); break;
                    case ir::Op::kDiv: r = FromFloat(x / y); break;
                    case ir::Op::kMod: r = FromFloat(std::fmod(x, y)); break;
                    case ir::Op::kLess: r = x < y; break;
                    case ir::Op::kLessEqual: r = x <= y; break;
                    case ir::Op::kGreater: r = x > y; break;
                    case ir::Op::kGreaterEqual: r = x >= y; break;
                    case ir::Op::kEqual: r = x == y; break;
                    case ir::Op::kNotEqual: r = x != y; break;
                    default: return Fault("float operands for a logical op");
                }
                continue;
            }
            const int32_t x = static_cast<int32_t>(a);
            const int32_t y = static_cast<int32_t>(b);
            const bool is_signed = operands.scalar == ir::Scalar::kInt;
            switch (in.op) {
                case ir::Op::kNeg: r = 0u - a; break;
                case ir::Op::kAdd: r = a + b; break;
                case ir::Op::kSub: r = a - b; break;
                case ir::Op::kMul: r = a * b; break;
                case ir::Op::kDiv:
                    if (b == 0) return Fault("integer division by zero");
                    r = is_signed ? static_cast<uint32_t>(x / y) : a / b;
                    break;
                case ir::Op::kMod:
                    if (b == 0) return Fault("integer remainder by zero");
                    r = is_signed ? static_cast<uint32_t>(x % y) : a % b;
                    break;
                case ir::Op::kLess: r = is_signed ? x < y : a < b; break;
                case ir::Op::kLessEqual: r = is_signed ? x <= y : a <= b; break;
                case ir::Op::kGreater: r = is_signed ? x > y : a > b; break;
                case ir::Op::kGreaterEqual: r = is_signed ? x >= y : a >= b; break;
                case ir::Op::kEqual: r = a == b; break;
                case ir::Op::kNotEqual: r = a != b; break;
                case ir::Op::kLogicalAnd: r = a && b; break;
                case ir::Op::kLogicalOr: r = a || b; break;
                case ir::Op::kLogicalNot: r = !a; break;
                default: return Fault("unknown op");
            }
        }
        return Flow::kNext;
    }

    Flow Intrinsic(const ir::Instruction& in, ir::Type type, Bits* out) {
        using I = ir::Intrinsic;
        const auto f = [&](size_t i, int c) { return AsFloat(values_[in.operands[i]][c]); };
        const uint8_t width = program_.values[in.operands[0]].type.width;
        const ir::Scalar kind = program_.values[in.operands[0]].type.scalar;
        const auto dot = [&](size_t a, size_t b) {
            float sum = 0;
            for (int c = 0; c < width; ++c) sum += f(a, c) * f(b, c);
            return sum;
        };
        switch (in.intrinsic) {
            case I::kDot: (*out)[0] = FromFloat(dot(0, 1)); return Flow::kNext;
            case I::kLength: (*out)[0] = FromFloat(std::sqrt(dot(0, 0))); return Flow::kNext;
            case I::kDistance: {
                float sum = 0;
                for (int c = 0; c < width; ++c) sum += (f(0, c) - f(1, c)) * (f(0, c) - f(1, c));
                (*out)[0] = FromFloat(std::sqrt(sum));
                return Flow::kNext;
            }
            case I::kCross:
                (*out)[0] = FromFloat(f(0, 1) * f(1, 2) - f(0, 2) * f(1, 1));
                (*out)[1] = FromFloat(f(0, 2) * f(1, 0) - f(0, 0) * f(1, 2));
                (*out)[2] = FromFloat(f(0, 0) * f(1, 1) - f(0, 1) * f(1, 0));
                return Flow::kNext;
            case I::kNormalize: {
                const float length = std::sqrt(dot(0, 0));
                for (int c = 0; c < width; ++c) (*out)[c] = FromFloat(f(0, c) / length);
                return Flow::kNext;
            }
            case I::kReflect: {
                const float d = dot(1, 0);
                for (int c = 0; c < width; ++c) (*out)[c] = FromFloat(f(0, c) - 2 * d * f(1, c));
                return Flow::kNext;
            }
            case I::kFaceforward: {
                const float d = dot(2, 1);
                for (int c = 0; c < width; ++c) (*out)[c] = FromFloat(d < 0 ? f(0, c) : -f(0, c));
                return Flow::kNext;
            }
            case I::kAny:
            case I::kAll: {
                bool any = false;
                bool all = true;
                for (int c = 0; c < width; ++c) {
                    any = any || values_[in.operands[0]][c];
                    all = all && values_[in.operands[0]][c];
                }
                (*out)[0] = in.intrinsic == I::kAny ? any : all;
                return Flow::kNext;
            }
            default: break;
        }
        for (int c = 0; c < type.width; ++c) {
            if (kind != ir::Scalar::kFloat) {
                const int32_t x = static_cast<int32_t>(values_[in.operands[0]][c]);
                const int32_t y =
                    in.operands.size() > 1 ? static_cast<int32_t>(values_[in.operands[1]][c]) : 0;
                const int32_t z =
                    in.operands.size() > 2 ? static_cast<int32_t>(values_[in.operands[2]][c]) : 0;
                int32_t r = 0;
                switch (in.intrinsic) {
                    case I::kAbs: r = x < 0 ? -x : x; break;
                    case I::kSign: r = (x > 0) - (x < 0); break;
                    case I::kMin: r = std::min(x, y); break;
                    case I::kMax: r = std::max(x, y); break;
                    case I::kClamp: r = std::min(std::max(x, y), z); break;
                    default: return Fault("integer operands for a float intrinsic");
                }
                (*out)[c] = static_cast<uint32_t>(r);
                continue;
            }
            const float x = f(0, c);
            const float y = in.operands.size() > 1
                                ? f(1, program_.values[in.operands[1]].type.width > 1 ? c : 0)
                                : 0;
            const float z = in.operands.size() > 2
                                ? f(2, program_.values[in.operands[2]].type.width > 1 ? c : 0)
                                : 0;
            float r = 0;
            bool is_bool = false;
            bool truth = false;
            switch (in.intrinsic) {
                case I::kAbs: r = std::fabs(x); break;
                case I::kSign: r = static_cast<float>((x > 0) - (x < 0)); break;
                case I::kFloor: r = std::floor(x); break;
                case I::kCeil: r = std::ceil(x); break;
                case I::kFrac: r = x - std::floor(x); break;
                case I::kRound: r = std::round(x); break;
                case I::kTrunc: r = std::trunc(x); break;
                case I::kSqrt: r = std::sqrt(x); break;
                case I::kRsqrt: r = 1 / std::sqrt(x); break;
                case I::kRcp: r = 1 / x; break;
                case I::kExp: r = std::exp(x); break;
                case I::kExp2: r = std::exp2(x); break;
                case I::kLog: r = std::log(x); break;
                case I::kLog2: r = std::log2(x); break;
                case I::kLog10: r = std::log10(x); break;
                case I::kSin: r = std::sin(x); break;
                case I::kCos: r = std::cos(x); break;
                case I::kTan: r = std::tan(x); break;
                case I::kAsin: r = std::asin(x); break;
                case I::kAcos: r = std::acos(x); break;
                case I::kAtan: r = std::atan(x); break;
                case I::kSinh: r = std::sinh(x); break;
                case I::kCosh: r = std::cosh(x); break;
                case I::kTanh: r = std::tanh(x); break;
                case I::kAtan2: r = std::atan2(x, y); break;
                case I::kPow: r = std::pow(x, y); break;
                case I::kMin: r = std::fmin(x, y); break;
                case I::kMax: r = std::fmax(x, y); break;
                case I::kClamp: r = std::fmin(std::fmax(x, y), z); break;
                case I::kSaturate: r = std::fmin(std::fmax(x, 0.0f), 1.0f); break;
                case I::kLerp: r = x + (y - x) * z; break;
                case I::kStep: r = y >= x ? 1.0f : 0.0f; break;
                case I::kSmoothstep: {
                    const float t = std::fmin(std::fmax((z - x) / (y - x), 0.0f), 1.0f);
                    r = t * t * (3 - 2 * t);
                    break;
                }
                case I::kMad: r = x * y + z; break;
                case I::kRefract: {
                    const float d = dot(1, 0);
                    const float k = 1 - z * z * (1 - d * d);
                    r = k < 0 ? 0 : z * x - (z * d + std::sqrt(k)) * f(1, c);
                    break;
                }
                case I::kDdx:
                case I::kDdy:
                case I::kFwidth: r = 0; break;
                case I::kIsNan:
                    is_bool = true;
                    truth = std::isnan(x);
                    break;
                case I::kIsInf:
                    is_bool = true;
                    truth = std::isinf(x);
                    break;
                case I::kIsFinite:
                    is_bool = true;
                    truth = std::isfinite(x);
                    break;
                case I::kLdexp: r = x * std::exp2(y); break;
                case I::kFmod: r = std::fmod(x, y); break;
                default: return Fault("unknown intrinsic");
            }
            (*out)[c] = is_bool ? truth : FromFloat(r);
        }
        return Flow::kNext;
    }

    const ir::Program& program_;
    PixelRun* run_ = nullptr;
    std::vector<Bits> values_;
    std::vector<std::vector<Bits>> storage_;
};

}  // namespace hlsl::testing
