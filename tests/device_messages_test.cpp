// The Direct3D stand-in's messages: every misuse of the caller's prints its
// code's line once. The device remembers codes for the life of the process,
// so these cases are the only misuse this test binary commits.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "d3d9/d3d9_errors.h"
#include "d3d9_api.h"
#include "device_setup.h"
#include "shader_blob.h"
#include "stand_in_testing.h"
#include "win32_api.h"

namespace {

using stand_in::d3d9::Describe;
using stand_in::d3d9::Fault;
using stand_in::d3d9::Message;

// Each vertex is a position already in screen space with its rhw, followed by one set of texture
// coordinates. SetUp gives this format to both devices, and DrawInScene puts it back after trying
// another, so a draw meets a bad format only when a case asks for one.
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// The members follow the order kQuadFvf prescribes: four position floats, then two texture
// coordinates, 24 bytes in all. The default stride is taken from sizeof, so a member added or
// moved here must be matched in the format.
struct Vertex {
    float x, y, z, rhw, u, v;
};
// The corners of a 16x16 square in strip order: top left, top right, bottom left, bottom right.
// The strip's two triangles use vertices 0-1-2 and 1-2-3, so four vertices are enough for the
// primitive count of 2.
const Vertex kQuad[] = {
    {0, 0, 0, 1, 0, 0}, {16, 0, 0, 1, 1, 0}, {0, 16, 0, 1, 0, 1}, {16, 16, 0, 1, 1, 1}};

// It neither begins nor ends a scene. The kDrawOutsideScene case depends on that, while draws that
// must get past the scene check go through DrawInScene.
HRESULT DrawQuad(IDirect3DDevice9* device, UINT stride = sizeof(Vertex)) {
    return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, stride);
}

// A device and what the misuses need of it; `foreign` objects belong to the
// other side, so each misuse is committed once on each of two devices.
struct Side {
    HWND window = nullptr;
    // Owned by made_, not by the side, so TearDown's loop over the sides leaves it alone.
    IDirect3DDevice9* device = nullptr;
    // A 16x16 float texture. Its size and format both differ from system_memory, which is what
    // makes the kGetRenderTargetDataMismatch case a mismatch.
    IDirect3DTexture9* render_target = nullptr;
    IDirect3DTexture9* plain = nullptr;
    // Level 0 of `plain`, holding a reference of its own. It lacks render target usage and lies in
    // the default pool, so it serves both as a wrong render target and as a wrong read-back
    // destination.
    IDirect3DSurface9* plain_surface = nullptr;
    IDirect3DSurface9* back_buffer = nullptr;
    // The back buffer's size and format, read back into once.
    IDirect3DSurface9* system_memory = nullptr;
    IDirect3DPixelShader9* shader = nullptr;
    // Both sides point at the same device, so the depth clear case repeats its misuse on one
    // device instead of two.
    IDirect3DDevice9* without_depth = nullptr;
    // Borrowed from the other side without a reference of its own, so it must not be released
    // through this side.
    IDirect3DTexture9* foreign_texture = nullptr;
    // Unlike the other two foreign pointers, this one owns a reference, because GetSurfaceLevel
    // adds one. TearDown releases it.
    IDirect3DSurface9* foreign_surface = nullptr;
    // Borrowed like foreign_texture: the side that created the shader releases it.
    IDirect3DPixelShader9* foreign_shader = nullptr;
};

// Everything but the GLSL text keeps the ShaderBlob defaults, so the packed blob is well formed
// and only the GLSL decides whether the shader is accepted. CreatePixelShader is handed a pointer
// into the returned vector, which therefore has to stay alive during that call.
std::vector<uint32_t> BlobWithGlsl(const char* glsl) {
    stand_in::ShaderBlob blob;
    blob.shader.glsl = glsl;
    return stand_in::PackShaderBlob(blob);
}

// It sits at namespace scope because Capture is a plain function and has no object to store into.
// SetUp and each case clear it.
std::vector<std::string> lines;
// The text is copied into a string, so what is kept does not depend on the sink's argument
// outliving the call.
void Capture(const char* text) { lines.push_back(text); }

