#include "d3d9/streaming_vertices.h"

namespace stand_in::d3d9 {

namespace {

constexpr size_t kInitialVertexCapacity = 4096;

}  // namespace

StreamingVertices::StreamingVertices(const std::shared_ptr<GlOwner>& owner)
    : vertex_array_(owner, GlKind::kVertexArray), buffer_(owner, GlKind::kBuffer) {
    glBindVertexArray(vertex_array_.name());
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    Allocate(kInitialVertexCapacity);
    const GLsizei stride = static_cast<GLsizei>(kPretransformedVertexBytes);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(4 * sizeof(float)));
}

void StreamingVertices::Allocate(size_t vertex_capacity) {
    capacity_ = vertex_capacity;
    next_ = 0;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kPretransformedVertexBytes),
                 nullptr, GL_STREAM_DRAW);
}

GLint StreamingVertices::Append(const void* vertices, size_t vertex_count) {
    glBindVertexArray(vertex_array_.name());
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.name());
    if (vertex_count > capacity_) {
        size_t grown = capacity_;
        while (grown < vertex_count) grown *= 2;
        Allocate(grown);
    } else if (next_ + vertex_count > capacity_) {
        Allocate(capacity_);
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(next_ * kPretransformedVertexBytes),
                    static_cast<GLsizeiptr>(vertex_count * kPretransformedVertexBytes), vertices);
    const GLint first = static_cast<GLint>(next_);
    next_ += vertex_count;
    return first;
}

}  // namespace stand_in::d3d9
