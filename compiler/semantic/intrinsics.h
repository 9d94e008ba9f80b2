// The intrinsic functions of ps_3_0 HLSL. Semantic analysis resolves a call to
// one of these and checks its arguments; lowering gives each its meaning.
#pragma once

#include <cstdint>
#include <string>

namespace hlsl {

enum class IntrinsicId : uint16_t {
    kAbs, kAcos, kAll, kAny, kAsin, kAtan, kAtan2, kCeil, kClamp, kClip, kCos, kCosh, kCross,
    kD3DCOLORtoUBYTE4, kDdx, kDdy, kDegrees, kDeterminant, kDistance, kDot, kExp, kExp2,
    kFaceforward, kFloor, kFmod, kFrac, kFrexp, kFwidth, kIsFinite, kIsInf, kIsNan, kLdexp,
    kLength, kLerp, kLit, kLog, kLog10, kLog2, kMad, kMax, kMin, kModf, kMul, kNoise,
    kNormalize, kPow, kRadians, kReflect, kRefract, kRound, kRsqrt, kSaturate, kSign, kSin,
    kSincos, kSinh, kSmoothstep, kSqrt, kStep, kTan, kTanh, kTranspose, kTrunc,
    kTex1D, kTex1Dbias, kTex1Dgrad, kTex1Dlod, kTex1Dproj,
    kTex2D, kTex2Dbias, kTex2Dgrad, kTex2Dlod, kTex2Dproj,
    kTex3D, kTex3Dbias, kTex3Dgrad, kTex3Dlod, kTex3Dproj,
    kTexCUBE, kTexCUBEbias, kTexCUBEgrad, kTexCUBElod, kTexCUBEproj,
    kAsfloat, kAsint, kAsuint, kRcp, kFma,  // sm4+ only: sema refuses them for ps_3_0
    kCount,
};

// The name as the shader writes it; kCount for an unknown name.
IntrinsicId FindIntrinsic(const std::string& name);
const char* IntrinsicName(IntrinsicId id);

}  // namespace hlsl
