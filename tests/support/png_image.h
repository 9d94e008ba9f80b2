// A PNG file read back as RGBA8, for tests of what the tools write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top first; empty when unreadable
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

PngImage ReadPng(const std::string& path);

}  // namespace fixture
