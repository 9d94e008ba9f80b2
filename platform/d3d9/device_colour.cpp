// The device's deferred colour clear (see OwedColour in device.h).
#include <cstring>

#include "d3d9/colour_to_rgba.h"
#include "d3d9/device.h"

namespace stand_in::d3d9 {

namespace {

struct Corner {
    float x, y, z;
};

Corner CornerOf(const void* vertices, size_t index) {
    Corner corner{};
    std::memcpy(&corner, static_cast<const uint8_t*>(vertices) + index * kPretransformedVertexBytes,
                sizeof corner);
    return corner;
}

bool Opposite(const Corner& a, const Corner& b) { return a.x != b.x && a.y != b.y; }

}  // namespace

void Device::DeferColourClear(D3DCOLOR colour) {
    Hold(owed_colour_.target, render_target_);
    owed_colour_.colour = colour;
}

void Device::DropOwedColour() { Hold<Surface>(owed_colour_.target, nullptr); }

void Device::Settle() {
    if (!owed_colour_.target || !owner_->MakeCurrent()) return;
    const auto rgba = ColourToRgba(owed_colour_.colour);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    DropOwedColour();
}

// A strip of two triangles over exactly the target's pixel edges, facing
// front, depth inside the clip range, that no depth test can reject and no
// discard can thin out, and that does not sample the target it draws into
// (bound to a stage the shader never reads, the target is left alone).
bool Device::OverwritesEveryPixel(GLenum mode, const void* vertices, size_t vertex_count,
                                  bool without_depth) const {
    if (mode != GL_TRIANGLE_STRIP || vertex_count != 4) return false;
    if (depth_stencil_ && !without_depth) return false;
    if (pixel_shader_ && pixel_shader_->shapes_depth()) return false;
    Texture& target = render_target_->texture();
    // Without a pixel shader, any stage bound to the target counts.
    for (size_t stage = 0; stage < textures_.size(); ++stage)
        if (textures_[stage] == &target && (!pixel_shader_ || pixel_shader_->Samples(stage)))
            return false;
    const float left = -0.5f;
    const float top = -0.5f;
    const float right = static_cast<float>(target.width()) - 0.5f;
    const float bottom = static_cast<float>(target.height()) - 0.5f;
    Corner corners[4];
    for (size_t i = 0; i < 4; ++i) {
        corners[i] = CornerOf(vertices, i);
        const Corner& c = corners[i];
        if ((c.x != left && c.x != right) || (c.y != top && c.y != bottom) || !(c.z >= 0.0f) ||
            !(c.z <= 1.0f))
            return false;
    }
    // Triangles (0, 1, 2) and (2, 1, 3) share the diagonal 1-2; 0 and 3 lie
    // on either side of it.
    if (!Opposite(corners[1], corners[2]) || !Opposite(corners[0], corners[3]) ||
        (corners[0].x == corners[1].x && corners[0].y == corners[1].y) ||
        (corners[0].x == corners[2].x && corners[0].y == corners[2].y))
        return false;
    // Clockwise on screen (rows down) is front-facing under CULLMODE CCW.
    const float cross = (corners[1].x - corners[0].x) * (corners[2].y - corners[0].y) -
                        (corners[1].y - corners[0].y) * (corners[2].x - corners[0].x);
    return cross > 0.0f;
}

}  // namespace stand_in::d3d9
