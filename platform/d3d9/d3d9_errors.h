// Failure results of the Direct3D stand-in, and the messages it prints for
// them: one code for each, listed with its text in d3d9_errors.cpp.
#pragma once

#include <string>

#include "d3d9_api.h"

namespace stand_in::d3d9 {

// Not in the host's header: the host never tests for it by name.
constexpr HRESULT kDeviceLost = static_cast<HRESULT>(0x88760868);

enum class Message {
    kCreateDeviceNullOutput,
    kCreateDeviceNullParameters,
    kCreateDeviceAdapter,
    kCreateDeviceVertexProcessing,
    kCreateDeviceType,
    kCreateDeviceWindow,
    kCreateDeviceBackBufferFormat,
    kCreateDeviceBackBufferCount,
    kCreateDeviceMultisampling,
    kCreateDeviceDepthStencilFormat,
    kCreateDevicePresentationInterval,
    kCreateDeviceNoContext,
    kCreateDeviceContextNotCurrent,
    kCreateDeviceNoFloatTargets,
    kCreateDeviceFixedFunctionRejected,
    kCreateDeviceSetUpFailed,
    kCreatePixelShaderNullOutput,
    kCreatePixelShaderNullCode,
    kCreatePixelShaderMalformed,
    kCreatePixelShaderDriverRejected,
    kGetBackBufferNullOutput,
    kGetBackBufferIndex,
    kCreateTextureNullOutput,
    kCreateTextureShared,
    kCreateTextureSize,
    kCreateTextureLevels,
    kCreateTextureUsage,
    kCreateTextureRenderTargetPool,
    kCreateTextureSystemMemory,
    kCreateTextureFormat,
    kCreateTextureAllocation,
    kCreateTextureNotRenderable,
    kGetSurfaceLevelNullOutput,
    kGetSurfaceLevelLevel,
    kCreateOffscreenPlainSurfaceNullOutput,
    kCreateOffscreenPlainSurfaceShared,
    kCreateOffscreenPlainSurfacePool,
    kCreateOffscreenPlainSurfaceSize,
    kCreateOffscreenPlainSurfaceFormat,
    kCreateOffscreenPlainSurfaceAllocation,
    kGetRenderTargetDataNullSurface,
    kGetRenderTargetDataSource,
    kGetRenderTargetDataDestination,
    kGetRenderTargetDataMismatch,
    kGetRenderTargetDataLocked,
    kGetRenderTargetDataReadFailed,
    kLockRectNullOutput,
    kLockRectPool,
    kLockRectNoPixels,
    kLockRectLocked,
    kLockRectFlags,
    kLockRectRectangle,
    kUnlockRectNotLocked,
    kBeginSceneNested,
    kEndSceneWithoutBegin,
    kSetPixelShaderConstantFNullData,
    kSetPixelShaderConstantFRange,
    kSetPixelShaderForeign,
    kSetRenderTargetIndex,
    kSetRenderTargetUnset,
    kSetRenderTargetForeign,
    kSetRenderTargetNotRenderTarget,
    kSetTextureStage,
    kSetTextureForeign,
    kSetSamplerStateStage,
    kSetSamplerStateAddressMode,
    kSetSamplerStateType,
    kClearFlags,
    kClearNoDepthStencil,
    kClearRectanglesMissing,
    kDrawOutsideScene,
    kDrawVertexFormat,
    kDrawStride,
    kDrawCount,
    kDrawPrimitiveType,
    kCount,  // not a message: how many there are
};

// Whose doing the failure is: the caller's, which the debug runtime would
// flag, or the driver's and the display's, which no caller can avoid.
enum class Fault { kCaller, kDriver };

struct MessageEntry {
    Message code;
    Fault fault;
    const char* call;
    const char* text;
};

// Every code's entry, in the order of the codes.
const MessageEntry& Describe(Message code);

// "Direct3D9: <call>: <text>[: <detail>]", newline-terminated.
std::string MessageLine(Message code, const std::string& detail = {});

// Writes the code's line through OutputDebugStringA, where the debug runtime
// writes, the first time the process meets the code; later ones are dropped,
// so a host repeating a mistake every frame does not flood the console.
void Report(Message code, const std::string& detail = {});

// Report, then D3DERR_INVALIDCALL.
HRESULT InvalidCall(Message code, const std::string& detail = {});

}  // namespace stand_in::d3d9