// SetUp builds two complete sides, exchanges objects between them, and only then starts capturing
// output. The helpers below either make a valid object for SetUp or attempt one call and return
// its result, cleaning up whatever an unexpected success creates. Helpers that change device state
// restore it, because one fixture serves the whole list of cases and a leftover lock or scene
// would change which message a later case prints.
class DeviceMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        // Made once, before the loop, and shared by both sides.
        IDirect3DDevice9* without_depth = MakeDevice(false);
        for (Side& side : sides_) {
            side.window =
                fixture::CreateDeviceWindow("device_messages_test", 0, WS_OVERLAPPEDWINDOW, 64, 64);
            // The side's own window is passed in so that CreateDevice can later reuse it for the
            // failing attempts.
            side.device = MakeDevice(true, side.window);
            ASSERT_NE(side.device, nullptr);
            side.without_depth = without_depth;
            side.render_target = MakeTexture(side.device, D3DUSAGE_RENDERTARGET);
            side.plain = MakeTexture(side.device, 0);
            ASSERT_EQ(side.plain->GetSurfaceLevel(0, &side.plain_surface), S_OK);
            ASSERT_EQ(side.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &side.back_buffer),
                      S_OK);
            // These numbers must equal the back buffer's size, since a read between surfaces of
            // different sizes is itself a misuse. The window's 64x64 is not the size used here.
            side.system_memory = MakeSystemMemory(side.device, 800, 600);
            // A system-memory surface cannot be locked until it has received pixels. Without this
            // read, WhileLocked and the lock cases would all stop at kLockRectNoPixels.
            ASSERT_EQ(side.device->GetRenderTargetData(side.back_buffer, side.system_memory), S_OK);
            // A valid shader, needed so that kSetPixelShaderForeign fails on which device owns it
            // and not on its contents.
            const std::vector<uint32_t> blob =
                BlobWithGlsl("#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1); }\n");
            ASSERT_EQ(side.device->CreatePixelShader(blob.data(), &side.shader), S_OK);
            ASSERT_EQ(side.device->SetFVF(kQuadFvf), S_OK);
        }
        // A second loop is needed because side 0 borrows from side 1, which does not exist until
        // the first loop ends. The index 1 - i maps 0 to 1 and 1 to 0.
        for (int i = 0; i < 2; ++i) {
            Side& other = sides_[1 - i];
            sides_[i].foreign_texture = other.render_target;
            sides_[i].foreign_shader = other.shader;
            ASSERT_EQ(other.render_target->GetSurfaceLevel(0, &sides_[i].foreign_surface), S_OK);
        }
        // Capturing starts last, with an empty list, so nothing printed during the setup is
        // counted against a case.
        lines.clear();
        stand_in::testing::SetDebugOutputSink(Capture);
    }

    void TearDown() override {
        // The sink is removed first, so output from the releases below no longer reaches Capture.
        stand_in::testing::SetDebugOutputSink(nullptr);
        for (Side& side : sides_) {
            // Only references the side owns are listed. Adding foreign_texture or foreign_shader
            // would release the other side's objects twice. The null check matters when an ASSERT
            // ended SetUp early and left some members unset.
            for (IUnknown* object : std::initializer_list<IUnknown*>{
                     side.system_memory, side.back_buffer, side.foreign_surface, side.plain_surface,
                     side.shader, side.plain, side.render_target})
                if (object) object->Release();
        }
        // The devices go after the objects they created, and the Direct3D object after the
        // devices.
        for (IUnknown* object : made_) object->Release();
        if (direct3d_) direct3d_->Release();
        stand_in::testing::ResetWindowManager();
    }

    // Returns a device that made_ owns, so callers must not release it. Failure is recorded with
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the result is then
    // null and the caller has to check it.
    IDirect3DDevice9* MakeDevice(bool depth, HWND window = nullptr) {
        if (!window)
            window =
                fixture::CreateDeviceWindow("device_messages_test", 0, WS_OVERLAPPEDWINDOW, 64, 64);
        D3DPRESENT_PARAMETERS params = Parameters(window);
        // Set after the fixture's parameters are filled in, so the argument overrides whatever
        // they held.
        params.EnableAutoDepthStencil = depth;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
                  S_OK);
        if (device) made_.push_back(device);
        return device;
    }

    // Starting point for valid and failing creations alike. Each call returns a fresh copy, so a
    // field spoiled by one case cannot leak into the next.
    static D3DPRESENT_PARAMETERS Parameters(HWND window) {
        return fixture::PresentParameters(window, D3DPRESENT_INTERVAL_IMMEDIATE);
    }

    // The caller owns the returned texture. It has a single level, which is why the
    // kGetSurfaceLevelLevel case can use level 1 as out of range.
    static IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, DWORD usage) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(16, 16, 1, usage, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                        &texture, nullptr),
                  S_OK);
        return texture;
    }

    // The caller owns the surface. It has no pixels until GetRenderTargetData fills it: SetUp does
    // so for the sides, while the kLockRectNoPixels case deliberately does not.
    static IDirect3DSurface9* MakeSystemMemory(IDirect3DDevice9* device, UINT width, UINT height) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8,
                                                      D3DPOOL_SYSTEMMEM, &surface, nullptr),
                  S_OK);
        return surface;
    }

    // A surface that is created against expectation is released at once, so the case fails on its
    // result without also leaking. `shared` is null except in the case that tests passing a
    // handle.
    static HRESULT CreatePlain(const Side& side, UINT size, D3DFORMAT format, D3DPOOL pool,
                               HANDLE* shared = nullptr) {
        IDirect3DSurface9* surface = nullptr;
        const HRESULT result =
            side.device->CreateOffscreenPlainSurface(size, size, format, pool, &surface, shared);
        if (surface) surface->Release();
        return result;
    }

    // The side's system-memory surface locked around `call`.
    static HRESULT WhileLocked(const Side& side, const std::function<HRESULT()>& call) {
        // The outer lock has to succeed, otherwise the call inside would not be the misuse under
        // test.
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(side.system_memory->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        const HRESULT result = call();
        // A successful unlock shows that the rejected call left the lock in place. It also leaves
        // the surface unlocked, as the kUnlockRectNotLocked case needs.
        EXPECT_EQ(side.system_memory->UnlockRect(), S_OK);
        return result;
    }

    using Change = void (*)(D3DPRESENT_PARAMETERS*);

    // Differs from MakeDevice in expecting nothing: the result goes back to the caller, which
    // compares it with the case's. A device created by mistake still goes to made_ and is released
    // in TearDown.
    HRESULT CreateDevice(const Side& side, UINT adapter, D3DDEVTYPE type, DWORD behaviour,
                         Change change = nullptr) {
        D3DPRESENT_PARAMETERS params = Parameters(side.window);
        // The change is applied to valid parameters, so the field it touches is the only thing
        // wrong with the call.
        if (change) change(&params);
        IDirect3DDevice9* device = nullptr;
        const HRESULT result =
            direct3d_->CreateDevice(adapter, type, side.window, behaviour, &params, &device);
        if (device) made_.push_back(device);
        return result;
    }
    // A misuse: CreateDevice with the parameters changed so.
    std::function<HRESULT(const Side&)> WithParameters(Change change) {
        // `change` is captured by value because the parameter is gone by the time the case runs.
        // `this` is captured too, so the function may only be used while the fixture lives. Change
        // is a plain function pointer, so the lambdas passed for it cannot capture anything.
        return [this, change](const Side& side) {
            return CreateDevice(side, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, change);
        };
    }

    // One size serves as both width and height. As in CreatePlain, a texture created unexpectedly
    // is released before returning.
    static HRESULT CreateTexture(const Side& side, UINT size, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool) {
        IDirect3DTexture9* texture = nullptr;
        const HRESULT result =
            side.device->CreateTexture(size, size, levels, usage, format, pool, &texture, nullptr);
        if (texture) texture->Release();
        return result;
    }

    // A draw inside a scene, with the vertex format the device takes restored after.
    static HRESULT DrawInScene(const Side& side, DWORD fvf, UINT stride, UINT count,
                               D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP) {
        // Without an open scene, each of these draws would be refused as kDrawOutsideScene before
        // its own mistake mattered.
        EXPECT_EQ(side.device->BeginScene(), S_OK);
        // Setting the format is expected to succeed even when it is one the draw refuses: the
        // mistake surfaces in DrawPrimitiveUP.
        EXPECT_EQ(side.device->SetFVF(fvf), S_OK);
        const HRESULT result = side.device->DrawPrimitiveUP(type, count, kQuad, stride);
        EXPECT_EQ(side.device->SetFVF(kQuadFvf), S_OK);
        // Closing the scene lets the next case's BeginScene succeed instead of counting as nested.
        EXPECT_EQ(side.device->EndScene(), S_OK);
        return result;
    }

    IDirect3D9* direct3d_ = nullptr;
    Side sides_[2];
    // Holds one reference to every device created through MakeDevice or CreateDevice.
    std::vector<IUnknown*> made_;
};

