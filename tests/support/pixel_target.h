// A float render target on the headless device for tests that draw a pixel
// shader over it and read back what each pixel holds.
#pragma once

#include <array>

#include "d3d9_api.h"

namespace fixture {

using Rgba = std::array<float, 4>;

class PixelTarget {
public:
    PixelTarget() = default;
    ~PixelTarget();
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;

    // Makes a `width` x `height` A32B32G32R32F target render target 0 of
    // `device`, with the quad's vertex format, colour cleared to 0 and depth to
    // 1 so that the quad passes the depth test. Fails the test on any error.
    void Bind(IDirect3DDevice9* device, int width, int height);

    // Draws `shader` on a quad over the whole target at depth 0.5, at Direct3D
    // 9's pixel centres, TEXCOORD0 from (0, 0) at the top left to (1, 1) at the
    // bottom right; without clearing, so that earlier draws stay.
    void DrawQuad(IDirect3DPixelShader9* shader);

    // The pixel at (x, y); -99 in each channel when the target cannot be read.
    Rgba PixelAt(int x, int y) const;

private:
    IDirect3DDevice9* device_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9* surface_ = nullptr;
};

}  // namespace fixture
