// The intrinsic functions of ps_3_0 HLSL. Semantic analysis resolves a call to
// one of these and checks its arguments; lowering gives each its meaning.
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
#include <string>
#include <string_view>

namespace hlsl {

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
    kNoise,
    kNormalize,
    kPow,
    kRadians,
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
    kAsfloat,
    kAsint,
    kAsuint,
    kRcp,
    kFma,  // sm4+ only: sema refuses them for ps_3_0
    // Methods of Texture1D/2D/3D/Cube objects (see above).
    kSample,
    kSampleBias,
    kSampleGrad,
    kSampleLevel,
    kCount,
};

// The name as the shader writes it; kCount for an unknown name. Free
// functions only: FindTextureMethod finds the methods.
IntrinsicId FindIntrinsic(std::string_view name);
IntrinsicId FindTextureMethod(std::string_view name);
const char* IntrinsicName(IntrinsicId id);

}  // namespace hlsl
