// The real Direct3D stand-in on a headless window (EGL, no X server),
// installed as the host's device for the lifetime of the object.
#pragma once

#include <cstdint>
#include <vector>

#include "shell.h"

namespace fixture {

class HeadlessDevice {
public:
    HeadlessDevice();
    ~HeadlessDevice();
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;

    bool ok() const { return Shell.device != nullptr; }
    // The back buffer as 8-bit RGBA, top row first.
    std::vector<uint8_t> BackBuffer() const;
    // One pixel of the back buffer.
    struct Rgba8 {
        int r, g, b, a;
    };
    Rgba8 Pixel(const std::vector<uint8_t>& image, int x, int y) const;
};

}  // namespace fixture
