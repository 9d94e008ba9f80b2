// The small pieces of GLSL text: type names, literals that mean exactly the
// constant's bits, and names made safe.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ir/ir.h"

namespace hlsl::emit {

// "float", "vec3", "ivec2", "bvec4", ...
std::string_view TypeName(ir::Type type);
std::string_view TypeName(ir::Scalar scalar, int width);

// Zero as a literal of `scalar`: "0.0", "0", "0u", "false".
std::string_view ZeroLiteral(ir::Scalar scalar);

// `name` with only letters, digits and single underscores, at most 32 characters.
std::string SafeName(const std::string& name);

// ".x", ".zy", ...: components[0..width).
std::string SwizzleSuffix(const uint8_t* components, int width);

// Text written piece by piece into a buffer grown ahead, so that an
// expression needs no temporaries for its parts.
class Out {
public:
    explicit Out(size_t room) : buffer_(new char[room]), room_(room) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    Out& operator<<(std::string_view piece) {
        Append(piece.data(), piece.size());
        return *this;
    }
    Out& operator<<(char c) {
        if (used_ == room_) Grow(1);
        buffer_[used_++] = c;
        return *this;
    }
    Out& operator<<(uint32_t number);
    // ".x", ".zy", ...
    Out& Swizzle(const uint8_t* components, int width);
    Out& Spaces(size_t count);
    std::string_view Text() const { return std::string_view(buffer_.get(), used_); }
    size_t Size() const { return used_; }
    void Truncate(size_t size) { used_ = size < used_ ? size : used_; }

private:
    void Append(const char* data, size_t size) {
        if (used_ + size > room_) Grow(size);
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
    void Grow(size_t size);

    std::unique_ptr<char[]> buffer_;
    size_t room_;
    size_t used_ = 0;
};

// One component as a literal of `scalar`: floats print so they read back to
// the same bits; NaN and infinities as uintBitsToFloat(...).
void ScalarLiteral(ir::Scalar scalar, uint32_t bits, Out& o);

// The constant as a literal of its type ("vec2(0.5, 1.0)").
void ConstantLiteral(const ir::ConstantValue& constant, Out& o);

// The components `components[0..width)` of `constant` as one literal.
void ConstantLiteral(const ir::ConstantValue& constant, const uint8_t* components, int width,
                     Out& o);

}  // namespace hlsl::emit
