// The intrinsic functions of HLSL as the Windows compiler has them for
// ps_2_0 ... ps_3_0, in one table (intrinsics.cpp): each function's name, the
// arguments it takes, whether ps_3_0 has it, and how it lowers and emits.
// Semantic analysis checks a call by its row (intrinsic_signatures.cpp),
// lowering gives it its meaning (lower/intrinsics.cpp) and the GLSL emitter
// spells the ir intrinsic it lowers to (emit/glsl_intrinsics.cpp).
//
// What lowering sees at a CallExpr with target kIntrinsic (every argument not
// named below is converted by a CastExpr to the exact type the operation takes):
// - mul(a, b): both operands keep their shapes but share one scalar kind, and
//   the inner dimensions agree (vector N * matrix N x C, matrix R x N * vector
//   N, matrix R x N * matrix N x C, vector N * vector N = dot); a scalar
//   operand scales the other. The CallExpr's type is the result.
// - Component-wise intrinsics (abs ... trunc, min/max/clamp/lerp/pow/...):
//   every argument has the result's shape; scalars are broadcast by casts.
// - any, all, clip, isnan, isinf, isfinite: the argument keeps its type.
// - determinant: a square matrix (a scalar becomes a 1x1 matrix).
// - sincos(x, s, c), modf(x, ip), frexp(x, e): the out arguments keep their
//   own types (lvalues); each receives a value of x's converted type.
// - lit(n_dot_l, n_dot_h, m): three floats; dst(a, b): two float4s.
// - tex*(s, ...): the sampler keeps its type; coordinates and gradients are
//   float2 (1D, 2D: tex1D's coordinate is a float), float3 (3D, CUBE) or
//   float4 (bias, lod, proj). tex1D/2D/3D/CUBE with four arguments are the
//   grad forms.
// - Texture methods t.Sample(s, uv), SampleBias(s, uv, bias),
//   SampleGrad(s, uv, ddx, ddy), SampleLevel(s, uv, lod): the texture is
//   CallExpr::object, the sampler the first argument (both keep their types);
//   the coordinate and gradients have the texture's dimension (a float for
//   Texture1D), the bias and level are floats.
#pragma once

#include <cstdint>
#include <string_view>

#include "emit/glsl_helpers.h"
#include "ir/ir.h"

namespace hlsl {

// The functions a ps_3_0 pixel shader has, in table order. The ones it has
// not (noise, the functions of later shader models) have rows, to refuse them
// by name, but no id.
enum class IntrinsicId : uint16_t {
    kAbs,
    kAcos,
    kAll,
    kAny,
    kAsin,
    kAtan,
    kAtan2,
    kCeil,
    kClamp,
    kClip,
    kCos,
    kCosh,
    kCross,
    kD3DCOLORtoUBYTE4,
    kDdx,
    kDdy,
    kDegrees,
    kDeterminant,
    kDistance,
    kDot,
    kDst,
    kExp,
    kExp2,
    kFaceforward,
    kFloor,
    kFmod,
    kFrac,
    kFrexp,
    kFwidth,
    kIsFinite,
    kIsInf,
    kIsNan,
    kLdexp,
    kLength,
    kLerp,
    kLit,
    kLog,
    kLog10,
    kLog2,
    kMad,
    kMax,
    kMin,
    kModf,
    kMul,
    kNormalize,
    kPow,
    kRadians,
    kRcp,
    kReflect,
    kRefract,
    kRound,
    kRsqrt,
    kSaturate,
    kSign,
    kSin,
    kSincos,
    kSinh,
    kSmoothstep,
    kSqrt,
    kStep,
    kTan,
    kTanh,
    kTranspose,
    kTrunc,
    // Each dimension's five forms together, in this order (sampling.cpp, textures.cpp).
    kTex1D,
    kTex1Dbias,
    kTex1Dgrad,
    kTex1Dlod,
    kTex1Dproj,
    kTex2D,
    kTex2Dbias,
    kTex2Dgrad,
    kTex2Dlod,
    kTex2Dproj,
    kTex3D,
    kTex3Dbias,
    kTex3Dgrad,
    kTex3Dlod,
    kTex3Dproj,
    kTexCUBE,
    kTexCUBEbias,
    kTexCUBEgrad,
    kTexCUBElod,
    kTexCUBEproj,
    // Methods of Texture1D/2D/3D/Cube objects (see above).
    kSample,
    kSampleBias,
    kSampleGrad,
    kSampleLevel,
    kCount,
};

// Whether the Windows compiler takes the function in ps_2_0 ... ps_3_0.
enum class Availability : uint8_t {
    kAvailable,
    kNotInPixelShaders,  // noise: texture shaders (tx_1_0) only
    kShaderModel4,
    kShaderModel5,
};

// How a call's arguments combine into its result (intrinsic_signatures.cpp).
enum class Signature : uint8_t {
    kComponentwise,  // every argument takes one shared shape, the result's: sin, pow, clamp
    kSign,           // component-wise, an int result
    kTest,           // component-wise, a bool result: isnan, isinf, isfinite
    kReduce,         // one numeric argument of any shape, a bool result: all, any
    kClip,           // one numeric argument of any shape, discards the pixel
    kDot,            // vectors or scalars of one length, a scalar result: dot, length, distance
    kVector,         // vectors or scalars of one length, that result: normalize, reflect
    kRefract,        // two vectors and a scalar index
    kCross,          // two 3-vectors
    kLit,            // three scalars, a float4 result
    kDst,            // two 4-vectors, a float4 result
    kMul,
    kTranspose,
    kDeterminant,
    kOutParts,       // x, then out arguments that receive parts of it: sincos, modf, frexp
    kColorToUbyte4,  // a float4 colour, an int4 result
    kTexture,        // tex1D ... texCUBEproj (sampling.cpp)
    kTextureMethod,  // Sample ... SampleLevel (sampling.cpp)
};

// The element types a call is done in.
enum class Elements : uint8_t {
    kFloat,    // int, uint and bool arguments convert to float; half stays half
    kNumeric,  // int and uint stay, and the operation is done in them
    // The result keeps the arguments' kind, but ps_3_0 computes in float: mad, dot, mul.
    kFloatComputed,
};

struct IntrinsicInfo {
    std::string_view name;
    IntrinsicId id;  // kCount for the functions ps_3_0 refuses
    Availability availability;
    uint8_t least, most;  // argument counts (a method's object not counted)
    Signature signature;
    Elements elements;
    // The ir intrinsic applied part by part; kCount where lowering expands the call itself.
    ir::Intrinsic op;
    // The GLSL builtin (or helper) that means what `op` means in Direct3D; nullptr where
    // emission spells the formula out.
    const char* glsl;
    emit::Helper helper;  // kCount: none needed
};

// The row of a free function or of a texture method by the name the shader
// writes; nullptr for an unknown name.
const IntrinsicInfo* FindIntrinsic(std::string_view name);
const IntrinsicInfo* FindTextureMethod(std::string_view name);
const IntrinsicInfo& InfoOf(IntrinsicId id);
// The row that lowers to `op`; nullptr for ir intrinsics only lowering makes.
const IntrinsicInfo* InfoOf(ir::Intrinsic op);
const char* IntrinsicName(IntrinsicId id);

}  // namespace hlsl
