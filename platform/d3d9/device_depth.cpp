// The device's deferred depth-stencil work (see OwedDepth in device.h): the
// host clears depth and stencil before each of its two full-screen passes and
// never reads what a pass leaves there.
#include <algorithm>
#include <cstring>

#include "d3d9/device.h"

namespace stand_in::d3d9 {

namespace {

constexpr DWORD kDepthStencil = D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
// x, y, z, rhw, u, v: z is the third float.
constexpr size_t kZOffset = 2 * sizeof(float);

float LargestDepth(const void* vertices, size_t vertex_count) {
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    float largest = 0.0f;
    for (size_t i = 0; i < vertex_count; ++i) {
        float z = 0.0f;
        std::memcpy(&z, bytes + i * kPretransformedVertexBytes + kZOffset, sizeof z);
        largest = std::max(largest, std::clamp(z, 0.0f, 1.0f));
    }
    return largest;
}

}  // namespace

bool Device::DefersDepthClear(DWORD count, DWORD flags) const {
    return depth_stencil_ && count == 0 && (flags & kDepthStencil) == kDepthStencil;
}

void Device::DeferDepthClear(float z, DWORD stencil) {
    const bool was_attached = !owed_depth_.clear && !depth_unused_;
    depth_unused_ = false;
    Hold(owed_depth_.target, render_target_);
    owed_depth_.clear = true;
    owed_depth_.z = std::clamp(z, 0.0f, 1.0f);
    owed_depth_.stencil = static_cast<GLint>(stencil & 0xFF);
    owed_depth_.draw = false;
    if (was_attached) BindRenderTarget();
}

// Depth test LESSEQUAL against a buffer that holds one cleared value passes
// for every vertex depth at or below it, and depth interpolates linearly
// between the vertices.
bool Device::CanDrawWithoutDepth(const void* vertices, size_t vertex_count) const {
    return owed_depth_.clear && !owed_depth_.draw && owed_depth_.target == render_target_ &&
           !(pixel_shader_ && pixel_shader_->shapes_depth()) &&
           LargestDepth(vertices, vertex_count) <= owed_depth_.z;
}

void Device::OweDraw(GLenum mode, GLint first, GLsizei vertex_count) {
    owed_depth_.draw = true;
    owed_depth_.mode = mode;
    owed_depth_.first = first;
    owed_depth_.vertex_count = vertex_count;
}

void Device::SettleDepth() {
    if (depth_unused_) {
        // The buffer as the driver made it, attached now that it is needed.
        depth_unused_ = false;
        BindRenderTarget();
        return;
    }
    if (!owed_depth_.clear) return;
    Surface* current = render_target_;
    // Where the owed work happened, with the depth buffer attached again.
    render_target_ = owed_depth_.target;
    owed_depth_.clear = false;
    BindRenderTarget();
    glClearDepth(owed_depth_.z);
    glClearStencil(owed_depth_.stencil);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (owed_depth_.draw) {
        const Texture& target = render_target_->texture();
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        fixed_function_.PrepareDraw(false, target.width(), target.height(), target_in_window_);
        vertices_->Bind();
        glDrawArrays(owed_depth_.mode, owed_depth_.first, owed_depth_.vertex_count);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    render_target_ = current;
    Hold<Surface>(owed_depth_.target, nullptr);
    owed_depth_.draw = false;
    BindRenderTarget();
}

}  // namespace stand_in::d3d9
