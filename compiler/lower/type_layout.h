// How lowering takes an HLSL type apart. Objects (samplers, textures,
// strings) hold nothing: no parts, slots or registers; samplers and textures
// are counted as `objects`, which lowering resolves (see ObjectRef). A value of a type is a list of
// "parts", ir vectors in the order initializers count components: a scalar or
// vector is one part, a matrix one part per row, an array its elements one after
// the other, a struct its fields in order. Storage groups the parts into
// "slots", one ir Variable each: a slot holds one leaf (a vector, or a matrix's
// rows) for every element of the arrays around it, so that dynamic indexing
// stays an array index. Registers follow Windows' constant table: each vector
// or matrix column (row for row_major) takes one register, arrays and struct
// fields start at a new register.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ir/ir.h"
#include "semantic/types.h"

namespace hlsl::lower {

ir::Scalar IrScalar(ScalarKind kind);
ScalarKind HlslScalar(ir::Scalar scalar);
ir::Type IrType(const Type* type);  // scalar or vector; a matrix gives its row
// D3D9 keeps a 1D texture as a 2D one; kAny (a sampler no lookup used) is 2D.
ir::SamplerDim IrSamplerDim(SamplerDim dim);

struct Slot {
    ir::Type type;        // the leaf's vector (a matrix's row)
    uint32_t length = 1;  // elements per instance of the laid-out type
};

struct PartLocation {
    uint32_t slot = 0;     // which slot holds the part
    uint32_t element = 0;  // element within the slot
};

// Where a part lives in registers, relative to the start of the laid-out type.
struct PartRegister {
    uint32_t first = 0;  // the register of a vector, the first column (row) of a matrix
    // A matrix row: `row` of a column_major matrix whose `columns` registers
    // hold one component each; row_major rows are plain vectors.
    bool column_major_row = false;
    uint8_t row = 0;
    uint8_t columns = 0;
};

struct Layout {
    std::vector<ir::Type> parts;
    std::vector<PartLocation> locations;  // per part
    std::vector<PartRegister> registers;  // per part
    std::vector<Slot> slots;
    uint32_t register_count = 0;
    uint32_t objects = 0;  // samplers and textures: array elements in turn, fields in order
    bool has_arrays = false;
    // More parts than any ps_3_0 shader can hold: slots and registers are laid
    // out (elements stay reachable), the parts are not (no whole copies).
    bool too_large = false;
};

// Far beyond ps_3_0's 224 constant and 32 temporary registers.
constexpr uint32_t kMaxParts = 4096;

// Layouts are computed once per type and kept for the lowering's lifetime.
class LayoutCache {
public:
    const Layout& Of(const Type* type) {
        const Recent& recent = recent_[RecentSlot(type)];
        return recent.type == type ? *recent.layout : Lookup(type);
    }

private:
    static size_t RecentSlot(const Type* type) {
        return (reinterpret_cast<uintptr_t>(type) >> 4) % kRecent;
    }
    const Layout& Lookup(const Type* type);
    void Build(const Type* type, Layout* layout);
    std::unordered_map<const Type*, Layout> layouts_;
    // Recent lookups by address, ahead of the map: a shader uses a handful of types.
    struct Recent {
        const Type* type = nullptr;
        const Layout* layout = nullptr;
    };
    static constexpr size_t kRecent = 32;
    Recent recent_[kRecent];
};

// The index of the first part, slot and register of struct field `field`.
struct FieldOffsets {
    uint32_t part = 0;
    uint32_t slot = 0;
    uint32_t register_offset = 0;
    uint32_t object = 0;
};
FieldOffsets FieldStart(LayoutCache* cache, const Type* structure, uint32_t field);

}  // namespace hlsl::lower
