// The host's device without a window: a headless window of the host's class
// and the real Direct3D stand-in on EGL's surfaceless platform, installed as
// Shell's device for the object's lifetime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9_api.h"

namespace fxrender {

class OfflineDevice {
public:
    // Check ok() (and problem()) before use.
    OfflineDevice(int width, int height);
    ~OfflineDevice();
    OfflineDevice(const OfflineDevice&) = delete;
    OfflineDevice& operator=(const OfflineDevice&) = delete;

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // The picture of the frame just rendered, RGBA8 rows top first; the
    // alpha bytes are as the device left them, as X8R8G8B8 has no alpha.
    // False when it cannot be read.
    bool ReadPicture(std::vector<uint8_t>* rgba);

private:
    std::string problem_;
    int width_;
    int height_;
    // The back buffer is read into this each frame.
    IDirect3DSurface9* read_back_ = nullptr;
};

}  // namespace fxrender
