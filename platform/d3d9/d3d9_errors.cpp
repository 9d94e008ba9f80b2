#include "d3d9/d3d9_errors.h"

#include <array>
#include <atomic>
#include <iterator>

#include "win32_api.h"

namespace stand_in::d3d9 {

namespace {

using F = Fault;
using M = Message;

constexpr MessageEntry kMessages[] = {
    {M::kCreateDeviceNullOutput, F::kCaller, "CreateDevice", "null output pointer"},
    {M::kCreateDeviceNullParameters, F::kCaller, "CreateDevice", "null presentation parameters"},
    {M::kCreateDeviceAdapter, F::kCaller, "CreateDevice", "there is only the default adapter"},
    {M::kCreateDeviceVertexProcessing, F::kCaller, "CreateDevice",
     "choose exactly one vertex processing mode"},
    {M::kCreateDeviceType, F::kCaller, "CreateDevice", "only D3DDEVTYPE_HAL devices exist"},
    {M::kCreateDeviceWindow, F::kCaller, "CreateDevice", "no live device window"},
    {M::kCreateDeviceBackBufferFormat, F::kCaller, "CreateDevice",
     "the back buffer must be D3DFMT_A8R8G8B8 or D3DFMT_X8R8G8B8"},
    {M::kCreateDeviceBackBufferCount, F::kCaller, "CreateDevice", "one back buffer is supported"},
    {M::kCreateDeviceMultisampling, F::kCaller, "CreateDevice", "multisampling is not supported"},
    {M::kCreateDeviceDepthStencilFormat, F::kCaller, "CreateDevice",
     "the automatic depth-stencil buffer must be D3DFMT_D24S8"},
    {M::kCreateDevicePresentationInterval, F::kCaller, "CreateDevice",
     "presentation interval must be DEFAULT, ONE or IMMEDIATE"},
    {M::kCreateDeviceNoContext, F::kDriver, "CreateDevice",
     "no OpenGL 3.3 core context for this window"},
    {M::kCreateDeviceContextNotCurrent, F::kDriver, "CreateDevice",
     "cannot make the OpenGL context current"},
    {M::kCreateDeviceNoFloatTargets, F::kDriver, "CreateDevice",
     "the OpenGL driver cannot render into RGBA32F textures"},
    {M::kCreateDeviceFixedFunctionRejected, F::kDriver, "CreateDevice",
     "the OpenGL driver rejected the fixed-function program"},
    {M::kCreateDeviceSetUpFailed, F::kDriver, "CreateDevice",
     "the OpenGL driver failed while setting up the device"},
    {M::kCreatePixelShaderNullOutput, F::kCaller, "CreatePixelShader", "null output pointer"},
    {M::kCreatePixelShaderNullCode, F::kCaller, "CreatePixelShader", "null shader code"},
    {M::kCreatePixelShaderMalformed, F::kCaller, "CreatePixelShader", "malformed shader blob"},
    {M::kCreatePixelShaderDriverRejected, F::kCaller, "CreatePixelShader",
     "the GL driver rejected the shader; see the GLSL and driver log above"},
    {M::kGetBackBufferNullOutput, F::kCaller, "GetBackBuffer", "null output pointer"},
    {M::kGetBackBufferIndex, F::kCaller, "GetBackBuffer",
     "there is one swap chain with one back buffer"},
    {M::kCreateTextureNullOutput, F::kCaller, "CreateTexture", "null output pointer"},
    {M::kCreateTextureShared, F::kCaller, "CreateTexture", "shared resources are not supported"},
    {M::kCreateTextureSize, F::kCaller, "CreateTexture", "width and height must be 1..8192"},
    {M::kCreateTextureLevels, F::kCaller, "CreateTexture",
     "only single-level textures are supported"},
    {M::kCreateTextureUsage, F::kCaller, "CreateTexture",
     "only D3DUSAGE_RENDERTARGET usage is supported"},
    {M::kCreateTextureRenderTargetPool, F::kCaller, "CreateTexture",
     "render targets must be in D3DPOOL_DEFAULT"},
    {M::kCreateTextureSystemMemory, F::kCaller, "CreateTexture",
     "D3DPOOL_SYSTEMMEM is not supported"},
    {M::kCreateTextureFormat, F::kCaller, "CreateTexture",
     "formats: D3DFMT_A32B32G32R32F, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8"},
    {M::kCreateTextureAllocation, F::kDriver, "CreateTexture",
     "the driver could not allocate the texture"},
    {M::kCreateTextureNotRenderable, F::kDriver, "CreateTexture",
     "the driver cannot render into this format"},
    {M::kGetSurfaceLevelNullOutput, F::kCaller, "GetSurfaceLevel", "null output pointer"},
    {M::kGetSurfaceLevelLevel, F::kCaller, "GetSurfaceLevel", "the texture has only level 0"},
    {M::kCreateOffscreenPlainSurfaceNullOutput, F::kCaller, "CreateOffscreenPlainSurface",
     "null output pointer"},
    {M::kCreateOffscreenPlainSurfaceShared, F::kCaller, "CreateOffscreenPlainSurface",
     "shared resources are not supported"},
    {M::kCreateOffscreenPlainSurfacePool, F::kCaller, "CreateOffscreenPlainSurface",
     "only D3DPOOL_SYSTEMMEM surfaces are supported"},
    {M::kCreateOffscreenPlainSurfaceSize, F::kCaller, "CreateOffscreenPlainSurface",
     "width and height must be 1..8192"},
    {M::kCreateOffscreenPlainSurfaceFormat, F::kCaller, "CreateOffscreenPlainSurface",
     "formats: D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8"},
    {M::kCreateOffscreenPlainSurfaceAllocation, F::kDriver, "CreateOffscreenPlainSurface",
     "not enough memory for the surface's pixels"},
    {M::kGetRenderTargetDataNullSurface, F::kCaller, "GetRenderTargetData", "null surface"},
    {M::kGetRenderTargetDataSource, F::kCaller, "GetRenderTargetData",
     "the source is not a render target of this device"},
    {M::kGetRenderTargetDataDestination, F::kCaller, "GetRenderTargetData",
     "the destination is not a D3DPOOL_SYSTEMMEM surface of this device"},
    {M::kGetRenderTargetDataMismatch, F::kCaller, "GetRenderTargetData",
     "the surfaces differ in size or format"},
    {M::kGetRenderTargetDataLocked, F::kCaller, "GetRenderTargetData", "the destination is locked"},
    {M::kGetRenderTargetDataReadFailed, F::kDriver, "GetRenderTargetData",
     "the driver failed to read the render target"},
    {M::kLockRectNullOutput, F::kCaller, "LockRect", "null output pointer"},
    {M::kLockRectPool, F::kCaller, "LockRect", "only D3DPOOL_SYSTEMMEM surfaces can be locked"},
    {M::kLockRectNoPixels, F::kCaller, "LockRect",
     "the surface holds no pixels yet; GetRenderTargetData fills it"},
    {M::kLockRectLocked, F::kCaller, "LockRect", "the surface is already locked"},
    {M::kLockRectFlags, F::kCaller, "LockRect", "only D3DLOCK_READONLY is supported"},
    {M::kLockRectRectangle, F::kCaller, "LockRect",
     "the rectangle is empty or reaches outside the surface"},
    {M::kUnlockRectNotLocked, F::kCaller, "UnlockRect", "the surface is not locked"},
    {M::kBeginSceneNested, F::kCaller, "BeginScene", "already inside BeginScene/EndScene"},
    {M::kEndSceneWithoutBegin, F::kCaller, "EndScene", "no BeginScene to end"},
    {M::kSetPixelShaderConstantFNullData, F::kCaller, "SetPixelShaderConstantF",
     "null constant data"},
    {M::kSetPixelShaderConstantFRange, F::kCaller, "SetPixelShaderConstantF",
     "registers beyond c223"},
    {M::kSetPixelShaderForeign, F::kCaller, "SetPixelShader",
     "the shader belongs to another device"},
    {M::kSetRenderTargetIndex, F::kCaller, "SetRenderTarget", "the device has one render target"},
    {M::kSetRenderTargetUnset, F::kCaller, "SetRenderTarget", "render target 0 cannot be unset"},
    {M::kSetRenderTargetForeign, F::kCaller, "SetRenderTarget",
     "the surface belongs to another device"},
    {M::kSetRenderTargetNotRenderTarget, F::kCaller, "SetRenderTarget",
     "the surface was not created as a render target"},
    {M::kSetTextureStage, F::kCaller, "SetTexture", "stage must be 0..15"},
    {M::kSetTextureForeign, F::kCaller, "SetTexture", "the texture belongs to another device"},
    {M::kSetSamplerStateStage, F::kCaller, "SetSamplerState", "sampler index must be 0..15"},
    {M::kSetSamplerStateAddressMode, F::kCaller, "SetSamplerState", "unknown texture address mode"},
    {M::kSetSamplerStateType, F::kCaller, "SetSamplerState", "unsupported sampler state"},
    {M::kClearFlags, F::kCaller, "Clear", "unknown clear flags"},
    {M::kClearNoDepthStencil, F::kCaller, "Clear", "the device has no depth-stencil buffer"},
    {M::kClearRectanglesMissing, F::kCaller, "Clear", "rectangles counted but not given"},
    {M::kDrawOutsideScene, F::kCaller, "DrawPrimitiveUP", "drawing outside BeginScene/EndScene"},
    {M::kDrawVertexFormat, F::kCaller, "DrawPrimitiveUP",
     "only D3DFVF_XYZRHW | D3DFVF_TEX1 vertices are supported"},
    {M::kDrawStride, F::kCaller, "DrawPrimitiveUP",
     "the stride must be 24 bytes for XYZRHW | TEX1"},
    {M::kDrawCount, F::kCaller, "DrawPrimitiveUP", "no vertices, or too many primitives"},
    {M::kDrawPrimitiveType, F::kCaller, "DrawPrimitiveUP",
     "only triangle lists and strips are supported"},
};

constexpr int kCount = static_cast<int>(std::size(kMessages));

constexpr bool InCodeOrder() {
    for (int i = 0; i < kCount; ++i)
        if (static_cast<int>(kMessages[i].code) != i) return false;
    return true;
}
static_assert(InCodeOrder(), "kMessages lists every code once, in the order of the enum");
static_assert(kCount == static_cast<int>(M::kCount), "a code has no entry");

// Once per process rather than per device: a host that makes a new device
// after losing one repeats the same calls, and its mistakes stay the same.
std::array<std::atomic<bool>, kCount> reported{};

}  // namespace

const MessageEntry& Describe(Message code) { return kMessages[static_cast<int>(code)]; }

std::string MessageLine(Message code, const std::string& detail) {
    const MessageEntry& entry = Describe(code);
    std::string line = std::string("Direct3D9: ") + entry.call + ": " + entry.text;
    if (!detail.empty()) line += ": " + detail;
    return line + "\n";
}

void Report(Message code, const std::string& detail) {
    if (reported[static_cast<int>(code)].exchange(true)) return;
    OutputDebugStringA(MessageLine(code, detail).c_str());
}

HRESULT InvalidCall(Message code, const std::string& detail) {
    Report(code, detail);
    return D3DERR_INVALIDCALL;
}

}  // namespace stand_in::d3d9
