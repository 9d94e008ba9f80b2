// Pictures written as PNG files through libpng, for D3DXSaveSurfaceToFileA
// and the offline renderer.
#pragma once

#include <cstdint>
#include <string>

namespace stand_in::d3dx9 {

// Writes `rgba` (rows top first, 8 bits a channel) as an 8-bit RGB PNG: the
// back buffer's format has no alpha. The file appears whole or not at all:
// it is written under a temporary name beside `path` and renamed. An empty
// string, or what failed.
std::string WritePngFile(const std::string& path, const uint8_t* rgba, int width, int height);

}  // namespace stand_in::d3dx9
