// The Direct3D stand-in on a headless (EGL) device, checked by reading back
// the pixels it draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "d3d9_api.h"
#include "d3dx9_api.h"
#include "device_setup.h"
#include "shader_blob.h"
#include "stand_in_testing.h"
#include "win32_api.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

using fixture::PresentParameters;

struct Vertex {
    float x, y, z, rhw, u, v;
};

// Direct3D 9's full-target quad: pixel centres sit on integer coordinates.
std::vector<Vertex> FullTargetQuad(int width, int height) {
    const float right = width - 0.5f;
    const float bottom = height - 0.5f;
    return {{-0.5f, -0.5f, 0, 1, 0, 0},
            {right, -0.5f, 0, 1, 1, 0},
            {-0.5f, bottom, 0, 1, 0, 1},
            {right, bottom, 0, 1, 1, 1}};
}

template <class T>
struct Released {
    void operator()(T* object) const {
        if (object) object->Release();
    }
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        window_ =
            fixture::CreateDeviceWindow("device_test", 0, WS_OVERLAPPEDWINDOW, kWidth, kHeight);
        ASSERT_NE(window_, nullptr);
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        params_ = DefaultParameters();
        ASSERT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &device_),
                  S_OK);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), S_OK);
    }

    void TearDown() override {
        for (IUnknown* object : held_) object->Release();
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (direct3d_) {
            EXPECT_EQ(direct3d_->Release(), 0u);
        }
        stand_in::testing::ResetWindowManager();
    }

    D3DPRESENT_PARAMETERS DefaultParameters() const {
        return PresentParameters(window_, D3DPRESENT_INTERVAL_IMMEDIATE);
    }

    // Released at tear-down.
    template <class T>
    T* Hold(T* object) {
        if (object) held_.push_back(object);
        return object;
    }

    std::vector<uint32_t> CompileBlob(const std::string& hlsl) {
        // One file per process: test runs of other checkouts share the temporary directory.
        const std::string path =
            ::testing::TempDir() + "device_test_shader_" + std::to_string(getpid()) + ".hlsl";
        std::ofstream(path) << hlsl;
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT result = D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "ps_main",
                                                          "ps_3_0", 0, &code, &errors, nullptr);
        std::remove(path.c_str());
        EXPECT_EQ(result, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer())
                                           : "no messages");
        std::vector<uint32_t> blob;
        if (code) {
            const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
            blob.assign(words, words + code->GetBufferSize() / 4);
            code->Release();
        }
        if (errors) errors->Release();
        return blob;
    }

    IDirect3DPixelShader9* Shader(const std::string& hlsl) {
        const std::vector<uint32_t> blob = CompileBlob(hlsl);
        if (blob.empty()) return nullptr;
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(device_->CreatePixelShader(blob.data(), &shader), S_OK);
        return Hold(shader);
    }

    IDirect3DTexture9* FloatTexture(DWORD usage, int width = kWidth, int height = kHeight) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(width, height, 1, usage, D3DFMT_A32B32G32R32F,
                                         D3DPOOL_DEFAULT, &texture, nullptr),
                  S_OK);
        return Hold(texture);
    }

    IDirect3DSurface9* Level0(IDirect3DTexture9* texture) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
        return Hold(surface);
    }

    // A texture whose texel (x, y) holds (x, y, x + y, 1).
    IDirect3DTexture9* IndexTexture() {
        IDirect3DTexture9* texture = FloatTexture(0);
        std::vector<float> texels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                texels.insert(texels.end(), {float(x), float(y), float(x + y), 1.0f});
        EXPECT_TRUE(stand_in::testing::UploadTexture(texture, texels.data(), kWidth, kHeight));
        return texture;
    }

    HRESULT DrawQuad(int width = kWidth, int height = kHeight) {
        const std::vector<Vertex> quad = FullTargetQuad(width, height);
        return device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex));
    }

    // One full-target pass into `target` with `shader`.
    void Pass(IDirect3DSurface9* target, IDirect3DPixelShader9* shader, int width = kWidth,
              int height = kHeight) {
        ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
        ASSERT_EQ(device_->SetPixelShader(shader), S_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
        ASSERT_EQ(device_->BeginScene(), S_OK);
        ASSERT_EQ(DrawQuad(width, height), S_OK);
        ASSERT_EQ(device_->EndScene(), S_OK);
    }

    std::vector<float> Read(IDirect3DSurface9* surface) {
        std::vector<float> rgba;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(stand_in::testing::ReadSurface(surface, &rgba, &width, &height));
        return rgba;
    }

    static const float* Texel(const std::vector<float>& rgba, int x, int y, int width = kWidth) {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }

    HWND window_ = nullptr;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    std::vector<IUnknown*> held_;
};

