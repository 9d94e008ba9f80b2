// Values and places as lowering handles them: an HLSL value is the list of ir
// values of its type's parts (see type_layout.h); a place is where an lvalue
// lives, reached through fields, elements and component selections.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <vector>

#include "ir/ir.h"
#include "semantic/types.h"

namespace hlsl::lower {

constexpr uint32_t kNoVariable = ~0u;

// Where the lists below keep elements that outgrow their inline room: runs of
// storage kept as long as the store (the Lowerer owns one for its lowering), so
// lists never free anything and copy as plain bytes.
class SpillStore {
public:
    struct Run {
        uint32_t used = 0;  // elements some list has written, from the start
        uint32_t capacity = 0;
        std::unique_ptr<std::max_align_t[]> storage;
    };
    Run* NewRun(uint32_t capacity, size_t element_size) {
        Run& run = runs_.emplace_back();
        run.capacity = capacity;
        const size_t bytes = capacity * element_size;
        run.storage.reset(new std::max_align_t[(bytes + sizeof(std::max_align_t) - 1) /
                                               sizeof(std::max_align_t)]);
        return &run;
    }

private:
    std::deque<Run> runs_;  // a deque: runs stay where they are as it grows
};

// A small list that keeps up to N elements inline: most values are one part
// and most places one slot. Values and places are copied on every expression,
// so a list is trivially copyable: a longer list is a view of a spill run that
// its copies share. A list appends in place only while no copy has appended
// past its end; otherwise it moves to a fresh run first. Elements are never
// changed in place, which keeps shared runs safe. A list does not hold its
// store: each append names it, so the list stays the size of its elements and
// copies carry no pointer that only the rare append past N would use.
template <typename T, size_t N>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void push_back(const T& value, SpillStore* spill) {
        if (size_ < N)
            inline_[size_++] = value;
        else
            PushSpilled(value, spill);
    }
    void assign(const T* first, const T* last, SpillStore* spill) {
        size_ = 0;
        for (; first != last; ++first) push_back(*first, spill);
    }
    const T& operator[](size_t i) const { return begin()[i]; }
    const T* begin() const { return size_ <= N ? inline_ : Items(); }
    const T* end() const { return begin() + size_; }

private:
    T* Items() const { return reinterpret_cast<T*>(run_->storage.get()); }
    // Out of line: the inline case stays small enough to inline everywhere.
    [[gnu::noinline]] void PushSpilled(const T& value, SpillStore* spill) {
        if (size_ == N || run_->used != size_ || size_ == run_->capacity) {
            SpillStore::Run* run = spill->NewRun(2 * size_, sizeof(T));
            std::copy(begin(), end(), reinterpret_cast<T*>(run->storage.get()));
            run_ = run;
        }
        Items()[size_++] = value;
        run_->used = size_;
    }

    // Elements past size_ are never read: the union starts uninitialised, and a
    // copy takes its bytes as they are.
    uint32_t size_ = 0;
    union {
        T inline_[N];           // the elements while there are at most N
        SpillStore::Run* run_;  // all of them once there are more
    };
};

using PartList = InlineVector<ir::ValueId, 4>;
// The ir variables of storage, one per slot of its type.
using VariableList = InlineVector<uint32_t, 2>;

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
    uint32_t variable;
    uint32_t offset;
    ir::ValueId dynamic;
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
