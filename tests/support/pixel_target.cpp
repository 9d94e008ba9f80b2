#include "pixel_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "device_setup.h"
#include "stand_in_testing.h"

namespace fixture {

PixelTarget::~PixelTarget() {
    if (surface_) surface_->Release();
    if (texture_) texture_->Release();
}

void PixelTarget::Bind(IDirect3DDevice9* device, int width, int height) {
    device_ = device;
    width_ = width;
    height_ = height;
    ASSERT_EQ(device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F,
                                     D3DPOOL_DEFAULT, &texture_, nullptr),
              S_OK);
    ASSERT_EQ(texture_->GetSurfaceLevel(0, &surface_), S_OK);
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), S_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, surface_), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
}

void PixelTarget::DrawQuad(IDirect3DPixelShader9* shader) {
    DrawPixelQuad(device_, shader, width_, height_, 0.5f);
}

Rgba PixelTarget::PixelAt(int x, int y) const {
    std::vector<float> rgba;
    int width = 0;
    int height = 0;
    EXPECT_TRUE(stand_in::testing::ReadSurface(surface_, &rgba, &width, &height));
    if (width != width_ || height != height_) return {-99, -99, -99, -99};
    const float* texel = &rgba[(static_cast<size_t>(y) * width_ + x) * 4];
    return {texel[0], texel[1], texel[2], texel[3]};
}

}  // namespace fixture