constexpr const char* kUvShader = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25, 1); }
)";

constexpr const char* kCopyShader = R"(
sampler2D s0 : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s0, uv); }
)";

TEST(Direct3DCreate9Test, OnlyTheSdkVersionMakesAnObject) {
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    EXPECT_EQ(direct3d->Release(), 0u);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION - 1), nullptr);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
}

IDirect3D9* const kFakeDirect3D = reinterpret_cast<IDirect3D9*>(0x1234);
UINT factory_version = 0;
IDirect3D9* FakeFactory(UINT sdk_version) {
    factory_version = sdk_version;
    return kFakeDirect3D;
}

TEST(Direct3DCreate9Test, FactoryHookReplacesAndRestores) {
    stand_in::testing::SetDirect3DFactory(FakeFactory);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), kFakeDirect3D);
    EXPECT_EQ(factory_version, UINT{D3D_SDK_VERSION});
    stand_in::testing::SetDirect3DFactory(nullptr);
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_NE(real, kFakeDirect3D);
    ASSERT_NE(real, nullptr);
    real->Release();
}

TEST_F(DeviceTest, CreateDeviceRejectsInvalidArguments) {
    IDirect3DDevice9* other = reinterpret_cast<IDirect3DDevice9*>(0x1);
    EXPECT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, nullptr, &other),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
    D3DPRESENT_PARAMETERS params = DefaultParameters();
    EXPECT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(direct3d_->CreateDevice(1, D3DDEVTYPE_HAL, window_,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &other),
              D3DERR_INVALIDCALL);
    params.hDeviceWindow = nullptr;
    EXPECT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &other),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(other, nullptr);
}

TEST_F(DeviceTest, UvSceneThroughFloatTargetReachesBackBuffer) {
    IDirect3DTexture9* scene = FloatTexture(D3DUSAGE_RENDERTARGET);
    IDirect3DSurface9* scene_surface = Level0(scene);
    IDirect3DSurface9* back_buffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), S_OK);
    Hold(back_buffer);

    Pass(scene_surface, Shader(kUvShader));
    ASSERT_EQ(device_->SetTexture(0, scene), S_OK);
    Pass(back_buffer, Shader(kCopyShader));
    ASSERT_EQ(device_->SetTexture(0, nullptr), S_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    std::vector<uint8_t> image;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(stand_in::testing::ReadBackBuffer(device_, &image, &width, &height));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    const int points[][2] = {{0, 0},     {799, 0},   {0, 599},  {799, 599},
                             {400, 300}, {123, 456}, {640, 17}, {1, 598}};
    for (const auto& point : points) {
        const int x = point[0];
        const int y = point[1];
        const uint8_t* pixel = &image[(static_cast<size_t>(y) * kWidth + x) * 4];
        SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_NEAR(pixel[0], std::lround(255.0 * (x + 0.5) / kWidth), 1);
        EXPECT_NEAR(pixel[1], std::lround(255.0 * (y + 0.5) / kHeight), 1);
        EXPECT_NEAR(pixel[2], 64, 1);
    }
}

