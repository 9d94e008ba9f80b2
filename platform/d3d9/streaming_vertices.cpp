/*
 * Streams pretransformed vertices into one GL buffer and returns the index a draw should start
 * from. The constructor records the vertex layout in the vertex array; Append then reuses the last
 * batch, writes after it, or starts again at index 0 in new storage. Capacity and position are
 * counted in vertices and turned into bytes just for the GL calls.
 */
#include "d3d9/streaming_vertices.h"

#include <cstring>

namespace stand_in::d3d9 {

namespace {

constexpr size_t kInitialVertexCapacity = 4096;

}  // namespace

StreamingVertices::StreamingVertices(const std::shared_ptr<GlOwner>& owner)
    : vertex_array_(owner, GlKind::kVertexArray), buffer_(owner, GlKind::kBuffer) {
    glBindVertexArray(vertex_array_.name());
    // glVertexAttribPointer records the buffer bound at the time of the call, so the buffer has to
    // be bound before the attributes below are set.
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    Allocate(kInitialVertexCapacity);
    const GLsizei stride = static_cast<GLsizei>(kPretransformedVertexBytes);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(4 * sizeof(float)));
}

// Needs the buffer bound. The buffer keeps its name, so the vertex array's attributes stay valid,
// and draws already issued keep the old storage. The remembered batch is cleared because its data
// is no longer in the buffer.
void StreamingVertices::Allocate(size_t vertex_capacity) {
    capacity_ = vertex_capacity;
    next_ = 0;
    last_.clear();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kPretransformedVertexBytes),
                 nullptr, GL_STREAM_DRAW);
}

void StreamingVertices::Bind() {
    glBindVertexArray(vertex_array_.name());
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
}

GLint StreamingVertices::Append(const void* vertices, size_t vertex_count) {
    // Comes before the early return, so a reused batch leaves the vertex array bound too. The
    // array buffer binding is not part of the vertex array and must be set again for the writes
    // below.
    Bind();
    const size_t bytes = vertex_count * kPretransformedVertexBytes;
    if (last_.size() == bytes && std::memcmp(last_.data(), vertices, bytes) == 0)
        return last_first_;
    if (vertex_count > capacity_) {
        // Doubling from 4096, a batch of 10000 vertices gives 8192, then 16384.
        size_t grown = capacity_;
        while (grown < vertex_count) grown *= 2;
        Allocate(grown);
    } else if (next_ + vertex_count > capacity_) {
        // With capacity 4096 and 4000 in use, 200 more would end at 4200, so the batch goes to
        // index 0 of new storage.
        Allocate(capacity_);
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(next_ * kPretransformedVertexBytes),
                    static_cast<GLsizeiptr>(bytes), vertices);
    const auto* bytes_in = static_cast<const uint8_t*>(vertices);
    last_.assign(bytes_in, bytes_in + bytes);
    last_first_ = static_cast<GLint>(next_);
    next_ += vertex_count;
    return last_first_;
}

}  // namespace stand_in::d3d9
