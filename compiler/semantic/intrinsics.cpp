/*
 * Keeps one compile-time table of intrinsics and answers lookups in it by name, by id and by ir
 * operation. The small constexpr builders fill the rows, and a static_assert checks their order,
 * because an id is used directly as a row number. Name lookups go through two hash maps, one for
 * free functions and one for texture methods, and the ir lookup through an array; each is built
 * from the table on first use and not changed afterwards. Every pointer or reference handed out
 * refers to a row of the table itself, so it stays valid for the whole run and callers never free
 * it.
 */
#include "semantic/intrinsics.h"

#include <array>
#include <unordered_map>

namespace hlsl {

namespace {

using A = Availability;
using E = Elements;
using H = emit::Helper;
using I = ir::Intrinsic;
using Id = IntrinsicId;
using S = Signature;

// The last three parameters are positional defaults, so a row that needs a helper must also give
// its op and its GLSL spelling, as acos does with "fx_acos" and H::kAcos. A row such as fmod stops
// after the op and keeps nullptr and H::kCount. Both counts are inclusive: clamp passes 3, 3 for
// exactly three arguments, while tex2D passes 2, 4.
constexpr IntrinsicInfo Fn(std::string_view name, Id id, uint8_t least, uint8_t most, S signature,
                           E elements, I op = I::kCount, const char* glsl = nullptr,
                           H helper = H::kCount) {
    return {name, id, A::kAvailable, least, most, signature, elements, op, glsl, helper};
}

// A component-wise function of one argument, computed in float.
constexpr IntrinsicInfo Float1(std::string_view name, Id id, I op, const char* glsl = nullptr,
                               H helper = H::kCount) {
    // The op has no default here, so degrees and radians pass I::kCount outright to say that no
    // single ir operation stands for them. E::kFloat turns integer arguments into floats, which is
    // why abs and sign, which keep integers, are written with Fn and E::kNumeric instead.
    return Fn(name, id, 1, 1, S::kComponentwise, E::kFloat, op, glsl, helper);
}

// A function the Windows compiler refuses in a ps_3_0 pixel shader.
constexpr IntrinsicInfo Refused(std::string_view name, A availability) {
    // Only the name and the availability carry meaning in such a row; the zero counts, the
    // signature and the element type are fillers. Code that finds a row by name must therefore
    // test availability before it reads the rest, as CheckObjectMethod does before it counts
    // arguments.
    return {name,      Id::kCount, availability, 0,        0, S::kComponentwise,
            E::kFloat, I::kCount,  nullptr,      H::kCount};
}

// A texture method of Direct3D 10 that ps_3_0 has no instruction for.
constexpr IntrinsicInfo RefusedMethod(std::string_view name) {
    // Starts from a refused row and changes only the signature, since that is what BuildIndex
    // sorts by. Left component-wise, a name such as Gather would be found as a free function and
    // missed when it is called on a texture.
    IntrinsicInfo info = Refused(name, A::kShaderModel4);
    info.signature = S::kTextureMethod;
    return info;
}

// In IntrinsicId order; the refused functions last. The element types and
// availability are what the Windows compiler does for ps_2_0 ... ps_3_0: rcp
// and mad are taken although the reference lists them from shader model 5.
constexpr IntrinsicInfo kTable[] = {
    Fn("abs", Id::kAbs, 1, 1, S::kComponentwise, E::kNumeric, I::kAbs),
    Float1("acos", Id::kAcos, I::kAcos, "fx_acos", H::kAcos),
    Fn("all", Id::kAll, 1, 1, S::kReduce, E::kNumeric),
    Fn("any", Id::kAny, 1, 1, S::kReduce, E::kNumeric),
    Float1("asin", Id::kAsin, I::kAsin, "fx_asin", H::kAsin),
    Float1("atan", Id::kAtan, I::kAtan, "atan"),
    Fn("atan2", Id::kAtan2, 2, 2, S::kComponentwise, E::kFloat, I::kAtan2, "fx_atan2", H::kAtan2),
    Float1("ceil", Id::kCeil, I::kCeil, "ceil"),
    Fn("clamp", Id::kClamp, 3, 3, S::kComponentwise, E::kNumeric, I::kClamp),
    Fn("clip", Id::kClip, 1, 1, S::kClip, E::kNumeric),
    Float1("cos", Id::kCos, I::kCos, "cos"),
    Float1("cosh", Id::kCosh, I::kCosh, "cosh"),
    Fn("cross", Id::kCross, 2, 2, S::kCross, E::kFloat, I::kCross, "cross"),
    Fn("D3DCOLORtoUBYTE4", Id::kD3DCOLORtoUBYTE4, 1, 1, S::kColorToUbyte4, E::kFloat),
    Float1("ddx", Id::kDdx, I::kDdx, "dFdx"),
    Float1("ddy", Id::kDdy, I::kDdy, "dFdy"),
    Float1("degrees", Id::kDegrees, I::kCount),
    Fn("determinant", Id::kDeterminant, 1, 1, S::kDeterminant, E::kFloat),
    Fn("distance", Id::kDistance, 2, 2, S::kDot, E::kFloat, I::kDistance),
    Fn("dot", Id::kDot, 2, 2, S::kDot, E::kFloatComputed, I::kDot),
    Fn("dst", Id::kDst, 2, 2, S::kDst, E::kFloat),
    Float1("exp", Id::kExp, I::kExp, "exp"),
    Float1("exp2", Id::kExp2, I::kExp2, "exp2"),
    Fn("faceforward", Id::kFaceforward, 3, 3, S::kVector, E::kFloat, I::kFaceforward,
       "faceforward"),
    Float1("floor", Id::kFloor, I::kFloor, "floor"),
    Fn("fmod", Id::kFmod, 2, 2, S::kComponentwise, E::kFloat, I::kFmod),
    Float1("frac", Id::kFrac, I::kFrac),
    Fn("frexp", Id::kFrexp, 2, 2, S::kOutParts, E::kFloat),
    Float1("fwidth", Id::kFwidth, I::kFwidth, "fwidth"),
    Fn("isfinite", Id::kIsFinite, 1, 1, S::kTest, E::kFloat, I::kIsFinite),
    Fn("isinf", Id::kIsInf, 1, 1, S::kTest, E::kFloat, I::kIsInf),
    Fn("isnan", Id::kIsNan, 1, 1, S::kTest, E::kFloat, I::kIsNan),
    Fn("ldexp", Id::kLdexp, 2, 2, S::kComponentwise, E::kFloat, I::kLdexp),
    Fn("length", Id::kLength, 1, 1, S::kDot, E::kFloat, I::kLength),
    Fn("lerp", Id::kLerp, 3, 3, S::kComponentwise, E::kFloat, I::kLerp),
    Fn("lit", Id::kLit, 3, 3, S::kLit, E::kFloat),
    Float1("log", Id::kLog, I::kLog, "log"),
    Float1("log10", Id::kLog10, I::kLog10),
    Float1("log2", Id::kLog2, I::kLog2, "log2"),
    Fn("mad", Id::kMad, 3, 3, S::kComponentwise, E::kFloatComputed, I::kMad),
    Fn("max", Id::kMax, 2, 2, S::kComponentwise, E::kNumeric, I::kMax, "max"),
    Fn("min", Id::kMin, 2, 2, S::kComponentwise, E::kNumeric, I::kMin, "min"),
    Fn("modf", Id::kModf, 2, 2, S::kOutParts, E::kNumeric),
    Fn("mul", Id::kMul, 2, 2, S::kMul, E::kFloatComputed),
    Fn("normalize", Id::kNormalize, 1, 1, S::kVector, E::kFloat, I::kNormalize, "normalize"),
    Fn("pow", Id::kPow, 2, 2, S::kComponentwise, E::kFloat, I::kPow),
    Float1("radians", Id::kRadians, I::kCount),
    Float1("rcp", Id::kRcp, I::kRcp),
    Fn("reflect", Id::kReflect, 2, 2, S::kVector, E::kFloat, I::kReflect, "reflect"),
    Fn("refract", Id::kRefract, 3, 3, S::kRefract, E::kFloat, I::kRefract),
    Float1("round", Id::kRound, I::kRound),
    Float1("rsqrt", Id::kRsqrt, I::kRsqrt, "inversesqrt"),
    Float1("saturate", Id::kSaturate, I::kSaturate),
    Fn("sign", Id::kSign, 1, 1, S::kSign, E::kNumeric, I::kSign),
    Float1("sin", Id::kSin, I::kSin, "sin"),
    Fn("sincos", Id::kSincos, 3, 3, S::kOutParts, E::kFloat),
    Float1("sinh", Id::kSinh, I::kSinh, "sinh"),
    Fn("smoothstep", Id::kSmoothstep, 3, 3, S::kComponentwise, E::kFloat, I::kSmoothstep,
       "fx_smoothstep", H::kSmoothstep),
    Float1("sqrt", Id::kSqrt, I::kSqrt, "sqrt"),
    Fn("step", Id::kStep, 2, 2, S::kComponentwise, E::kFloat, I::kStep),
    Float1("tan", Id::kTan, I::kTan, "tan"),
    Float1("tanh", Id::kTanh, I::kTanh, "fx_tanh", H::kTanh),
    Fn("transpose", Id::kTranspose, 1, 1, S::kTranspose, E::kNumeric),
    Float1("trunc", Id::kTrunc, I::kTrunc, "trunc"),
    // The plain forms take two gradients after the coordinate too.
    Fn("tex1D", Id::kTex1D, 2, 4, S::kTexture, E::kFloat),
    Fn("tex1Dbias", Id::kTex1Dbias, 2, 2, S::kTexture, E::kFloat),
    Fn("tex1Dgrad", Id::kTex1Dgrad, 4, 4, S::kTexture, E::kFloat),
    Fn("tex1Dlod", Id::kTex1Dlod, 2, 2, S::kTexture, E::kFloat),
    Fn("tex1Dproj", Id::kTex1Dproj, 2, 2, S::kTexture, E::kFloat),
    Fn("tex2D", Id::kTex2D, 2, 4, S::kTexture, E::kFloat),
    Fn("tex2Dbias", Id::kTex2Dbias, 2, 2, S::kTexture, E::kFloat),
    Fn("tex2Dgrad", Id::kTex2Dgrad, 4, 4, S::kTexture, E::kFloat),
    Fn("tex2Dlod", Id::kTex2Dlod, 2, 2, S::kTexture, E::kFloat),
    Fn("tex2Dproj", Id::kTex2Dproj, 2, 2, S::kTexture, E::kFloat),
    Fn("tex3D", Id::kTex3D, 2, 4, S::kTexture, E::kFloat),
    Fn("tex3Dbias", Id::kTex3Dbias, 2, 2, S::kTexture, E::kFloat),
    Fn("tex3Dgrad", Id::kTex3Dgrad, 4, 4, S::kTexture, E::kFloat),
    Fn("tex3Dlod", Id::kTex3Dlod, 2, 2, S::kTexture, E::kFloat),
    Fn("tex3Dproj", Id::kTex3Dproj, 2, 2, S::kTexture, E::kFloat),
    Fn("texCUBE", Id::kTexCUBE, 2, 4, S::kTexture, E::kFloat),
    Fn("texCUBEbias", Id::kTexCUBEbias, 2, 2, S::kTexture, E::kFloat),
    Fn("texCUBEgrad", Id::kTexCUBEgrad, 4, 4, S::kTexture, E::kFloat),
    Fn("texCUBElod", Id::kTexCUBElod, 2, 2, S::kTexture, E::kFloat),
    Fn("texCUBEproj", Id::kTexCUBEproj, 2, 2, S::kTexture, E::kFloat),
    Fn("Sample", Id::kSample, 2, 2, S::kTextureMethod, E::kFloat),
    Fn("SampleBias", Id::kSampleBias, 3, 3, S::kTextureMethod, E::kFloat),
    Fn("SampleGrad", Id::kSampleGrad, 4, 4, S::kTextureMethod, E::kFloat),
    Fn("SampleLevel", Id::kSampleLevel, 3, 3, S::kTextureMethod, E::kFloat),
    RefusedMethod("CalculateLevelOfDetail"),
    RefusedMethod("CalculateLevelOfDetailUnclamped"),
    RefusedMethod("Gather"),
    RefusedMethod("GatherAlpha"),
    RefusedMethod("GatherBlue"),
    RefusedMethod("GatherCmp"),
    RefusedMethod("GatherGreen"),
    RefusedMethod("GatherRed"),
    RefusedMethod("GetDimensions"),
    RefusedMethod("GetSamplePosition"),
    RefusedMethod("Load"),
    RefusedMethod("SampleCmp"),
    RefusedMethod("SampleCmpLevelZero"),
    Refused("noise", A::kNotInPixelShaders),
    Refused("abort", A::kShaderModel4),
    Refused("asfloat", A::kShaderModel4),
    Refused("asint", A::kShaderModel4),
    Refused("asuint", A::kShaderModel4),
    Refused("errorf", A::kShaderModel4),
    Refused("GetRenderTargetSampleCount", A::kShaderModel4),
    Refused("GetRenderTargetSamplePosition", A::kShaderModel4),
    Refused("printf", A::kShaderModel4),
    Refused("AllMemoryBarrier", A::kShaderModel5),
    Refused("AllMemoryBarrierWithGroupSync", A::kShaderModel5),
    Refused("asdouble", A::kShaderModel5),
    Refused("CheckAccessFullyMapped", A::kShaderModel5),
    Refused("countbits", A::kShaderModel5),
    Refused("ddx_coarse", A::kShaderModel5),
    Refused("ddx_fine", A::kShaderModel5),
    Refused("ddy_coarse", A::kShaderModel5),
    Refused("ddy_fine", A::kShaderModel5),
    Refused("DeviceMemoryBarrier", A::kShaderModel5),
    Refused("DeviceMemoryBarrierWithGroupSync", A::kShaderModel5),
    Refused("EvaluateAttributeAtSample", A::kShaderModel5),
    Refused("EvaluateAttributeCentroid", A::kShaderModel5),
    Refused("EvaluateAttributeSnapped", A::kShaderModel5),
    Refused("f16tof32", A::kShaderModel5),
    Refused("f32tof16", A::kShaderModel5),
    Refused("firstbithigh", A::kShaderModel5),
    Refused("firstbitlow", A::kShaderModel5),
    Refused("fma", A::kShaderModel5),
    Refused("GroupMemoryBarrier", A::kShaderModel5),
    Refused("GroupMemoryBarrierWithGroupSync", A::kShaderModel5),
    Refused("InterlockedAdd", A::kShaderModel5),
    Refused("InterlockedAnd", A::kShaderModel5),
    Refused("InterlockedCompareExchange", A::kShaderModel5),
    Refused("InterlockedCompareStore", A::kShaderModel5),
    Refused("InterlockedExchange", A::kShaderModel5),
    Refused("InterlockedMax", A::kShaderModel5),
    Refused("InterlockedMin", A::kShaderModel5),
    Refused("InterlockedOr", A::kShaderModel5),
    Refused("InterlockedXor", A::kShaderModel5),
    Refused("msad4", A::kShaderModel5),
    Refused("Process2DQuadTessFactorsAvg", A::kShaderModel5),
    Refused("Process2DQuadTessFactorsMax", A::kShaderModel5),
    Refused("Process2DQuadTessFactorsMin", A::kShaderModel5),
    Refused("ProcessIsolineTessFactors", A::kShaderModel5),
    Refused("ProcessQuadTessFactorsAvg", A::kShaderModel5),
    Refused("ProcessQuadTessFactorsMax", A::kShaderModel5),
    Refused("ProcessQuadTessFactorsMin", A::kShaderModel5),
    Refused("ProcessTriTessFactorsAvg", A::kShaderModel5),
    Refused("ProcessTriTessFactorsMax", A::kShaderModel5),
    Refused("ProcessTriTessFactorsMin", A::kShaderModel5),
    Refused("reversebits", A::kShaderModel5),
};

// Number of rows that have an id, and so also the position of the first refused row.
constexpr size_t kIdCount = static_cast<size_t>(Id::kCount);

// Proves at compile time what the id lookups rely on. Adding an intrinsic means adding its
// enumerator and its row at the same position; a slip in either stops the build instead of handing
// out a neighbour's row.
constexpr bool RowsInIdOrder() {
    // Row i must carry id i. With kAbs = 0 and kAcos = 1, swapping the rows of acos and all would
    // put kAll, which is 2, at i = 1 and fail.
    for (size_t i = 0; i < kIdCount; ++i)
        if (static_cast<size_t>(kTable[i].id) != i) return false;
    // Behind the last id, a row must have no id and must be marked unavailable. An available
    // function appended here by mistake is caught too, as it would have no id to lower by.
    for (size_t i = kIdCount; i < std::size(kTable); ++i)
        if (kTable[i].id != Id::kCount || kTable[i].availability == A::kAvailable) return false;
    return true;
}
static_assert(RowsInIdOrder(), "one row per IntrinsicId, in order, then the refused functions");

using NameIndex = std::unordered_map<std::string_view, const IntrinsicInfo*>;

// Collects either the texture methods or everything else, depending on the flag. Keeping the two
// apart means that Sample(...) written without an object is not taken for an intrinsic, and
// t.abs() finds no method. The string_view keys point at string literals and the values at rows of
// kTable, so the map owns no text and nothing in it can dangle.
NameIndex BuildIndex(bool methods) {
    NameIndex index;
    // Room for the whole table is more than either map needs, but it spares rehashing while the
    // map fills.
    index.reserve(std::size(kTable));
    // emplace keeps the first entry when a key is already present, so a second row with the same
    // name in the same group would be ignored without notice.
    for (const IntrinsicInfo& info : kTable)
        if ((info.signature == S::kTextureMethod) == methods) index.emplace(info.name, &info);
    return index;
}

// Names are compared exactly, including case: "texCUBE" is found and "texcube" is not. The name is
// needed only during the call, so a temporary string will do.
const IntrinsicInfo* Find(const NameIndex& index, std::string_view name) {
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace

// Refused functions are returned as well, so the caller has to look at the availability; a
// non-null result only means that the name is known.
const IntrinsicInfo* FindIntrinsic(std::string_view name) {
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // safe when several threads arrive together. Later calls only read the map.
    static const NameIndex index = BuildIndex(false);
    return Find(index, name);
}

// Separate from FindIntrinsic so that the same spelling can be judged by how the shader writes the
// call, with an object or without. Refused methods such as Load are returned too.
const IntrinsicInfo* FindTextureMethod(std::string_view name) {
    static const NameIndex index = BuildIndex(true);
    return Find(index, name);
}

// Plain indexing without a range check: the id must be a real one, below kCount. Passing the
// kCount of a refused row would yield the first refused row, not an error.
const IntrinsicInfo& InfoOf(IntrinsicId id) { return kTable[static_cast<size_t>(id)]; }

// Goes the other way, from the ir operation back to the row. The array has one slot per ir
// operation, and slots that no row claims stay null.
const IntrinsicInfo* InfoOf(ir::Intrinsic op) {
    static const auto index = [] {
        // The empty braces set every pointer to null, which the loop below depends on for
        // operations without a row.
        std::array<const IntrinsicInfo*, static_cast<size_t>(I::kCount)> rows{};
        // Rows with I::kCount are skipped, because that value is one past the end of the array. If
        // two rows named the same op, the later one would win, so an op should appear in one row
        // only.
        for (const IntrinsicInfo& info : kTable)
            if (info.op != I::kCount) rows[static_cast<size_t>(info.op)] = &info;
        return rows;
    }();
    // I::kCount and anything above it fail the bounds test and give nullptr, so the op of a row
    // without an ir operation can be passed in directly.
    const auto i = static_cast<size_t>(op);
    return i < index.size() ? index[i] : nullptr;
}

// Unlike InfoOf, this accepts kCount and returns an empty string for it, never a null pointer.
const char* IntrinsicName(IntrinsicId id) {
    const auto i = static_cast<size_t>(id);
    // data() can serve as a C string only because each name is a view of a whole string literal,
    // with its terminating zero behind it. A name cut from a longer string would break this.
    return i < kIdCount ? kTable[i].name.data() : "";
}

}  // namespace hlsl
