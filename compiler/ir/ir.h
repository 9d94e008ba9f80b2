// Stage 4's output: the shader as a small typed intermediate form that the
// passes (stage 5) rewrite and the GLSL emitter (stage 6) prints.
//
// Every call is inlined, so a Program is one entry function. Values are
// vectors of 1..4 components of one scalar kind; each Value is defined once
// (by an Instruction) and used only after its definition, in the same block
// or a block nested inside it. Mutable state (locals, arrays, outputs) lives
// in Variables, read with kLoad and written with kStore. Structs are
// flattened into one Variable per field and matrices into one vector per row
// (or per column for column-major uniforms, as their registers hold them) by
// lowering; arrays of vectors stay arrays so dynamic indexing works.
// Control flow is structured: blocks, ifs and loops, as GLSL writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"

namespace hlsl::ir {

enum class Scalar : uint8_t { kFloat, kInt, kUint, kBool };

struct Type {
    Scalar scalar = Scalar::kFloat;
    uint8_t width = 1;  // 1..4
    bool operator==(const Type& o) const { return scalar == o.scalar && width == o.width; }
    bool operator!=(const Type& o) const { return !(*this == o); }
};

using ValueId = uint32_t;  // indexes Program::values
constexpr ValueId kNoValue = ~0u;

// 32-bit component bits: float as IEEE bits, int/uint as two's complement,
// bool as 0 or 1.
struct ConstantValue {
    Type type;
    uint32_t bits[4] = {0, 0, 0, 0};
};

enum class Op : uint16_t {
    kConstant,     // constant
    kLoad,         // variable[index].components; operands: {index} when the variable is an array
    kLoadUniform,  // uniform; operands: {index} for a dynamic element index (uniform arrays).
                   // The result is always float: the register's floats. Lowering converts int and
                   // bool uniforms with kConvert, so the emitter reads registers as they are.
    kLoadInput,    // input
    kSwizzle,      // operands {v}; components. Never of a width-1 value (GLSL 330 cannot
                   // swizzle a float): lowering spreads those with kBroadcast, and loads a
                   // width-1 variable with width 1 only.
    kConstruct,    // operands: scalars and vectors whose widths add up to type.width
    kConvert,      // operands {v}: to type.scalar, same width (float to int truncates; to bool is
                   // != 0; bool to a number is 0 or 1)
    kBroadcast,    // operands {scalar}: to type.width
    // Component-wise arithmetic; operands have the result's type (comparisons: the operands' type,
    // bool result). On int and uint, kDiv truncates toward zero and kMod has the dividend's sign
    // (C's rules).
    kNeg,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,  // kMod on floats: fmod's sign (truncated), not GLSL mod
    kLess,
    kLessEqual,
    kGreater,
    kGreaterEqual,
    kEqual,
    kNotEqual,
    kLogicalAnd,
    kLogicalOr,
    kLogicalNot,  // bool operands
    kSelect,      // operands {condition (bool, same width or 1), if_true, if_false}
    kIntrinsic,   // intrinsic; operands as the intrinsic's table entry says
    kSample,      // sampler; operands as `sample` says
};

enum class Intrinsic : uint16_t {
    // One operand unless noted; component-wise over the result's width. Operands are float
    // unless noted: kAbs, kSign, kMin, kMax and kClamp also take int and uint (result of the
    // operands' kind); kAny and kAll take bool vectors of width 2..4 (lowering never emits them
    // on one component). kSmoothstep's operands are in GLSL's order, as HLSL writes them.
    kAbs,
    kSign,
    kFloor,
    kCeil,
    kFrac,
    kRound,
    kTrunc,
    kSqrt,
    kRsqrt,
    kRcp,
    kExp,
    kExp2,
    kLog,
    kLog2,
    kLog10,
    kSin,
    kCos,
    kTan,
    kAsin,
    kAcos,
    kAtan,
    kSinh,
    kCosh,
    kTanh,
    kAtan2,  // {y, x}
    kPow,    // {x, y}
    kMin,
    kMax,    // {a, b}
    kClamp,  // {x, lo, hi}
    kSaturate,
    kLerp,        // {a, b, t}
    kStep,        // {edge, x}
    kSmoothstep,  // {lo, hi, x}
    kMad,         // {a, b, c}
    kDot,         // {a, b}: result width 1
    kCross,       // {a, b}, width 3
    kLength,
    kDistance,  // result width 1
    kNormalize,
    kReflect,      // {i, n}
    kRefract,      // {i, n, eta (width 1)}
    kFaceforward,  // {n, i, ng}
    kDdx,
    kDdy,
    kFwidth,
    kIsNan,
    kIsInf,
    kIsFinite,  // bool result
    kAny,
    kAll,    // bool result, width 1
    kLdexp,  // {x, exp}
    kFmod,   // {x, y}
    kCount,  // none: the call is lowered otherwise
};

inline bool IsComparison(Op op) {
    return op == Op::kLess || op == Op::kLessEqual || op == Op::kGreater ||
           op == Op::kGreaterEqual || op == Op::kEqual || op == Op::kNotEqual;
}

enum class SampleKind : uint8_t {
    kPlain,  // {coordinate}
    kLod,    // {coordinate (w = lod)}  tex2Dlod
    kBias,   // {coordinate (w = bias)} tex2Dbias
    kGrad,   // {coordinate, ddx, ddy}
    kProj,   // {coordinate (float4; the emitter divides the dimension's components by w)}
};

// D3D9 keeps 1D textures as 2D textures one texel high: lowering samples tex1D* in 2D at
// v = 0.5, so k1D never appears.
enum class SamplerDim : uint8_t { k1D, k2D, k3D, kCube };

// An instruction's operands: never more than four (a construct's parts add up
// to at most four components; intrinsics and lookups take at most three), so
// they live in the instruction and cost no allocation.
class Operands {
public:
    static constexpr size_t kCapacity = 4;
    Operands() = default;
    Operands(std::initializer_list<ValueId> values) { assign(values.begin(), values.end()); }
    Operands(const std::vector<ValueId>& values) {
        assign(values.data(), values.data() + values.size());
    }
    Operands& operator=(std::initializer_list<ValueId> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    void assign(const ValueId* first, const ValueId* last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }
    // Past the capacity an operand is dropped: only a malformed instruction has more, and
    // every reader copes with missing operands.
    void push_back(ValueId value) {
        if (size_ < kCapacity) values_[size_++] = value;
    }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ValueId& operator[](size_t i) { return values_[i]; }
    const ValueId& operator[](size_t i) const { return values_[i]; }
    ValueId* begin() { return values_; }
    ValueId* end() { return values_ + size_; }
    const ValueId* begin() const { return values_; }
    const ValueId* end() const { return values_ + size_; }

private:
    ValueId values_[kCapacity] = {kNoValue, kNoValue, kNoValue, kNoValue};
    uint8_t size_ = 0;
};

// The small fields first, in the room the 2-byte op leaves: the passes copy
// nodes often, and each byte of an instruction is a byte of every node.
struct Instruction {
    Op op = Op::kConstant;
    Intrinsic intrinsic = Intrinsic::kAbs;
    ValueId result = kNoValue;
    Operands operands;
    ConstantValue constant;  // kConstant
    uint32_t variable = 0;   // kLoad
    uint32_t uniform = 0;    // kLoadUniform: index into Program::uniforms
    // kLoadUniform reads register `register_offset + index * index_stride` of the uniform, where
    // `index` is the dynamic operand (0 when there is none); lowering clamps it into
    // [0, index_limit), so the registers it may reach are register_offset + k * index_stride
    // for k < index_limit.
    uint32_t register_offset = 0;  // kLoadUniform: register within the uniform (constant part)
    uint32_t index_stride = 1;     // kLoadUniform: registers per dynamic index step
    uint32_t index_limit = 0;      // kLoadUniform/kLoad: elements the dynamic index may reach
    uint32_t input = 0;            // kLoadInput: index into Program::inputs
    uint32_t sampler = 0;          // kSample: index into Program::samplers
    uint32_t sampler_element = 0;  // kSample: element of a sampler array (constant)
    uint8_t components[4] = {
        0, 1, 2,
        3};  // kLoad, kLoadUniform, kLoadInput, kSwizzle: which, in order (type.width of them)
    SampleKind sample = SampleKind::kPlain;
    SamplerDim sample_dim = SamplerDim::k2D;  // kSample: the dimension it samples in
    SourceLocation where;
};

struct Node;
using Block = std::vector<Node>;

struct IfNode {
    ValueId condition = kNoValue;  // bool, width 1
    Block then_block;
    Block else_block;
    bool flatten = false;  // [flatten]: a hint, both branches may run
};

// for(init; cond; step) lowers to init, then Loop{ body = { if (!cond) break; ... }, continuing =
// step }.
struct LoopNode {
    Block body;
    Block continuing;  // runs after the body and on `continue`
    // [unroll(n)]: n; [unroll]: ~0u; 0: none. A hint: Windows runs an [unroll(n)] loop n
    // times at most, and lowering already counts that in the IR.
    uint32_t unroll = 0;
    // Found by the loop-shapes pass, read by the emitter: the trips when the loop's shape
    // counts them (0: not counted), and whether its GLSL hides that count from the driver.
    uint32_t counted_trips = 0;
    bool hides_count = false;
};

// Lowering clamps every dynamic index into the array, so a kLoad or kStore index is always in
// [0, array_length).
struct StoreNode {
    uint32_t variable = 0;
    ValueId index = kNoValue;  // array element, when the variable is an array
    ValueId value = kNoValue;  // width = number of components written
    uint8_t components[4] = {0, 1, 2,
                             3};  // which components of the element receive value's, in order
};

struct Node {
    enum class Kind : uint8_t {
        kInstruction,
        kStore,
        kIf,
        kLoop,
        kBreak,
        kContinue,
        kDiscard,
        kReturn
    } kind;
    Instruction instruction;          // kInstruction
    StoreNode store;                  // kStore
    std::unique_ptr<IfNode> if_node;  // kIf
    std::unique_ptr<LoopNode> loop;   // kLoop
    // kDiscard: when `discard_condition` is a value, discards only where it
    // is true (clip(x) is kDiscard of x < 0 any-component).
    ValueId discard_condition = kNoValue;
    SourceLocation where;
};

struct Value {
    Type type;
};

struct Variable {
    std::string name;  // for the GLSL's readability only
    Type type;
    uint32_t array_length = 0;  // 0: not an array
    enum class Role : uint8_t { kLocal, kOutput } role = Role::kLocal;
    // kOutput: what the entry writes; always float, of the width the shader declares (a COLOR
    // output may be narrower than 4; the missing components are the emitter's to fill), never an
    // array.
    enum class Output : uint8_t { kColor, kDepth } output = Output::kColor;
    uint32_t output_index = 0;  // COLORn
};

// A global the application sets, as the constant table of Windows lists it.
struct Uniform {
    std::string name;  // HLSL name, for messages and the GLSL's comments
    SourceLocation where;
    // The declared type's scalar kind (the constant table's). Loads stay float; lowering adds
    // the kConvert (int truncates, bool is != 0).
    Scalar scalar = Scalar::kFloat;
    uint32_t register_count = 1;     // registers the whole uniform spans
    int32_t explicit_register = -1;  // register(cN) (with its offset), or -1
    uint32_t declaration_order = 0;
    bool used = false;  // passes: read after optimisation
    uint32_t used_registers =
        0;  // passes: registers up to the last one read (Windows trims arrays so)
    int32_t assigned_register = -1;  // placement: first register, when used
};

struct Input {
    enum class Semantic : uint8_t {
        kTexcoord,
        kColor,
        kPosition /* VPOS, SV_Position: gl_FragCoord.xy - 0.5, then 0 */,
        kFace /* VFACE: +1 front, -1 back */,
        kVertexPosition /* POSITION0: refused when read */,
    } semantic;
    uint32_t index = 0;    // TEXCOORDn / COLORn
    SourceLocation where;  // the parameter that reads it first
    Type type;             // float; the widest width any parameter reads
    bool used = false;
};

struct Sampler {
    std::string name;
    SourceLocation where;
    SamplerDim dim = SamplerDim::k2D;
    // An array whose elements are sampled with different dimensions: each
    // one's, `count` of them (ps_3_0 allows it); empty when all have `dim`.
    std::vector<SamplerDim> element_dims;
    uint32_t count = 1;              // an array of samplers
    int32_t explicit_register = -1;  // register(sN)
    uint32_t declaration_order = 0;
    bool used = false;
    int32_t assigned_register = -1;
    // A static texture's lookup: nothing binds a texture to it, so a read that
    // survives the passes is an error.
    bool unbound = false;
    // A texture object sampled with a sampler, t.Sample(s, ...): Windows gives
    // each such pair a register of its own, placed before the samplers the
    // shader declares. `paired_with` is the ir sampler of s (and its element),
    // whose register(sN) the pair takes when nothing else reads it; -1 otherwise.
    int32_t paired_with = -1;
    uint32_t paired_element = 0;
};

struct Program {
    std::vector<Value> values;
    std::vector<Variable> variables;
    std::vector<Uniform> uniforms;
    std::vector<Input> inputs;
    std::vector<Sampler> samplers;
    // The entry point, inlined: every kConstant first (shared by all blocks), then the
    // initializers of statics, then the entry's body.
    Block body;
    bool writes_depth = false;
    bool may_discard = false;
    uint32_t color_outputs = 0;  // bit n: COLORn written

    ValueId NewValue(Type type) {
        values.push_back({type});
        return static_cast<ValueId>(values.size() - 1);
    }
};

}  // namespace hlsl::ir
