// The host's device without a window: a headless window of the host's class
// and the real Direct3D stand-in on EGL's surfaceless platform, installed as
// Shell's device for the object's lifetime.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "d3d9_api.h"
#include "picture.h"

namespace fxrender {

class OfflineDevice : private Picture::Lender {
public:
    // Check ok() (and problem()) before use.
    OfflineDevice(int width, int height);
    ~OfflineDevice();
    OfflineDevice(const OfflineDevice&) = delete;
    OfflineDevice& operator=(const OfflineDevice&) = delete;

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // The picture of the frame just rendered; the alpha bytes are as the
    // device left them, as X8R8G8B8 has no alpha. Every picture must be
    // dropped before the device. False when it cannot be read.
    bool ReadPicture(Picture* picture);

private:
    void TakeBack(int slot) override;
    // A surface no picture holds, made when every one is still being written.
    int FreeSurface();

    std::string problem_;
    int width_;
    int height_;
    // System-memory surfaces frames are read back into; as many as there are
    // frames on their way out at once.
    std::vector<IDirect3DSurface9*> surfaces_;
    // Which surfaces are still locked from the picture they last held; only
    // the drawing thread calls the device.
    std::vector<bool> locked_;
    std::mutex free_mutex_;
    std::vector<int> free_;
};

}  // namespace fxrender
