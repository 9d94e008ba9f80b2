// The device calls that touch pixels: Clear, DrawPrimitiveUP and Present.
#include <algorithm>

#include "d3d9/d3d9_errors.h"
#include "d3d9/colour_to_rgba.h"
#include "d3d9/device.h"

namespace stand_in::d3d9 {

namespace {

constexpr DWORD kPretransformedTexturedFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr DWORD kClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
constexpr UINT kMaxPrimitives = 1u << 20;

bool VertexCount(D3DPRIMITIVETYPE type, UINT primitives, size_t* vertices, GLenum* mode) {
    switch (type) {
        case D3DPT_TRIANGLESTRIP:
            *vertices = primitives + 2;
            *mode = GL_TRIANGLE_STRIP;
            return true;
        case D3DPT_TRIANGLELIST:
            *vertices = size_t{primitives} * 3;
            *mode = GL_TRIANGLES;
            return true;
        default: return false;
    }
}

}  // namespace

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                      DWORD stencil) {
    if (flags == 0 || (flags & ~kClearFlags)) return InvalidCall(Message::kClearFlags);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_stencil_)
        return InvalidCall(Message::kClearNoDepthStencil);
    if (count != 0 && !rects) return InvalidCall(Message::kClearRectanglesMissing);
    if (!owner_->MakeCurrent()) return kDeviceLost;

    if (count == 0 && (flags & D3DCLEAR_TARGET)) {
        DeferColourClear(colour);
        flags &= ~static_cast<DWORD>(D3DCLEAR_TARGET);
        if (flags == 0) return S_OK;
    } else if (flags & D3DCLEAR_TARGET) {
        Settle();
    }

    if (DefersDepthClear(count, flags)) {
        DeferDepthClear(z, stencil);
        flags &= ~static_cast<DWORD>(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
        if (flags == 0) return S_OK;
    } else if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
        SettleDepth();
    }

    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        const auto rgba = ColourToRgba(colour);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (count == 0) {
        glClear(mask);
        return S_OK;
    }
    // In textures rows are not flipped, so D3D rectangles are GL scissor
    // boxes as they are; the window counts rows from the bottom.
    const int target_height = render_target_->texture().height();
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < count; ++i) {
        const D3DRECT& rect = rects[i];
        if (rect.x2 <= rect.x1 || rect.y2 <= rect.y1) continue;
        const LONG bottom = target_in_window_ ? target_height - rect.y2 : rect.y1;
        glScissor(rect.x1, bottom, rect.x2 - rect.x1, rect.y2 - rect.y1);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                UINT stride) {
    if (!in_scene_) return InvalidCall(Message::kDrawOutsideScene);
    if (fvf_ != kPretransformedTexturedFvf) return InvalidCall(Message::kDrawVertexFormat);
    if (stride != kPretransformedVertexBytes) return InvalidCall(Message::kDrawStride);
    if (!vertices || primitive_count == 0 || primitive_count > kMaxPrimitives)
        return InvalidCall(Message::kDrawCount);
    size_t vertex_count = 0;
    GLenum mode = 0;
    if (!VertexCount(type, primitive_count, &vertex_count, &mode))
        return InvalidCall(Message::kDrawPrimitiveType);
    if (!owner_->MakeCurrent()) return kDeviceLost;

    const bool without_depth = CanDrawWithoutDepth(vertices, vertex_count);
    if (owed_colour_.target) {
        if (OverwritesEveryPixel(mode, vertices, vertex_count, without_depth))
            DropOwedColour();
        else
            Settle();
    }
    if (!without_depth) SettleDepth();
    const GLint first = vertices_->Append(vertices, vertex_count);
    const Texture& target = render_target_->texture();
    if (pixel_shader_) {
        pixel_shader_->PrepareDraw(registers_.data(), registers_version_, target.width(),
                                   target.height(), target_in_window_);
        if (pixel_shader_->drawn_into() != target.format()) {
            pixel_shader_->set_drawn_into(target.format());
            if (program_cache_) program_cache_->NoteDrawn(pixel_shader_->digest(), target.format());
        }
    } else
        fixed_function_.PrepareDraw(textures_[0] != nullptr, target.width(), target.height(),
                                    target_in_window_);
    glDrawArrays(mode, first, static_cast<GLsizei>(vertex_count));
    drawn_since_switch_ = true;
    if (without_depth) OweDraw(mode, first, static_cast<GLsizei>(vertex_count));
    return S_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND override_window,
                        const RGNDATA* dirty) {
    GlContext& context = owner_->context();
    // A lost display ends the run with a failure code (the process entry).
    if (!context.Alive()) return kDeviceLost;
    if (!owner_->MakeCurrent()) return kDeviceLost;
    Settle();
    drawn_since_switch_ = false;
    if (owner_->headless()) {
        glFlush();
        DrawNewlyWarmedPrograms(false);
        if (!program_cache_begun_) BeginProgramCache();
        return S_OK;
    }
    int width = 0;
    int height = 0;
    context.DrawableSize(&width, &height);
    if (!frame_in_window_) {
        // The back buffer keeps its size; the window shows it stretched, top row up.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, back_buffer_->framebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, back_buffer_->width(), back_buffer_->height(), 0, height, width, 0,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    const bool next_in_window = width == back_buffer_->width() && height == back_buffer_->height();
    DrawNewlyWarmedPrograms(next_in_window);
    context.SwapBuffers();
    frame_in_window_ = next_in_window;
    BindRenderTarget();
    if (!program_cache_begun_) BeginProgramCache();
    return S_OK;
}

}  // namespace stand_in::d3d9