TEST_F(DeviceTest, TexturesComeInTheFormatsTheHostUses) {
    struct Case {
        UINT levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
        HRESULT expected;
    };
    const Case cases[] = {
        {1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, S_OK},
        {1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, S_OK},
        {1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, S_OK},
        {1, D3DUSAGE_RENDERTARGET, D3DFMT_D24S8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
        {0, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
    };
    for (const Case& each : cases) {
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(0x1);
        EXPECT_EQ(device_->CreateTexture(32, 16, each.levels, each.usage, each.format, each.pool,
                                         &texture, nullptr),
                  each.expected)
            << "format " << each.format << " usage " << each.usage << " pool " << each.pool;
        if (each.expected == S_OK) {
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->Release(), 0u);
        } else {
            EXPECT_EQ(texture, nullptr);
        }
    }
}

TEST_F(DeviceTest, ColourTargetsClampWhatTheShaderWrites) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              S_OK);
    Hold(texture);
    IDirect3DSurface9* target = Level0(texture);
    Pass(target, Shader("float4 ps_main() : COLOR { return float4(3.5, -2.0, 0.5, 1); }"));
    const std::vector<float> pixels = Read(target);
    const float* texel = Texel(pixels, 100, 100);
    EXPECT_EQ(texel[0], 1.0f);
    EXPECT_EQ(texel[1], 0.0f);
    EXPECT_NEAR(texel[2], 0.5f, 1.0f / 255);
}

TEST_F(DeviceTest, FloatTargetKeepsValuesBeyondUnitRange) {
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    Pass(target, Shader("float4 ps_main() : COLOR { return float4(3.5, -2.0, 1e5, 0.125); }"));
    const std::vector<float> rgba = Read(target);
    for (const auto& point : {std::pair{0, 0}, std::pair{799, 599}, std::pair{321, 123}}) {
        const float* texel = Texel(rgba, point.first, point.second);
        EXPECT_EQ(texel[0], 3.5f);
        EXPECT_EQ(texel[1], -2.0f);
        EXPECT_EQ(texel[2], 1e5f);
        EXPECT_EQ(texel[3], 0.125f);
    }
}

TEST_F(DeviceTest, ClearConvertsArgbToFloats) {
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80FF4000, 1.0f, 0), S_OK);
    const std::vector<float> rgba = Read(target);
    const float* texel = Texel(rgba, 17, 590);
    EXPECT_FLOAT_EQ(texel[0], 1.0f);
    EXPECT_FLOAT_EQ(texel[1], 64 / 255.0f);
    EXPECT_FLOAT_EQ(texel[2], 0.0f);
    EXPECT_FLOAT_EQ(texel[3], 128 / 255.0f);
}

// A full clear followed by a draw: the clear colour stays wherever the
// draw leaves a pixel alone, and is gone wherever it writes one.
struct ClearThenDrawCase {
    const char* name;
    const char* shader;
    void (*change)(std::vector<Vertex>* quad);
    float red;  // at the probe pixel (600, 300): 1 is the draw, 0.25 the clear
};

void PrintTo(const ClearThenDrawCase& c, std::ostream* out) { *out << c.name; }

class ClearThenDrawTest : public DeviceTest,
                          public ::testing::WithParamInterface<ClearThenDrawCase> {};

TEST_P(ClearThenDrawTest, ClearShowsWhereTheDrawLeavesPixels) {
    const ClearThenDrawCase& c = GetParam();
    IDirect3DPixelShader9* shader = Shader(c.shader);
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
    std::vector<Vertex> quad = FullTargetQuad(kWidth, kHeight);
    c.change(&quad);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                 0xFF400000, 0.5f, 0),
                  S_OK);
        ASSERT_EQ(device_->SetPixelShader(shader), S_OK);
        ASSERT_EQ(device_->BeginScene(), S_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex)),
                  S_OK);
        ASSERT_EQ(device_->EndScene(), S_OK);
        EXPECT_FLOAT_EQ(Texel(Read(target), 600, 300)[0], c.red);
    }
}

constexpr const char* kWhite =
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(1, 1, 1, 1); }";
constexpr const char* kWhiteLeftHalf =
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { clip(0.5 - uv.x); return 1; }";
constexpr float kCleared = 64 / 255.0f;

