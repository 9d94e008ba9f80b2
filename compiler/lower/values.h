// Values and places as lowering handles them: an HLSL value is the list of ir
// values of its type's parts (see type_layout.h); a place is where an lvalue
// lives, reached through fields, elements and component selections.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ir/ir.h"
#include "semantic/types.h"

namespace hlsl::lower {

constexpr uint32_t kNoVariable = ~0u;

// A small list that keeps up to N elements inline: most values are one part
// and most places one slot, so they stay out of the heap. Values and places
// are copied on every expression, so a copy of a short list is a few moves.
template <typename T, size_t N>
class InlineVector {
public:
    InlineVector() = default;
    InlineVector(const InlineVector& other) { CopyFrom(other); }
    InlineVector(InlineVector&& other) noexcept { MoveFrom(&other); }
    InlineVector& operator=(const InlineVector& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    InlineVector& operator=(InlineVector&& other) noexcept {
        if (this != &other) MoveFrom(&other);
        return *this;
    }
    ~InlineVector() { delete[] heap_; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void push_back(const T& value) {
        if (size_ < N) {
            inline_[size_++] = value;
            return;
        }
        if (size_ >= capacity_) Grow(size_ == N ? 2 * N : 2 * size_);
        if (size_ == N) std::copy(inline_, inline_ + N, heap_);
        heap_[size_++] = value;
    }
    void assign(const T* first, const T* last) {
        size_ = 0;
        for (; first != last; ++first) push_back(*first);
    }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }
    T* begin() { return size_ <= N ? inline_ : heap_; }
    T* end() { return begin() + size_; }
    const T* begin() const { return size_ <= N ? inline_ : heap_; }
    const T* end() const { return begin() + size_; }
    void reserve(size_t n) {
        if (n > N && n > capacity_) Grow(n);
    }

private:
    // Room for `n` elements on the heap, keeping those already there.
    void Grow(size_t n) {
        T* grown = new T[n];
        if (size_ > N) std::copy(heap_, heap_ + size_, grown);
        delete[] heap_;
        heap_ = grown;
        capacity_ = static_cast<uint32_t>(n);
    }
    void CopyFrom(const InlineVector& other) {
        for (size_t i = 0; i < N; ++i) inline_[i] = other.inline_[i];  // fixed count: unrolled
        size_ = other.size_;
        if (size_ > N) {
            if (capacity_ < size_) {
                delete[] heap_;
                heap_ = new T[size_];
                capacity_ = size_;
            }
            std::copy(other.heap_, other.heap_ + size_, heap_);
        }
    }
    void MoveFrom(InlineVector* other) {
        for (size_t i = 0; i < N; ++i) inline_[i] = other->inline_[i];
        size_ = other->size_;
        std::swap(heap_, other->heap_);
        std::swap(capacity_, other->capacity_);
        other->size_ = 0;
    }

    uint32_t size_ = 0;
    uint32_t capacity_ = 0;  // of heap_
    T inline_[N] = {};
    T* heap_ = nullptr;  // all the elements once there are more than N
};

using PartList = InlineVector<ir::ValueId, 4>;

struct RValue {
    const Type* type = nullptr;
    PartList parts;
    // A matrix held as its columns (parts are columns of width rows): what
    // column_major registers and transpose give, kept so mul can use them.
    bool columns = false;
};

// One scalar component of some value.
struct ComponentRef {
    ir::ValueId value;
    uint8_t component;
};
using ComponentStream = InlineVector<ComponentRef, 16>;

// An element of one slot variable: `offset` plus the dynamic index value (an
// int, already scaled), when there is one.
struct SlotRef {
    uint32_t variable = 0;
    uint32_t offset = 0;
    ir::ValueId dynamic = ir::kNoValue;
};

struct Place {
    enum class Kind : uint8_t {
        kVariables,  // slots: one per slot of `type`
        kUniform,    // registers from `register_offset` (+ dynamic * stride)
        kValue,      // an immutable value: reads only
    } kind = Kind::kValue;
    const Type* type = nullptr;  // the object before `selection`

    InlineVector<SlotRef, 2> slots;

    uint32_t uniform = 0;
    uint32_t register_offset = 0;
    ir::ValueId dynamic = ir::kNoValue;  // an int index, in `stride` registers
    uint32_t stride = 1;
    uint32_t limit = 0;

    RValue value;

    // Which components of a vector or matrix `type` the place is.
    enum class Selection : uint8_t {
        kWhole,
        kComponents,        // components[0..count) of a vector
        kDynamicComponent,  // component `selector` of a vector
        kMatrixComponents,  // components[i] = row * 4 + column of a matrix
        kMatrixRow,         // row `selector` of a column_major uniform matrix
    } selection = Selection::kWhole;
    uint8_t count = 0;
    uint8_t components[4] = {0, 1, 2, 3};
    ir::ValueId selector = ir::kNoValue;
    const Type* selected_type = nullptr;  // the type after selection
};

}  // namespace hlsl::lower
