#include "lower/type_layout.h"

namespace hlsl::lower {

ir::Scalar IrScalar(ScalarKind kind) {
    switch (kind) {
        case ScalarKind::kBool: return ir::Scalar::kBool;
        case ScalarKind::kInt: return ir::Scalar::kInt;
        case ScalarKind::kUint: return ir::Scalar::kUint;
        case ScalarKind::kHalf:
        case ScalarKind::kFloat:
        case ScalarKind::kDouble: return ir::Scalar::kFloat;
    }
    return ir::Scalar::kFloat;
}

ScalarKind HlslScalar(ir::Scalar scalar) {
    switch (scalar) {
        case ir::Scalar::kBool: return ScalarKind::kBool;
        case ir::Scalar::kInt: return ScalarKind::kInt;
        case ir::Scalar::kUint: return ScalarKind::kUint;
        case ir::Scalar::kFloat: return ScalarKind::kFloat;
    }
    return ScalarKind::kFloat;
}

ir::Type IrType(const Type* type) {
    const uint32_t width = type->cls == TypeClass::kScalar ? 1 : type->cols;
    return {IrScalar(type->scalar), static_cast<uint8_t>(width < 1 ? 1 : width > 4 ? 4 : width)};
}

ir::SamplerDim IrSamplerDim(SamplerDim dim) {
    switch (dim) {
        case SamplerDim::k3D: return ir::SamplerDim::k3D;
        case SamplerDim::kCube: return ir::SamplerDim::kCube;
        default: return ir::SamplerDim::k2D;
    }
}

const Layout& LayoutCache::Lookup(const Type* type) {
    Recent& recent = recent_[RecentSlot(type)];
    auto found = layouts_.find(type);
    if (found == layouts_.end()) {
        Layout layout;
        Build(type, &layout);  // may look up (and cache) the types inside
        found = layouts_.emplace(type, std::move(layout)).first;
    }
    recent = {type, &found->second};  // map nodes never move
    return found->second;
}

void LayoutCache::Build(const Type* type, Layout* layout) {
    switch (type->cls) {
        case TypeClass::kScalar:
        case TypeClass::kVector: {
            const ir::Type part = IrType(type);
            layout->parts.push_back(part);
            layout->locations.push_back({0, 0});
            layout->registers.push_back({});
            layout->slots.push_back({part, 1});
            layout->register_count = 1;
            return;
        }
        case TypeClass::kMatrix: {
            const ir::Type row = IrType(type);
            for (uint8_t r = 0; r < type->rows; ++r) {
                layout->parts.push_back(row);
                layout->locations.push_back({0, r});
                PartRegister where;
                if (type->row_major) {
                    where.first = r;
                } else {
                    where.column_major_row = true;
                    where.row = r;
                    where.columns = type->cols;
                }
                layout->registers.push_back(where);
            }
            layout->slots.push_back({row, type->rows});
            layout->register_count = type->row_major ? type->rows : type->cols;
            return;
        }
        case TypeClass::kArray: {
            const Layout& element = Of(type->element);
            const uint32_t count = type->array_length;
            layout->has_arrays = true;
            layout->slots = element.slots;
            for (Slot& slot : layout->slots) slot.length *= count;
            layout->register_count = element.register_count * count;
            layout->objects = element.objects * count;
            const uint64_t total = static_cast<uint64_t>(element.parts.size()) * count;
            if (element.too_large || total > kMaxParts) {
                layout->too_large = true;
                return;
            }
            layout->parts.reserve(total);
            for (uint32_t i = 0; i < count; ++i) {
                for (size_t p = 0; p < element.parts.size(); ++p) {
                    layout->parts.push_back(element.parts[p]);
                    const PartLocation at = element.locations[p];
                    const uint32_t per_instance = element.slots[at.slot].length;
                    layout->locations.push_back({at.slot, i * per_instance + at.element});
                    PartRegister where = element.registers[p];
                    where.first += i * element.register_count;
                    layout->registers.push_back(where);
                }
            }
            return;
        }
        case TypeClass::kStruct: {
            if (!type->structure) return;
            for (const StructField& field : type->structure->fields) {
                const Layout& inner = Of(field.type);
                if (inner.too_large || layout->parts.size() + inner.parts.size() > kMaxParts)
                    layout->too_large = true;
                const uint32_t slot_base = static_cast<uint32_t>(layout->slots.size());
                for (size_t p = 0; p < inner.parts.size() && !layout->too_large; ++p) {
                    layout->parts.push_back(inner.parts[p]);
                    layout->locations.push_back(
                        {inner.locations[p].slot + slot_base, inner.locations[p].element});
                    PartRegister where = inner.registers[p];
                    where.first += layout->register_count;
                    layout->registers.push_back(where);
                }
                layout->slots.insert(layout->slots.end(), inner.slots.begin(), inner.slots.end());
                layout->register_count += inner.register_count;
                layout->objects += inner.objects;
                layout->has_arrays = layout->has_arrays || inner.has_arrays;
            }
            if (layout->too_large) {
                layout->parts.clear();
                layout->locations.clear();
                layout->registers.clear();
            }
            return;
        }
        case TypeClass::kSampler:
        case TypeClass::kTexture: layout->objects = 1; return;
        default: return;  // strings hold nothing
    }
}

FieldOffsets FieldStart(LayoutCache* cache, const Type* structure, uint32_t field) {
    FieldOffsets offsets;
    if (!structure->structure) return offsets;
    const auto& fields = structure->structure->fields;
    for (uint32_t f = 0; f < field && f < fields.size(); ++f) {
        const Layout& inner = cache->Of(fields[f].type);
        offsets.part += static_cast<uint32_t>(inner.parts.size());
        offsets.slot += static_cast<uint32_t>(inner.slots.size());
        offsets.register_offset += inner.register_count;
        offsets.object += inner.objects;
    }
    return offsets;
}

}  // namespace hlsl::lower
