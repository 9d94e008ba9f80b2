// D3DCOLOR (0xAARRGGBB) as the RGBA floats GL takes.
#pragma once

#include <array>

#include "d3d9_api.h"

namespace stand_in::d3d9 {

inline std::array<float, 4> ColourToRgba(D3DCOLOR colour) {
    return {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
            (colour & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f};
}

}  // namespace stand_in::d3d9