INSTANTIATE_TEST_SUITE_P(
    Draws, ClearThenDrawTest,
    ::testing::Values(
        ClearThenDrawCase{"FullQuadOverwrites", kWhite, [](std::vector<Vertex>*) {}, 1.0f},
        ClearThenDrawCase{"ReorderedFullQuadOverwrites", kWhite,
                          [](std::vector<Vertex>* q) {
                              std::swap((*q)[0], (*q)[3]);
                              std::swap((*q)[1], (*q)[2]);
                          },
                          1.0f},
        ClearThenDrawCase{"LeftHalfQuad", kWhite,
                          [](std::vector<Vertex>* q) { (*q)[1].x = (*q)[3].x = 399.5f; }, kCleared},
        ClearThenDrawCase{"DiscardingShader", kWhiteLeftHalf, [](std::vector<Vertex>*) {},
                          kCleared},
        ClearThenDrawCase{"BackFacingQuadIsCulled", kWhite,
                          [](std::vector<Vertex>* q) { std::swap((*q)[1], (*q)[2]); }, kCleared},
        ClearThenDrawCase{"BehindTheClearedDepth", kWhite,
                          [](std::vector<Vertex>* q) {
                              for (Vertex& v : *q) v.z = 0.75f;
                          },
                          kCleared},
        ClearThenDrawCase{"BeyondTheFarPlane", kWhite,
                          [](std::vector<Vertex>* q) {
                              for (Vertex& v : *q) v.z = 1.5f;
                          },
                          kCleared}),
    [](const ::testing::TestParamInfo<ClearThenDrawCase>& info) {
        return std::string(info.param.name);
    });

struct AddressCase {
    const char* name;
    DWORD mode;
    // The texel column that u = (x + 400.5) / 800 lands on; -1 for the border.
    int (*column)(int x);
};

void PrintTo(const AddressCase& address_case, std::ostream* out) { *out << address_case.name; }

class AddressModeTest : public DeviceTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressModeTest, ShiftedCoordinatesFollowTheMode) {
    const AddressCase& mode = GetParam();
    IDirect3DTexture9* source = IndexTexture();
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetTexture(0, source), S_OK);
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_ADDRESSU, mode.mode), S_OK);
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF000000), S_OK);
    Pass(target, Shader(R"(
sampler2D s0 : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s0, float2(uv.x + 0.5, uv.y)); }
)"));
    const std::vector<float> rgba = Read(target);
    for (int x : {0, 1, 200, 399, 400, 401, 650, 799}) {
        SCOPED_TRACE("x " + std::to_string(x));
        const float* texel = Texel(rgba, x, 10);
        const int column = mode.column(x);
        EXPECT_EQ(texel[0], column < 0 ? 0.0f : float(column));
        EXPECT_EQ(texel[1], column < 0 ? 0.0f : 10.0f);
        EXPECT_EQ(texel[3], 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AddressModeTest,
    ::testing::Values(AddressCase{"Wrap", D3DTADDRESS_WRAP, [](int x) { return (x + 400) % 800; }},
                      AddressCase{"Mirror", D3DTADDRESS_MIRROR,
                                  [](int x) { return x + 400 < 800 ? x + 400 : 1599 - (x + 400); }},
                      AddressCase{"Clamp", D3DTADDRESS_CLAMP,
                                  [](int x) { return x + 400 < 800 ? x + 400 : 799; }},
                      AddressCase{"Border", D3DTADDRESS_BORDER,
                                  [](int x) { return x + 400 < 800 ? x + 400 : -1; }}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST_F(DeviceTest, LinearFilteringAveragesNeighbouringTexels) {
    IDirect3DTexture9* source = IndexTexture();
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetTexture(0, source), S_OK);
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), S_OK);
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), S_OK);
    // One level with a linear mip filter must still read level 0.
    ASSERT_EQ(device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR), S_OK);
    // Half a texel right: halfway between texel x and x + 1, on row centres.
    Pass(target, Shader(R"(
sampler2D s0 : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s0, uv + float2(0.5 / 800, 0)); }
)"));
    const std::vector<float> rgba = Read(target);
    for (int x : {0, 10, 398, 798}) {
        const float* texel = Texel(rgba, x, 300);
        EXPECT_NEAR(texel[0], x + 0.5f, 1e-3f) << "x " << x;
        EXPECT_NEAR(texel[1], 300.0f, 1e-3f) << "x " << x;
    }
    // The last column blends with the first, wrapping.
    EXPECT_NEAR(Texel(rgba, 799, 300)[0], 399.5f, 1e-3f);
}

TEST_F(DeviceTest, PointFilteringIsTheDefault) {
    IDirect3DTexture9* source = IndexTexture();
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetTexture(0, source), S_OK);
    Pass(target, Shader(R"(
sampler2D s0 : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s0, uv + float2(0.4 / 800, 0)); }
)"));
    EXPECT_EQ(Texel(Read(target), 10, 300)[0], 10.0f);
}

