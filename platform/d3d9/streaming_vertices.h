// The vertex buffer DrawPrimitiveUP streams into: allocated once, written at
// a moving offset so a draw never waits for the previous one, and orphaned
// when it wraps. Vertices equal to the last ones written are drawn from where
// they already are: every buffer write costs the driver a heap allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/gl_object.h"

namespace stand_in::d3d9 {

// D3DFVF_XYZRHW | D3DFVF_TEX1: x, y, z, rhw, u, v.
constexpr size_t kPretransformedVertexBytes = 24;

class StreamingVertices {
public:
    // The owner's context must be current.
    explicit StreamingVertices(const std::shared_ptr<GlOwner>& owner);
    // Copies the vertices in (unless they are the last ones copied) and
    // leaves the vertex array bound; returns the index of the first vertex.
    GLint Append(const void* vertices, size_t vertex_count);
    // Binds the vertex array, to draw again from what was appended.
    void Bind();

private:
    void Allocate(size_t vertex_capacity);

    GlObject vertex_array_;
    GlObject buffer_;
    size_t capacity_ = 0;
    size_t next_ = 0;
    // The last vertices written, at last_first_; empty after orphaning.
    std::vector<uint8_t> last_;
    GLint last_first_ = 0;
};

}  // namespace stand_in::d3d9