// Each case commits its misuse on both sides and then expects exactly one captured line, so a
// message printed once per device would fail. Adding a caller-fault code to Message without a case
// here fails the sweep at the end. A code must not be triggered anywhere earlier in the process,
// or its line will already have been used up.
TEST_F(DeviceMessagesTest, EachMisusePrintsItsLineOnceOverTwoDevices) {
    // The blob itself is well formed, but the GLSL assigns to an undeclared `x`. It therefore
    // passes the blob check and fails when the shader is compiled, giving
    // kCreatePixelShaderDriverRejected and not kCreatePixelShaderMalformed. The lambdas refer to
    // this vector, which outlives them.
    const std::vector<uint32_t> rejected = BlobWithGlsl("#version 330\nvoid main() { x = 1; }\n");
    struct Case {
        Message code;
        std::function<HRESULT(const Side&)> misuse;
        // A case that names no result expects this one; only kCreateDeviceType overrides it.
        HRESULT result = D3DERR_INVALIDCALL;
    };
    // Where a call has more than one thing wrong, the expected code also fixes which check comes
    // first. CreatePixelShader with both pointers null, for instance, must report the missing
    // output and not the missing code.
    const Case cases[] = {
        {Message::kCreateDeviceNullOutput,
         [&](const Side& s) {
             D3DPRESENT_PARAMETERS params = Parameters(s.window);
             return direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, s.window,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, nullptr);
         }},
        {Message::kCreateDeviceNullParameters,
         [&](const Side& s) {
             IDirect3DDevice9* device = nullptr;
             return direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, s.window,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr, &device);
         }},
        {Message::kCreateDeviceAdapter,
         [&](const Side& s) {
             return CreateDevice(s, 1, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING);
         }},
        {Message::kCreateDeviceVertexProcessing,
         [&](const Side& s) { return CreateDevice(s, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, 0); }},
        {Message::kCreateDeviceType,
         [&](const Side& s) {
             return CreateDevice(s, D3DADAPTER_DEFAULT, D3DDEVTYPE_REF,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING);
         },
         D3DERR_NOTAVAILABLE},
        {Message::kCreateDeviceWindow, WithParameters([](D3DPRESENT_PARAMETERS* p) {
             // Only the presentation parameters carry the bad handle; the focus window passed to
             // CreateDevice is still the side's real one.
             p->hDeviceWindow = reinterpret_cast<HWND>(0x1);
         })},
        {Message::kCreateDeviceBackBufferFormat, WithParameters([](D3DPRESENT_PARAMETERS* p) {
             p->BackBufferFormat = D3DFMT_A32B32G32R32F;
         })},
        {Message::kCreateDeviceBackBufferCount,
         WithParameters([](D3DPRESENT_PARAMETERS* p) { p->BackBufferCount = 2; })},
        {Message::kCreateDeviceMultisampling, WithParameters([](D3DPRESENT_PARAMETERS* p) {
             p->MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(4);
         })},
        {Message::kCreateDeviceDepthStencilFormat, WithParameters([](D3DPRESENT_PARAMETERS* p) {
             p->AutoDepthStencilFormat = D3DFMT_A8R8G8B8;
         })},
        {Message::kCreateDevicePresentationInterval,
         WithParameters([](D3DPRESENT_PARAMETERS* p) { p->PresentationInterval = 2; })},
        {Message::kCreatePixelShaderNullOutput,
         [](const Side& s) { return s.device->CreatePixelShader(nullptr, nullptr); }},
        {Message::kCreatePixelShaderNullCode,
         [](const Side& s) {
             IDirect3DPixelShader9* shader = nullptr;
             return s.device->CreatePixelShader(nullptr, &shader);
         }},
        {Message::kCreatePixelShaderMalformed,
         [](const Side& s) {
             const DWORD words[] = {0, 4, 0, 0};
             IDirect3DPixelShader9* shader = nullptr;
             return s.device->CreatePixelShader(words, &shader);
         }},
        {Message::kCreatePixelShaderDriverRejected,
         [&](const Side& s) {
             IDirect3DPixelShader9* shader = nullptr;
             return s.device->CreatePixelShader(reinterpret_cast<const DWORD*>(rejected.data()),
                                                &shader);
         }},
        {Message::kGetBackBufferNullOutput,
         [](const Side& s) {
             return s.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr);
         }},
        {Message::kGetBackBufferIndex,
         [](const Side& s) {
             IDirect3DSurface9* surface = nullptr;
             return s.device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface);
         }},
        {Message::kCreateTextureNullOutput,
         [](const Side& s) {
             return s.device->CreateTexture(16, 16, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                            nullptr, nullptr);
         }},
        {Message::kCreateTextureShared,
         [](const Side& s) {
             IDirect3DTexture9* texture = nullptr;
             // What counts is that the address of a handle is passed at all; the handle itself is
             // null.
             HANDLE shared = nullptr;
             return s.device->CreateTexture(16, 16, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                            &texture, &shared);
         }},
        {Message::kCreateTextureSize,
         [](const Side& s) {
             return CreateTexture(s, 0, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT);
         }},
        {Message::kCreateTextureLevels,
         [](const Side& s) {
             return CreateTexture(s, 16, 2, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT);
         }},
        {Message::kCreateTextureUsage,
         [](const Side& s) {
             const DWORD depth_stencil_usage = 0x2;
             return CreateTexture(s, 16, 1, depth_stencil_usage, D3DFMT_A32B32G32R32F,
                                  D3DPOOL_DEFAULT);
         }},
        {Message::kCreateTextureRenderTargetPool,
         [](const Side& s) {
             return CreateTexture(s, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                  D3DPOOL_MANAGED);
         }},
        {Message::kCreateTextureSystemMemory,
         [](const Side& s) {
             return CreateTexture(s, 16, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM);
         }},
        {Message::kCreateTextureFormat,
         [](const Side& s) { return CreateTexture(s, 16, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT); }},
        {Message::kGetSurfaceLevelNullOutput,
         [](const Side& s) { return s.plain->GetSurfaceLevel(0, nullptr); }},
        {Message::kGetSurfaceLevelLevel,
         [](const Side& s) {
             IDirect3DSurface9* surface = nullptr;
             return s.plain->GetSurfaceLevel(1, &surface);
         }},
        {Message::kCreateOffscreenPlainSurfaceNullOutput,
         [](const Side& s) {
             return s.device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, nullptr, nullptr);
         }},
        {Message::kCreateOffscreenPlainSurfaceShared,
         [](const Side& s) {
             HANDLE shared = nullptr;
             return CreatePlain(s, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &shared);
         }},
        {Message::kCreateOffscreenPlainSurfacePool,
         [](const Side& s) { return CreatePlain(s, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT); }},
        {Message::kCreateOffscreenPlainSurfaceSize,
         [](const Side& s) { return CreatePlain(s, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM); }},
        {Message::kCreateOffscreenPlainSurfaceFormat,
         [](const Side& s) { return CreatePlain(s, 16, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM); }},
        {Message::kGetRenderTargetDataNullSurface,
         [](const Side& s) { return s.device->GetRenderTargetData(s.back_buffer, nullptr); }},
        {Message::kGetRenderTargetDataSource,
         [](const Side& s) {
             // This source also differs from the destination in size and format, so its owner has
             // to be checked before the mismatch.
             return s.device->GetRenderTargetData(s.foreign_surface, s.system_memory);
         }},
        {Message::kGetRenderTargetDataDestination,
         [](const Side& s) {
             // The destination is in the wrong pool and is also 16x16 float. The pool has to be
             // checked before the comparison that reports kGetRenderTargetDataMismatch.
             return s.device->GetRenderTargetData(s.back_buffer, s.plain_surface);
         }},
        {Message::kGetRenderTargetDataMismatch,
         [](const Side& s) {
             IDirect3DSurface9* surface = nullptr;
             // The side's own render target is a legitimate source, 16x16 float, set against an
             // 800x600 A8R8G8B8 destination. The extra reference is released before returning.
             EXPECT_EQ(s.render_target->GetSurfaceLevel(0, &surface), S_OK);
             const HRESULT result = s.device->GetRenderTargetData(surface, s.system_memory);
             surface->Release();
             return result;
         }},
        {Message::kGetRenderTargetDataLocked,
         [](const Side& s) {
             return WhileLocked(
                 s, [&] { return s.device->GetRenderTargetData(s.back_buffer, s.system_memory); });
         }},
        {Message::kLockRectNullOutput,
         [](const Side& s) { return s.system_memory->LockRect(nullptr, nullptr, 0); }},
        {Message::kLockRectPool,
         [](const Side& s) {
             D3DLOCKED_RECT locked{};
             return s.back_buffer->LockRect(&locked, nullptr, 0);
         }},
        {Message::kLockRectNoPixels,
         [](const Side& s) {
             // A new surface is needed here, because the side's system_memory was filled in SetUp.
             IDirect3DSurface9* surface = MakeSystemMemory(s.device, 16, 16);
             D3DLOCKED_RECT locked{};
             const HRESULT result = surface->LockRect(&locked, nullptr, 0);
             surface->Release();
             return result;
         }},
        {Message::kLockRectLocked,
         [](const Side& s) {
             return WhileLocked(s, [&] {
                 D3DLOCKED_RECT again{};
                 return s.system_memory->LockRect(&again, nullptr, 0);
             });
         }},
        {Message::kLockRectFlags,
         [](const Side& s) {
             D3DLOCKED_RECT locked{};
             const DWORD discard = 0x2000;
             return s.system_memory->LockRect(&locked, nullptr, discard);
         }},
        {Message::kLockRectRectangle,
         [](const Side& s) {
             D3DLOCKED_RECT locked{};
             // The right edge is exclusive, so 800 would still fit and 801 is the smallest value
             // that goes too far.
             const RECT beyond = {0, 0, 801, 1};
             return s.system_memory->LockRect(&locked, &beyond, 0);
         }},
        {Message::kUnlockRectNotLocked,
         [](const Side& s) { return s.system_memory->UnlockRect(); }},
        {Message::kBeginSceneNested,
         [](const Side& s) {
             EXPECT_EQ(s.device->BeginScene(), S_OK);
             const HRESULT result = s.device->BeginScene();
             // One EndScene is enough, since the refused BeginScene opened nothing. The following
             // case relies on the device being outside a scene again.
             EXPECT_EQ(s.device->EndScene(), S_OK);
             return result;
         }},
        {Message::kEndSceneWithoutBegin, [](const Side& s) { return s.device->EndScene(); }},
        {Message::kSetPixelShaderConstantFNullData,
         [](const Side& s) { return s.device->SetPixelShaderConstantF(0, nullptr, 1); }},
        {Message::kSetPixelShaderConstantFRange,
         [](const Side& s) {
             // Two registers of four floats. Starting at 223 they would cover 223 and 224, and the
             // last valid register is 223, so the range overruns by one although its start is
             // valid.
             const float registers[8] = {};
             return s.device->SetPixelShaderConstantF(223, registers, 2);
         }},
        {Message::kSetPixelShaderForeign,
         [](const Side& s) { return s.device->SetPixelShader(s.foreign_shader); }},
        {Message::kSetRenderTargetIndex,
         [](const Side& s) { return s.device->SetRenderTarget(1, s.foreign_surface); }},
        {Message::kSetRenderTargetUnset,
         [](const Side& s) { return s.device->SetRenderTarget(0, nullptr); }},
        {Message::kSetRenderTargetForeign,
         [](const Side& s) { return s.device->SetRenderTarget(0, s.foreign_surface); }},
        {Message::kSetRenderTargetNotRenderTarget,
         [](const Side& s) { return s.device->SetRenderTarget(0, s.plain_surface); }},
        {Message::kSetTextureStage,
         [](const Side& s) { return s.device->SetTexture(16, s.plain); }},
        {Message::kSetTextureForeign,
         [](const Side& s) { return s.device->SetTexture(0, s.foreign_texture); }},
        {Message::kSetSamplerStateStage,
         [](const Side& s) {
             // Stages run from 0 to 15, so 16 is the first one out of range, here and in the
             // SetTexture case.
             return s.device->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
         }},
        {Message::kSetSamplerStateAddressMode,
         [](const Side& s) { return s.device->SetSamplerState(0, D3DSAMP_ADDRESSU, 0); }},
        {Message::kSetSamplerStateType,
         [](const Side& s) {
             return s.device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(1000), 0);
         }},
        {Message::kClearFlags,
         [](const Side& s) { return s.device->Clear(0, nullptr, 0x80, 0, 1.0f, 0); }},
        {Message::kClearNoDepthStencil,
         [](const Side& s) {
             return s.without_depth->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
         }},
        {Message::kClearRectanglesMissing,
         [](const Side& s) { return s.device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }},
        {Message::kDrawOutsideScene, [](const Side& s) { return DrawQuad(s.device); }},
        {Message::kDrawVertexFormat,
         [](const Side& s) { return DrawInScene(s, D3DFVF_XYZRHW, sizeof(Vertex), 2); }},
        {Message::kDrawStride,
         [](const Side& s) { return DrawInScene(s, kQuadFvf, sizeof(Vertex) - 4, 2); }},
        {Message::kDrawCount,
         [](const Side& s) { return DrawInScene(s, kQuadFvf, sizeof(Vertex), 0); }},
        {Message::kDrawPrimitiveType,
         [](const Side& s) {
             // The quad holds enough vertices for two points, so the primitive type is the only
             // thing wrong.
             const auto point_list = static_cast<D3DPRIMITIVETYPE>(1);
             return DrawInScene(s, kQuadFvf, sizeof(Vertex), 2, point_list);
         }},
    };

    std::set<Message> covered;
    for (const Case& c : cases) {
        const std::string expected = stand_in::d3d9::MessageLine(c.code);
        SCOPED_TRACE(expected);
        covered.insert(c.code);
        lines.clear();
        // The second side repeats the misuse and must return the same error, but it may not add a
        // line.
        for (const Side& side : sides_) EXPECT_EQ(c.misuse(side), c.result);
        // A detail the code carries follows its text: compare up to the newline.
        const std::string prefix = expected.substr(0, expected.size() - 1);
        // ASSERT and not EXPECT, because the checks below read lines[0], which does not exist when
        // nothing was printed.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].compare(0, prefix.size(), prefix), 0) << lines[0];
        EXPECT_EQ(lines[0].back(), '\n');
    }
    // Walks every code from 0 up to kCount, which marks the end and is no message itself. Codes
    // whose fault is not the caller's are left out, since misuse does not provoke them.
    for (int i = 0; i < static_cast<int>(Message::kCount); ++i) {
        const Message code = static_cast<Message>(i);
        if (Describe(code).fault == Fault::kCaller) {
            EXPECT_TRUE(covered.count(code)) << stand_in::d3d9::MessageLine(code);
        }
    }
}

// Needs no device: it checks the message table alone and prints nothing through the sink, so it
// cannot use up a code that the test above needs.
TEST(DeviceMessageTableTest, CodesShareTextButNotTheirLines) {
    std::set<std::string> seen;
    for (int i = 0; i < static_cast<int>(Message::kCount); ++i) {
        const Message code = static_cast<Message>(i);
        // Looking up a code must return the entry carrying that same code. An entry out of step
        // with the enum would pair a code with another one's text.
        EXPECT_EQ(Describe(code).code, code);
        // insert reports false in `second` when the line is already present, so two codes
        // producing identical lines fail here.
        EXPECT_TRUE(seen.insert(stand_in::d3d9::MessageLine(code)).second)
            << stand_in::d3d9::MessageLine(code);
    }
    // A detail goes after a colon and before the newline. This is why the test above drops the
    // newline from the expected line and compares only the beginning.
    EXPECT_EQ(stand_in::d3d9::MessageLine(Message::kCreatePixelShaderMalformed, "bad magic"),
              "Direct3D9: CreatePixelShader: malformed shader blob: bad magic\n");
}

}  // namespace