TEST_F(DeviceTest, SamplerRegistersPickTheirStages) {
    IDirect3DTexture9* source = IndexTexture();
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetTexture(2, source), S_OK);
    ASSERT_EQ(device_->SetTexture(4, source), S_OK);
    ASSERT_EQ(device_->SetSamplerState(4, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), S_OK);
    // s[1] is register s2; `clamped` at s4 has its own sampler state.
    Pass(target, Shader(R"(
sampler2D unused : register(s0);
sampler2D s[2] : register(s1);
sampler2D clamped : register(s4);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    return float4(tex2D(s[1], uv).x, tex2D(clamped, uv + float2(0.5, 0)).x, 0, 1);
}
)"));
    const std::vector<float> rgba = Read(target);
    EXPECT_EQ(Texel(rgba, 10, 20)[0], 10.0f);
    EXPECT_EQ(Texel(rgba, 10, 20)[1], 410.0f);
    EXPECT_EQ(Texel(rgba, 700, 20)[0], 700.0f);
    EXPECT_EQ(Texel(rgba, 700, 20)[1], 799.0f);
}

TEST_F(DeviceTest, FixedFunctionShowsTheStageZeroTexture) {
    IDirect3DTexture9* source = IndexTexture();
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetTexture(0, source), S_OK);
    Pass(target, nullptr);
    const std::vector<float> rgba = Read(target);
    for (const auto& point : {std::pair{0, 0}, std::pair{799, 599}, std::pair{250, 125}}) {
        const float* texel = Texel(rgba, point.first, point.second);
        EXPECT_EQ(texel[0], float(point.first));
        EXPECT_EQ(texel[1], float(point.second));
        EXPECT_EQ(texel[2], float(point.first + point.second));
        EXPECT_EQ(texel[3], 1.0f);
    }
}

TEST_F(DeviceTest, FixedFunctionWithoutTextureDrawsDiffuseWhite) {
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetTexture(0, nullptr), S_OK);
    Pass(target, nullptr);
    const std::vector<float> pixels = Read(target);
    const float* texel = Texel(pixels, 400, 300);
    for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(texel[channel], 1.0f);
}

// The host clears depth and stencil together before each pass; the device
// defers that work, so depth written by a draw must still hide what lies
// behind it, in the same target and in the next one.
class DepthTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        red_ = Shader(kRedShader);
        green_ = Shader(kGreenShader);
    }
    void ClearAll(float z) {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                 0, z, 0),
                  S_OK);
    }
    void DrawAt(IDirect3DPixelShader9* shader, float z) {
        std::vector<Vertex> quad = FullTargetQuad(kWidth, kHeight);
        for (Vertex& vertex : quad) vertex.z = z;
        ASSERT_EQ(device_->SetPixelShader(shader), S_OK);
        ASSERT_EQ(device_->BeginScene(), S_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(Vertex)),
                  S_OK);
        ASSERT_EQ(device_->EndScene(), S_OK);
    }
    // Red and green of one pixel; black is the clear colour.
    std::pair<float, float> RedGreen(IDirect3DSurface9* target, int x, int y) {
        const std::vector<float> pixels = Read(target);
        const float* texel = Texel(pixels, x, y);
        return {texel[0], texel[1]};
    }
    static constexpr const char* kRedShader =
        "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(1, 0, 0, 1); }";
    static constexpr const char* kGreenShader =
        "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(0, 1, 0, 1); }";
    IDirect3DPixelShader9* red_ = nullptr;
    IDirect3DPixelShader9* green_ = nullptr;
};

TEST_F(DepthTest, LaterDrawsAreTestedAgainstEarlierOnes) {
    struct Case {
        float clear_z, red_z, green_z;
        float red, green;  // expected
    };
    const Case cases[] = {
        {1.0f, 0.2f, 0.6f, 1, 0},  // green behind red
        {1.0f, 0.6f, 0.2f, 0, 1},  // green in front
        {1.0f, 0.4f, 0.4f, 0, 1},  // equal depth passes LESSEQUAL
        {0.5f, 0.8f, 0.9f, 0, 0},  // both behind the cleared depth
        {0.5f, 0.8f, 0.3f, 0, 1},  // red behind the cleared depth, green in front
    };
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE("clear " + std::to_string(c.clear_z) + ", red " + std::to_string(c.red_z) +
                     ", green " + std::to_string(c.green_z));
        ClearAll(c.clear_z);
        DrawAt(red_, c.red_z);
        DrawAt(green_, c.green_z);
        EXPECT_EQ(RedGreen(target, 400, 300), std::make_pair(c.red, c.green));
    }
}

TEST_F(DepthTest, RenderTargetsShareTheDepthBuffer) {
    IDirect3DSurface9* first = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    IDirect3DSurface9* second = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, first), S_OK);
    ClearAll(1.0f);
    DrawAt(red_, 0.2f);
    ASSERT_EQ(device_->SetRenderTarget(0, second), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), S_OK);
    DrawAt(green_, 0.6f);
    EXPECT_EQ(RedGreen(second, 400, 300), std::make_pair(0.0f, 0.0f));
    DrawAt(green_, 0.1f);
    EXPECT_EQ(RedGreen(second, 400, 300), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(RedGreen(first, 400, 300), std::make_pair(1.0f, 0.0f));
}

TEST_F(DepthTest, DiscardedPixelsLeaveTheDepthBufferAlone) {
    IDirect3DPixelShader9* red_right_half = Shader(
        "float4 ps_main(float2 uv : TEXCOORD0) : COLOR\n"
        "{ clip(uv.x - 0.5); return float4(1, 0, 0, 1); }");
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
    ClearAll(1.0f);
    DrawAt(red_right_half, 0.2f);
    DrawAt(green_, 0.6f);
    EXPECT_EQ(RedGreen(target, 200, 300), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(RedGreen(target, 600, 300), std::make_pair(1.0f, 0.0f));
}

TEST_F(DeviceTest, ConstantRegistersReachTheShaderThroughItsBindings) {
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    IDirect3DPixelShader9* shader = Shader(R"(
float4 offset : register(c1);
float4 tint : register(c3);
float4 ps_main() : COLOR { return tint + offset; }
)");
    const float offset[4] = {0.5f, 0.25f, 0.0f, 0.0f};
    const float tint[4] = {1.0f, 2.0f, -3.0f, 4.0f};
    ASSERT_EQ(device_->SetPixelShaderConstantF(1, offset, 1), S_OK);
    ASSERT_EQ(device_->SetPixelShaderConstantF(3, tint, 1), S_OK);
    Pass(target, shader);
    const std::vector<float> pixels = Read(target);
    const float* texel = Texel(pixels, 5, 5);
    EXPECT_EQ(texel[0], 1.5f);
    EXPECT_EQ(texel[1], 2.25f);
    EXPECT_EQ(texel[2], -3.0f);
    EXPECT_EQ(texel[3], 4.0f);

    // Registers persist across shader changes, and changes reach the next draw.
    Pass(target, Shader(kUvShader));
    const float new_tint[4] = {7.0f, 0.0f, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetPixelShaderConstantF(3, new_tint, 1), S_OK);
    Pass(target, shader);
    EXPECT_EQ(Texel(Read(target), 5, 5)[0], 7.5f);
    EXPECT_EQ(Texel(Read(target), 5, 5)[1], 0.25f);
}

TEST_F(DeviceTest, ConstantRegistersAreBoundsChecked) {
    const float values[8] = {};
    EXPECT_EQ(device_->SetPixelShaderConstantF(222, values, 2), S_OK);
    EXPECT_EQ(device_->SetPixelShaderConstantF(223, values, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShaderConstantF(224, values, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ReferenceCountsAndGlObjectsReturnToBaseline) {
    const int baseline = stand_in::testing::LiveGlObjectCount(device_);
    ASSERT_GT(baseline, 0);
    const std::vector<uint32_t> blob = CompileBlob(kCopyShader);
    ASSERT_FALSE(blob.empty());
    for (int round = 0; round < 100; ++round) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(64, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                         D3DPOOL_DEFAULT, &texture, nullptr),
                  S_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
        EXPECT_EQ(texture->AddRef(), 3u);
        EXPECT_EQ(texture->Release(), 2u);
        // Either order frees both once both are released.
        if (round % 2) {
            EXPECT_EQ(texture->Release(), 1u);
            EXPECT_EQ(surface->Release(), 0u);
        } else {
            EXPECT_EQ(surface->Release(), 1u);
            EXPECT_EQ(texture->Release(), 0u);
        }
        IDirect3DPixelShader9* shader = nullptr;
        ASSERT_EQ(device_->CreatePixelShader(blob.data(), &shader), S_OK);
        EXPECT_EQ(shader->Release(), 0u);
    }
    EXPECT_EQ(stand_in::testing::LiveGlObjectCount(device_), baseline);
}

TEST_F(DeviceTest, SetObjectsAreHeldUntilReplaced) {
    const int baseline = stand_in::testing::LiveGlObjectCount(device_);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              S_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), S_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, surface), S_OK);
    EXPECT_EQ(surface->Release(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    // Still drawable: the device holds it as texture and target (a feedback
    // loop, the host's mistake, but no crash).
    Pass(surface, nullptr, 16, 16);
    IDirect3DSurface9* back_buffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), S_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, back_buffer), S_OK);
    back_buffer->Release();
    ASSERT_EQ(device_->SetTexture(0, nullptr), S_OK);
    EXPECT_EQ(stand_in::testing::LiveGlObjectCount(device_), baseline);
}

TEST_F(DeviceTest, EmptyHandlesFailWhereDirect3DFailsAndNeverDraw) {
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), S_OK);

    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetRenderTarget(1, target), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTexture(0, nullptr), S_OK);
    EXPECT_EQ(device_->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetPixelShader(nullptr), S_OK);
    EXPECT_EQ(device_->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, nullptr,
                                     nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreatePixelShader(nullptr, nullptr), D3DERR_INVALIDCALL);

    IDirect3DTexture9* texture = FloatTexture(0, 4, 4);
    IDirect3DSurface9* level = reinterpret_cast<IDirect3DSurface9*>(0x1);
    EXPECT_EQ(texture->GetSurfaceLevel(1, &level), D3DERR_INVALIDCALL);
    EXPECT_EQ(level, nullptr);
    EXPECT_EQ(texture->GetSurfaceLevel(0, nullptr), D3DERR_INVALIDCALL);

    // The rejected SetRenderTarget kept the float target: the clear lands there.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), S_OK);
    const std::vector<float> pixels = Read(target);
    const float* texel = Texel(pixels, 3, 3);
    EXPECT_EQ(texel[0], 0.0f);
    EXPECT_EQ(texel[1], 1.0f);
    EXPECT_EQ(texel[2], 0.0f);
}

// Where a blob's GLSL section starts: right after the header.
constexpr size_t kGlslSectionAt = 4;

TEST_F(DeviceTest, MalformedShaderBlobsAreRejected) {
    std::vector<uint32_t> blob = CompileBlob(kUvShader);
    ASSERT_GT(blob.size(), kGlslSectionAt + 3);
    // The unspoilt blob, and the last register the device holds, are accepted.
    for (const uint32_t registers : {blob[3], stand_in::kConstantRegisterCount}) {
        std::vector<uint32_t> good = blob;
        good[3] = registers;
        IDirect3DPixelShader9* shader = nullptr;
        ASSERT_EQ(device_->CreatePixelShader(good.data(), &shader), S_OK) << registers;
        shader->Release();
    }
    // The shader reads one input, so the section's first input is at +3.
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint32_t>*);
    };
    constexpr size_t at = kGlslSectionAt;
    const Case cases[] = {
        {"magic", [](std::vector<uint32_t>* b) { (*b)[0] ^= 1; }},
        {"total words", [](std::vector<uint32_t>* b) { (*b)[1] += 1; }},
        {"total words below the fixed fields", [](std::vector<uint32_t>* b) { (*b)[1] = 5; }},
        {"unknown flag", [](std::vector<uint32_t>* b) { (*b)[2] |= 1u << 3; }},
        {"high flag", [](std::vector<uint32_t>* b) { (*b)[2] |= 1u << 31; }},
        {"register count",
         [](std::vector<uint32_t>* b) { (*b)[3] = stand_in::kConstantRegisterCount + 1; }},
        {"huge register count", [](std::vector<uint32_t>* b) { (*b)[3] = 0xFFFFFFFFu; }},
        {"input count", [](std::vector<uint32_t>* b) { (*b)[at + 0] = 1000; }},
        {"sampler count", [](std::vector<uint32_t>* b) { (*b)[at + 1] = 17; }},
        {"input location", [](std::vector<uint32_t>* b) { (*b)[at + 3] = 99; }},
        {"input size", [](std::vector<uint32_t>* b) { (*b)[at + 5] = 5; }},
        {"glsl length", [](std::vector<uint32_t>* b) { (*b)[at + 2] += 4; }},
        {"glsl with a NUL",
         [](std::vector<uint32_t>* b) {
             (*b)[at + 3 + 3 * (*b)[at + 0] + 2 * (*b)[at + 1]] &= ~0xFFu;
         }},
    };
    for (const Case& spoilt : cases) {
        std::vector<uint32_t> bad = blob;
        spoilt.spoil(&bad);
        IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(0x1);
        EXPECT_EQ(device_->CreatePixelShader(bad.data(), &shader), D3DERR_INVALIDCALL)
            << spoilt.name;
        EXPECT_EQ(shader, nullptr) << spoilt.name;
    }
}

TEST_F(DeviceTest, ShadersTheDriverRejectsFailCleanly) {
    // The compiler refuses what GLSL cannot express: the blob is made by hand.
    stand_in::ShaderBlob made;
    made.shader.glsl = "#version 330\nvoid main() { undeclared = 1.0; }\n";
    const std::vector<uint32_t> blob = stand_in::PackShaderBlob(made);
    ASSERT_FALSE(blob.empty());
    IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(0x1);
    ::testing::internal::CaptureStderr();
    const HRESULT result = device_->CreatePixelShader(blob.data(), &shader);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    EXPECT_NE(messages.find("   1  #version 330"), std::string::npos) << messages;
}

TEST_F(DeviceTest, ScenesNestOnceAndDrawsNeedOne) {
    IDirect3DSurface9* target = Level0(FloatTexture(D3DUSAGE_RENDERTARGET));
    ASSERT_EQ(device_->SetRenderTarget(0, target), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), S_OK);
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(DrawQuad(), D3DERR_INVALIDCALL);
    EXPECT_EQ(Texel(Read(target), 400, 300)[0], 0.0f) << "a rejected draw drew";
    ASSERT_EQ(device_->BeginScene(), S_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(DrawQuad(), S_OK);
    EXPECT_EQ(device_->EndScene(), S_OK);
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(Texel(Read(target), 400, 300)[0], 1.0f);
}

TEST_F(DeviceTest, DrawsWithUnsupportedVerticesAreRejected) {
    ASSERT_EQ(device_->BeginScene(), S_OK);
    const std::vector<Vertex> quad = FullTargetQuad(kWidth, kHeight);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), 20),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, quad.data(), sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZRHW), S_OK);
    EXPECT_EQ(DrawQuad(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->EndScene(), S_OK);
}

TEST_F(DeviceTest, TwoDevicesKeepTheirOwnObjects) {
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &second),
              S_OK);
    const int first_baseline = stand_in::testing::LiveGlObjectCount(device_);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                     D3DPOOL_DEFAULT, &texture, nullptr),
              S_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
    // Another device's objects are not this one's to use.
    EXPECT_EQ(second->SetRenderTarget(0, surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(second->SetTexture(0, texture), D3DERR_INVALIDCALL);
    ASSERT_EQ(second->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), S_OK);
    surface->Release();
    // Released while the second device's context is current.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(stand_in::testing::LiveGlObjectCount(device_), first_baseline);

    std::vector<uint8_t> image;
    ASSERT_TRUE(stand_in::testing::ReadBackBuffer(second, &image, nullptr, nullptr));
    EXPECT_EQ(image.at(0), 255);
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(DeviceTest, ObjectsOutliveTheirDevice) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &texture,
                                     nullptr),
              S_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), S_OK);
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
    const std::vector<float> texels(8 * 8 * 4, 0.75f);
    EXPECT_TRUE(stand_in::testing::UploadTexture(texture, texels.data(), 8, 8));
    std::vector<float> read;
    EXPECT_TRUE(stand_in::testing::ReadSurface(surface, &read, nullptr, nullptr));
    EXPECT_EQ(read.at(17), 0.75f);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(surface->Release(), 0u);
}

}  // namespace
