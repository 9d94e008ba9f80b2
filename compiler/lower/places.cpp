// Lvalues: where a name, field, element or swizzle lives, and loads and
// stores through it. Reads of fields and elements go through places too, so
// that only the registers and components used are loaded.
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

// Scalars are grouped with vectors, so Element indexes both through one path and reports an error
// only for types that are neither.
bool IsVectorLike(const Type* type) {
    return type->cls == TypeClass::kScalar || type->cls == TypeClass::kVector;
}

uint8_t WidthOf(const Type* type) { return IrType(type).width; }

// Computes the index into a slot's variable for one element of a part. With offset 6, element 1
// and a dynamic part d the result is d + 7; with no dynamic part it is the constant 7.
ir::ValueId SlotIndex(IrBuilder* b, const SlotRef& ref, uint32_t element) {
    // A variable with array length zero is not an array, so it is addressed with no index at all
    // and the offsets play no part.
    if (b->program()->variables[ref.variable].array_length == 0) return ir::kNoValue;
    const uint32_t constant = ref.offset + element;
    if (ref.dynamic == ir::kNoValue) return b->Int(static_cast<int32_t>(constant));
    // A zero constant returns the dynamic value as it is, so no addition of zero is emitted.
    if (constant == 0) return ref.dynamic;
    return b->Binary(ir::Op::kAdd, ref.dynamic, b->Int(static_cast<int32_t>(constant)));
}

// dynamic + index * scale, where `dynamic` may be absent.
ir::ValueId AddScaled(IrBuilder* b, ir::ValueId dynamic, ir::ValueId index, uint32_t scale) {
    ir::ValueId scaled = index;
    // A scale of one emits no multiplication, which is the case for matrix rows held in variables.
    if (scale != 1) scaled = b->Binary(ir::Op::kMul, index, b->Int(static_cast<int32_t>(scale)));
    if (dynamic == ir::kNoValue) return scaled;
    return b->Binary(ir::Op::kAdd, dynamic, scaled);
}

}  // namespace

// Wraps a finished value so that Field, Element and Swizzled can narrow it like any other place.
// Store refuses this kind, so a place built here can be read but not assigned to.
Place Lowerer::PlaceOfValue(RValue value) {
    Place place;
    place.kind = Place::Kind::kValue;
    place.type = value.type;
    place.selected_type = value.type;
    place.value = value;
    return place;
}

// Turns what a name is bound to into the starting place for a chain of fields, indices and
// swizzles. The binding's own type wins over the expression's type, which serves only when the
// binding has none.
Place Lowerer::PlaceOfBinding(const Binding& binding, const Type* type) {
    Place place;
    place.type = binding.type ? binding.type : type;
    place.selected_type = place.type;
    switch (binding.kind) {
        case Binding::Kind::kVariables:
            place.kind = Place::Kind::kVariables;
            for (uint32_t variable : binding.variables)
                place.slots.push_back({variable, 0, ir::kNoValue}, &spill_);
            // Field, Load and Store index the slots by the positions in the type's layout. A
            // binding whose variable count differs from that layout becomes a zero value, so those
            // lookups never see a list of the wrong length.
            if (place.slots.size() != LayoutOf(place.type).slots.size())
                return PlaceOfValue(ZeroValue(place.type));
            return place;
        case Binding::Kind::kUniform:
            // Only the uniform's identity is set here. Register offset, dynamic index, stride and
            // limit are filled in as Field and Element narrow the place.
            place.kind = Place::Kind::kUniform;
            place.uniform = binding.uniform;
            return place;
        case Binding::Kind::kValue: return PlaceOfValue(binding.value);
        default: return PlaceOfValue(ZeroValue(place.type));
    }
}

// Recurses to the innermost object, then narrows its place one step at a time on the way out. For
// s.rows[2].xy the name gives the place, and the field, the element and the swizzle each refine
// it, so the load or store at the end touches just what was selected.
Place Lowerer::LowerPlace(const Expr* expr) {
    b_.SetWhere(expr->where);
    switch (expr->kind) {
        case ExprKind::kName: {
            const auto* name = static_cast<const NameExpr*>(expr);
            const VarDecl* decl = name->decl;
            if (expr->type && expr->type->IsObject()) {
                // Textures and strings hold nothing lowering reads; samplers are arguments.
                return PlaceOfValue(RValue{expr->type, {}, false});
            }
            Binding* binding = decl ? FindBinding(decl) : nullptr;
            // A global without a binding is declared at its first use; any other name without one
            // falls through to the error below.
            if (!binding && decl && decl->is_global) binding = &DeclareStatic(decl);
            if (!binding) {
                Error(expr->where, "'" + name->name + "' : unknown variable");
                // A zero value of the expected type stands in after the error, so lowering
                // continues and can report further errors.
                return PlaceOfValue(ZeroValue(expr->type));
            }
            // Such a binding may be read only by the name expressions recorded in loop_counts_.
            // The key is the expression, not the declaration, so one use of a variable can be
            // accepted and another reported. The place is still returned after the error.
            if (binding->loop_count_only && loop_counts_.count(name) == 0) {
                Error(expr->where, "'" + name->name +
                                       "' has an integer register only; read as a number it "
                                       "needs a float register too: add register(cN)");
            }
            return PlaceOfBinding(*binding, expr->type);
        }
        case ExprKind::kMember: {
            const auto* member = static_cast<const MemberExpr*>(expr);
            Place object = LowerPlace(member->object.get());
            // Lowering the object moved the builder's location to the inner expression, so it is
            // set back before code for this member is emitted.
            b_.SetWhere(expr->where);
            // A field index of zero or more selects a struct field; a negative one means the
            // member is a swizzle.
            if (member->field_index >= 0)
                return Field(object, static_cast<uint32_t>(member->field_index), expr->type);
            return Swizzled(object, member->swizzle.data(), member->swizzle.size(), expr->type,
                            expr->where);
        }
        case ExprKind::kIndex: {
            const auto* index = static_cast<const IndexExpr*>(expr);
            // Windows evaluates the index before the object.
            const ir::ValueId position = Single(LowerExpr(index->index.get()));
            Place object = LowerPlace(index->object.get());
            // Both the index and the object have moved the location by now. Element also takes its
            // error location from the builder, so it must be restored first.
            b_.SetWhere(expr->where);
            return Element(object, position, expr->type);
        }
        // Calls, operators and other expressions have no storage of their own. They become value
        // places, which Store rejects.
        default: return PlaceOfValue(LowerExpr(expr));
    }
}

// Narrows a struct place to one field without emitting a load. FieldStart gives the field's start
// in slots, registers and parts, and each kind of place uses the one that matches how it holds its
// data.
Place Lowerer::Field(Place place, uint32_t field, const Type* field_type) {
    const Type* object = place.type;
    // A partly selected place, a type that is not a struct or a field number past the end yields
    // zero of the caller's type.
    if (place.selection != Place::Selection::kWhole || object->cls != TypeClass::kStruct ||
        !object->structure || field >= object->structure->fields.size())
        return PlaceOfValue(ZeroValue(field_type));
    // From here on the type declared in the structure replaces the one passed in, because the
    // offsets and the inner layout must agree with the declaration.
    field_type = object->structure->fields[field].type;
    const FieldOffsets offsets = FieldStart(&layouts_, object, field);
    const Layout& inner = LayoutOf(field_type);
    switch (place.kind) {
        case Place::Kind::kVariables: {
            // Keeps only the field's run of slots: with a start of 2 and three inner slots, slots
            // 2 to 4 remain. The run is copied to a separate list first, because it is read from
            // the very list it then replaces.
            InlineVector<SlotRef, 2> slots;
            slots.assign(place.slots.begin() + offsets.slot,
                         place.slots.begin() + offsets.slot + inner.slots.size(), &spill_);
            place.slots = slots;
            break;
        }
        // Offsets add up over nested fields and constant indices, so the sum is relative to the
        // start of the uniform.
        case Place::Kind::kUniform: place.register_offset += offsets.register_offset; break;
        case Place::Kind::kValue: {
            RValue value;
            value.type = field_type;
            for (size_t p = 0; p < inner.parts.size(); ++p)
                value.parts.push_back(place.value.parts[offsets.part + p], &spill_);
            place.value = value;
            break;
        }
    }
    place.type = field_type;
    place.selected_type = field_type;
    return place;
}

// Narrows a place by one index: an array gives an element, a matrix a row, a vector a component.
// ClampIndex runs before the index is used on a whole object, so the constant tests that follow
// look at its result. Constant indices fold into offsets or component lists, while others stay as
// values in the place.
Place Lowerer::Element(Place place, ir::ValueId index, const Type* element_type) {
    if (place.selection != Place::Selection::kWhole) {
        int64_t constant = 0;
        const bool composable = place.selection == Place::Selection::kComponents ||
                                place.selection == Place::Selection::kMatrixComponents;
        // A constant index into a component list just picks one entry. For v.zyx[0] the list 2, 1,
        // 0 shrinks to 2. For a uniform matrix whose row 2 was selected as 8, 9, 10, 11, the index
        // 1 leaves 9, which is row 2, column 1. The clamp keeps the lookup inside the list.
        if (composable && b_.IsConstantScalarInt(index, &constant)) {
            place.components[0] =
                place.components[std::clamp<int64_t>(constant, 0, place.count - 1)];
            place.count = 1;
            place.selected_type = element_type;
            return place;
        }
        // Other partial selections cannot be narrowed further as places, so they are loaded and
        // the resulting value is indexed. The second call sees a whole place and does not come
        // back here.
        return Element(PlaceOfValue(Load(place)), index, element_type);
    }
    const Type* object = place.type;
    if (object->cls == TypeClass::kArray) {
        const uint32_t count = object->array_length;
        index = ClampIndex(index, count);
        int64_t constant = 0;
        const bool is_constant = b_.IsConstantScalarInt(index, &constant);
        const Layout& element = LayoutOf(object->element);
        switch (place.kind) {
            case Place::Kind::kVariables: {
                InlineVector<SlotRef, 2> slots;
                for (size_t s = 0; s < place.slots.size(); ++s) {
                    SlotRef slot = place.slots[s];
                    // An element can cover several entries of a slot. With a length of 3, constant
                    // index 2 adds 6 to the offset, while a dynamic index i adds i * 3 to the
                    // dynamic part. Nested arrays accumulate both.
                    const uint32_t length = element.slots[s].length;
                    if (is_constant)
                        slot.offset += static_cast<uint32_t>(constant) * length;
                    else
                        slot.dynamic = AddScaled(&b_, slot.dynamic, index, length);
                    slots.push_back(slot, &spill_);
                }
                place.slots = slots;
                break;
            }
            case Place::Kind::kUniform:
                if (is_constant) {
                    place.register_offset +=
                        static_cast<uint32_t>(constant) * element.register_count;
                } else if (place.dynamic == ir::kNoValue) {
                    // The first dynamic index is kept unscaled, with its stride in registers and
                    // its element count as the limit. Load hands all three to LoadUniform.
                    place.dynamic = index;
                    place.stride = element.register_count;
                    place.limit = count;
                } else {
                    // A second dynamic index merges both into one that counts registers, so the
                    // stride becomes 1. The new limit is the largest combined offset plus one:
                    // with limit 4, stride 6, count 3 and 2 registers per element it is 3 * 6 + 2
                    // * 2 + 1 = 23, for offsets 0 to 22.
                    const uint32_t reach =
                        (place.limit - 1) * place.stride + (count - 1) * element.register_count + 1;
                    const ir::ValueId scaled =
                        AddScaled(&b_, ir::kNoValue, place.dynamic, place.stride);
                    place.dynamic = AddScaled(&b_, scaled, index, element.register_count);
                    place.stride = 1;
                    place.limit = reach;
                }
                break;
            case Place::Kind::kValue: {
                if (!is_constant) {
                    // A dynamic index into a value: spill it so the index stays an index.
                    Binding spill;
                    spill.kind = Binding::Kind::kVariables;
                    spill.type = object;
                    spill.variables = NewVariables("indexed", object);
                    StoreWhole(spill.variables, object, place.value);
                    // Starts again on the spilled copy, where the variables case can carry the
                    // dynamic index in its slots.
                    return Element(PlaceOfBinding(spill, object), index, element_type);
                }
                // An array value lists its parts element after element. With 3 parts per element,
                // element 2 is made of parts 6, 7 and 8.
                const size_t per = element.parts.size();
                RValue value;
                value.type = object->element;
                for (size_t p = 0; p < per; ++p)
                    value.parts.push_back(
                        place.value.parts[static_cast<size_t>(constant) * per + p], &spill_);
                place.value = value;
                break;
            }
        }
        place.type = object->element;
        place.selected_type = object->element;
        return place;
    }
    if (object->cls == TypeClass::kMatrix) {
        const Type* row_type = VectorType(object->scalar, object->cols);
        index = ClampIndex(index, object->rows);
        int64_t constant = 0;
        const bool is_constant = b_.IsConstantScalarInt(index, &constant);
        switch (place.kind) {
            case Place::Kind::kVariables: {
                // A matrix is one slot.
                SlotRef slot = place.slots[0];
                // Rows are consecutive entries of the slot, so row 2 of a matrix at offset 4 is
                // entry 6. The place then becomes an ordinary vector, and later swizzles and
                // stores need no matrix handling.
                if (is_constant)
                    slot.offset += static_cast<uint32_t>(constant);
                else
                    slot.dynamic = AddScaled(&b_, slot.dynamic, index, 1);
                place.slots = {};
                place.slots.push_back(slot, &spill_);
                place.type = row_type;
                place.selected_type = row_type;
                return place;
            }
            case Place::Kind::kUniform:
                // A row-major matrix keeps each row in a register of its own, so it is indexed as
                // an array of row vectors. That reuses the merging of dynamic indices above, for
                // example when the matrix is itself an array element.
                if (object->row_major) {
                    Place rows = place;
                    rows.type = types_->Array(row_type, object->rows);
                    Place row = Element(rows, index, row_type);
                    return row;
                }
                // In a column-major matrix a row crosses all the column registers, so no register
                // offset can describe it. A constant row becomes a component list in the row * 4 +
                // column encoding: row 2 of a three-column matrix is 8, 9, 10. The place keeps the
                // matrix type, and only selected_type becomes the row.
                if (is_constant) {
                    place.selection = Place::Selection::kMatrixComponents;
                    place.count = object->cols;
                    for (uint8_t c = 0; c < object->cols; ++c)
                        place.components[c] = static_cast<uint8_t>(constant * 4 + c);
                } else {
                    // A row not known as a constant is only recorded here; Load fetches the
                    // columns and picks the row's element from each.
                    place.selection = Place::Selection::kMatrixRow;
                    place.selector = index;
                }
                place.selected_type = row_type;
                return place;
            case Place::Kind::kValue: {
                if (is_constant)
                    return PlaceOfValue(
                        Scalar(row_type, MatrixRow(place.value, static_cast<uint32_t>(constant))));
                // Starts from row 0 and lets each comparison replace it, so three rows take two
                // selects and an index that matches none of them gives row 0.
                ir::ValueId row = MatrixRow(place.value, 0);
                for (uint32_t r = 1; r < object->rows; ++r)
                    row =
                        b_.Select(b_.Binary(ir::Op::kEqual, index, b_.Int(static_cast<int32_t>(r))),
                                  MatrixRow(place.value, r), row);
                return PlaceOfValue(Scalar(row_type, row));
            }
        }
    }
    if (IsVectorLike(object)) {
        const uint8_t width = WidthOf(object);
        index = ClampIndex(index, width);
        int64_t constant = 0;
        // A constant index is the same as a one-component swizzle, which keeps the place narrow
        // for loads and writable where its storage is.
        if (b_.IsConstantScalarInt(index, &constant)) {
            const uint8_t component = static_cast<uint8_t>(constant);
            return Swizzled(place, &component, 1, element_type, b_.where());
        }
        if (place.kind == Place::Kind::kValue) {
            const ir::ValueId vector = Single(place.value);
            // The same select chain as for matrix rows: component 0 is the starting result,
            // replaced when the index equals a later component.
            ir::ValueId result = b_.Component(vector, 0);
            for (uint8_t c = 1; c < width; ++c)
                result = b_.Select(b_.Binary(ir::Op::kEqual, index, b_.Int(c)),
                                   b_.Component(vector, c), result);
            return PlaceOfValue(Scalar(element_type, result));
        }
        // For variables and uniforms the choice is postponed, because a store needs to know the
        // vector and the selector, not a component already read.
        place.selection = Place::Selection::kDynamicComponent;
        place.selector = index;
        place.count = 1;
        place.selected_type = element_type;
        return place;
    }
    Error(b_.where(), "a " + TypeName(object) + " cannot be indexed");
    return PlaceOfValue(ZeroValue(element_type));
}

// Tells whether an expression yields its value without going through a place. Among names, only
// those bound directly to a value qualify; objects and names without a binding do not. Members and
// indices are refused even when the object beneath them is a value.
bool Lowerer::IsPlainValue(const Expr* expr) {
    switch (expr->kind) {
        case ExprKind::kName: {
            if (expr->type && expr->type->IsObject()) return false;
            const Binding* binding = FindBinding(static_cast<const NameExpr*>(expr)->decl);
            return binding && binding->kind == Binding::Kind::kValue;
        }
        case ExprKind::kMember:
        case ExprKind::kIndex: return false;
        default: return true;
    }
}

// Reports the first bad subscript and returns false, so callers can substitute zero. On a whole
// matrix a subscript is row * 4 + column: with 3 rows and 2 columns, 9 is row 2, column 1 and
// passes, while 10 would need column 2 and fails. Otherwise it must be below the vector's width.
bool Lowerer::CheckSwizzle(const Type* object, bool whole, const uint8_t* swizzle, size_t count,
                           SourceLocation where) {
    if (count == 0 || count > 4) {
        Error(where, "invalid swizzle");
        return false;
    }
    const bool of_matrix = whole && object->cls == TypeClass::kMatrix;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t s = swizzle[i];
        const bool valid =
            of_matrix ? (s / 4 < object->rows && s % 4 < object->cols) : (s < WidthOf(object));
        if (!valid) {
            Error(where, "invalid subscript on a " + TypeName(object));
            return false;
        }
    }
    return true;
}

// Expects subscripts that CheckSwizzle has accepted. A matrix value is spread over several parts,
// so its elements are collected one at a time and joined; any other value is a single part that
// one swizzle can rearrange.
RValue Lowerer::SwizzleValue(const RValue& value, const uint8_t* swizzle, size_t count,
                             const Type* result_type) {
    RValue result;
    result.type = result_type;
    if (value.type->cls == TypeClass::kMatrix) {
        ir::ValueId components[4];
        for (size_t i = 0; i < count; ++i)
            components[i] = MatrixElement(value, swizzle[i] / 4, swizzle[i] % 4);
        result.parts.push_back(b_.Construct(IrType(result_type), components, count), &spill_);
    } else {
        result.parts.push_back(b_.Swizzle(Single(value), swizzle, static_cast<uint8_t>(count)),
                               &spill_);
    }
    return result;
}

// Adds a component selection to a place, or merges it with the one already there, so a chain of
// swizzles still ends in one narrow load or store.
Place Lowerer::Swizzled(Place place, const uint8_t* swizzle, size_t count, const Type* result_type,
                        SourceLocation where) {
    // Subscripts count within what is currently selected, not within the stored object, so the
    // selected type is the one to check against.
    const Type* object = place.selected_type ? place.selected_type : place.type;
    const bool whole = place.selection == Place::Selection::kWhole;
    if (!CheckSwizzle(object, whole, swizzle, count, where))
        return PlaceOfValue(ZeroValue(result_type));
    // A value's place is always whole, of the value's type.
    if (place.kind == Place::Kind::kValue)
        return PlaceOfValue(SwizzleValue(place.value, swizzle, count, result_type));
    const bool of_matrix = whole && object->cls == TypeClass::kMatrix;
    switch (place.selection) {
        case Place::Selection::kWhole:
            place.selection =
                of_matrix ? Place::Selection::kMatrixComponents : Place::Selection::kComponents;
            for (size_t i = 0; i < count; ++i) place.components[i] = swizzle[i];
            break;
        case Place::Selection::kComponents:
        case Place::Selection::kMatrixComponents: {
            // Each new subscript looks up an entry of the old list: v.wzyx.xy turns 3, 2, 1, 0
            // into 3, 2. The result is built apart because the old list is still being read; for
            // .yx, writing in place would overwrite entry 0 before it is used.
            uint8_t composed[4];
            for (size_t i = 0; i < count; ++i) composed[i] = place.components[swizzle[i]];
            std::copy(composed, composed + count, place.components);
            break;
        }
        // A dynamic row or component has no component list to merge with, so it is loaded first
        // and the value is swizzled.
        default: return Swizzled(PlaceOfValue(Load(place)), swizzle, count, result_type, where);
    }
    place.count = static_cast<uint8_t>(count);
    place.selected_type = result_type;
    return place;
}

// Emits the reads for a place and returns a value of its selected type. Variables are read by
// slot, uniforms by register with a conversion, and a value place returns what it already holds.
RValue Lowerer::Load(const Place& place) {
    const Type* type = place.selected_type ? place.selected_type : place.type;
    if (place.kind == Place::Kind::kValue) return place.value;
    RValue result;
    result.type = type;
    // When CheckWhole refuses the type, the result carries the type but no parts, so callers
    // cannot count on a part being present.
    if (place.selection == Place::Selection::kWhole && !CheckWhole(place.type, b_.where()))
        return result;
    if (place.kind == Place::Kind::kVariables) {
        const Layout& layout = LayoutOf(place.type);
        switch (place.selection) {
            case Place::Selection::kWhole:
                for (size_t p = 0; p < layout.parts.size(); ++p) {
                    const PartLocation at = layout.locations[p];
                    const SlotRef& ref = place.slots[at.slot];
                    result.parts.push_back(b_.Load(ref.variable, SlotIndex(&b_, ref, at.element),
                                                   IrBuilder::kIdentity, layout.parts[p].width),
                                           &spill_);
                }
                return result;
            // A component selection is of a single vector, which is element 0 of the place's first
            // slot.
            case Place::Selection::kComponents:
                result.parts.push_back(
                    b_.Load(place.slots[0].variable, SlotIndex(&b_, place.slots[0], 0),
                            place.components, place.count),
                    &spill_);
                return result;
            case Place::Selection::kMatrixComponents: {
                ir::ValueId pieces[4];
                size_t count = 0;
                // Neighbouring components from the same row share a load. The list 0, 1, 4 gives
                // one load of columns 0 and 1 from row 0 and one of column 0 from row 1. Only
                // neighbours are joined, since the pieces are put together in list order: 0, 4, 1
                // takes three loads.
                for (uint8_t i = 0; i < place.count;) {
                    const uint8_t row = place.components[i] / 4;
                    uint8_t columns[4];
                    uint8_t n = 0;
                    while (i < place.count && place.components[i] / 4 == row)
                        columns[n++] = place.components[i++] % 4;
                    pieces[count++] = b_.Load(place.slots[0].variable,
                                              SlotIndex(&b_, place.slots[0], row), columns, n);
                }
                result.parts.push_back(b_.Construct(IrType(type), pieces, count), &spill_);
                return result;
            }
            default: break;
        }
    } else {
        // A uniform: registers hold floats; the declared kind is converted to.
        const Layout& layout = LayoutOf(place.type);
        // Every uniform read goes through here, so the accumulated register offset and the dynamic
        // index with its stride and limit are applied alike to all selections.
        const auto load = [&](uint32_t register_offset, const uint8_t* components, uint8_t count) {
            return b_.LoadUniform(place.uniform, place.register_offset + register_offset,
                                  place.dynamic, place.stride, place.limit, components, count);
        };
        // Selections are of a vector or matrix: one scalar kind.
        const ir::Scalar scalar = IrScalar(place.type->scalar);
        switch (place.selection) {
            case Place::Selection::kWhole:
                // A whole column-major matrix is returned as its columns, one register each, and
                // marked so. Code that needs rows has to convert it, as Store does with Rows.
                if (place.type->cls == TypeClass::kMatrix && !place.type->row_major) {
                    result.columns = true;
                    for (uint8_t c = 0; c < place.type->cols; ++c)
                        result.parts.push_back(
                            b_.Convert(load(c, IrBuilder::kIdentity, place.type->rows), scalar),
                            &spill_);
                    return result;
                }
                for (size_t p = 0; p < layout.parts.size(); ++p) {
                    const PartRegister& where = layout.registers[p];
                    const ir::Type part = layout.parts[p];
                    ir::ValueId value;
                    // Here the part is a matrix row inside a larger type, but the registers hold
                    // columns. Row 1 of a three-column matrix is built from component 1 of three
                    // consecutive registers, then converted like any other part.
                    if (where.column_major_row) {
                        ir::ValueId pieces[4];
                        for (uint8_t c = 0; c < where.columns; ++c)
                            pieces[c] = load(where.first + c, &where.row, 1);
                        value =
                            b_.Construct({ir::Scalar::kFloat, part.width}, pieces, where.columns);
                    } else {
                        value = load(where.first, IrBuilder::kIdentity, part.width);
                    }
                    result.parts.push_back(b_.Convert(value, part.scalar), &spill_);
                }
                return result;
            case Place::Selection::kComponents:
                result.parts.push_back(b_.Convert(load(0, place.components, place.count), scalar),
                                       &spill_);
                return result;
            case Place::Selection::kMatrixComponents: {
                // Runs of components in one register load together.
                const bool row_major = place.type->row_major;
                ir::ValueId pieces[4];
                size_t count = 0;
                for (uint8_t i = 0; i < place.count;) {
                    // The encoding is row * 4 + column, and the storage order decides which half
                    // names the register. Component 9 is register 2, component 1 when row-major,
                    // and register 1, component 2 when column-major.
                    const auto register_of = [&](uint8_t c) { return row_major ? c / 4 : c % 4; };
                    const uint8_t reg = static_cast<uint8_t>(register_of(place.components[i]));
                    uint8_t components[4];
                    uint8_t n = 0;
                    while (i < place.count && register_of(place.components[i]) == reg) {
                        const uint8_t c = place.components[i++];
                        components[n++] = static_cast<uint8_t>(row_major ? c % 4 : c / 4);
                    }
                    pieces[count++] = load(reg, components, n);
                }
                result.parts.push_back(
                    b_.Convert(b_.Construct({ir::Scalar::kFloat, place.count}, pieces, count),
                               scalar),
                    &spill_);
                return result;
            }
            case Place::Selection::kMatrixRow: {
                ir::ValueId pieces[4];
                // Loads each column in full and selects the wanted row's element from it, starting
                // from row 0. A matrix of 4 rows and 3 columns takes 3 loads and 9 selects.
                for (uint8_t c = 0; c < place.type->cols; ++c) {
                    const ir::ValueId column = load(c, IrBuilder::kIdentity, place.type->rows);
                    ir::ValueId element = b_.Component(column, 0);
                    for (uint8_t r = 1; r < place.type->rows; ++r)
                        element = b_.Select(b_.Binary(ir::Op::kEqual, place.selector, b_.Int(r)),
                                            b_.Component(column, r), element);
                    pieces[c] = element;
                }
                result.parts.push_back(
                    b_.Convert(b_.Construct({ir::Scalar::kFloat, place.type->cols}, pieces,
                                            place.type->cols),
                               scalar),
                    &spill_);
                return result;
            }
            default: break;
        }
    }
    // A dynamic component of a vector: the whole vector, then a chain of selects.
    Place whole = place;
    whole.selection = Place::Selection::kWhole;
    whole.selected_type = place.type;
    const ir::ValueId vector = Single(Load(whole));
    ir::ValueId element = b_.Component(vector, 0);
    for (uint8_t c = 1; c < b_.TypeOf(vector).width; ++c)
        element = b_.Select(b_.Binary(ir::Op::kEqual, place.selector, b_.Int(c)),
                            b_.Component(vector, c), element);
    result.parts.push_back(element, &spill_);
    return result;
}

// Writes a value through a place. The kind of place, the type and the indices are checked before
// the value is converted or anything is stored, so a refused assignment emits no store.
void Lowerer::Store(const Place& place, const RValue& given, SourceLocation where) {
    if (place.kind != Place::Kind::kVariables) {
        Error(where, place.kind == Place::Kind::kUniform
                         ? "a uniform cannot be assigned to; copy it to a local first"
                         : "this expression cannot be assigned to");
        return;
    }
    const Type* type = place.selected_type ? place.selected_type : place.type;
    if (!CheckWhole(type, where)) return;
    // ps_3_0 addresses temporaries by constants only: Windows writes through an index it
    // can resolve when compiling (after unrolling), and refuses one a uniform or input sets.
    bool dynamic = place.selection == Place::Selection::kDynamicComponent;
    bool runtime_index = dynamic && b_.IsRuntime(place.selector);
    // One slot with an index known only at run time is enough to refuse the whole store, even if
    // the others are constant.
    for (const SlotRef& slot : place.slots) {
        dynamic = dynamic || slot.dynamic != ir::kNoValue;
        runtime_index =
            runtime_index || (slot.dynamic != ir::kNoValue && b_.IsRuntime(slot.dynamic));
    }
    // Adds one for a store with any index that is not a plain constant, whatever the number of
    // slots. Stores refused just below are counted too.
    dynamic_stores_ += dynamic;
    if (runtime_index) {
        Error(where, "array reference cannot be used as an l-value; not natively addressable");
        return;
    }
    // The value takes the selected type here, so the cases below can match its parts or components
    // with the target's.
    const RValue value = Convert(given, type);
    b_.SetWhere(where);
    switch (place.selection) {
        case Place::Selection::kWhole: {
            // Variables hold matrices by rows, so a value kept as columns is turned round before
            // its parts are paired with the layout.
            const RValue rows = value.columns ? Rows(value) : value;
            const Layout& layout = LayoutOf(place.type);
            const size_t parts = std::min(rows.parts.size(), layout.parts.size());
            for (size_t p = 0; p < parts; ++p) {
                const PartLocation at = layout.locations[p];
                const SlotRef& ref = place.slots[at.slot];
                b_.Store(ref.variable, SlotIndex(&b_, ref, at.element), rows.parts[p],
                         IrBuilder::kIdentity);
            }
            return;
        }
        // The component list says where each source component goes: for v.zx = a, the list 2, 0
        // sends a's first component to z and its second to x. The other components are not named
        // in the store.
        case Place::Selection::kComponents:
            b_.Store(place.slots[0].variable, SlotIndex(&b_, place.slots[0], 0), Single(value),
                     place.components);
            return;
        // Writes one component by rebuilding the whole vector. With width 4 and selector 2,
        // comparing 2, 2, 2, 2 with 0, 1, 2, 3 is true only in the third position, so the new
        // value lands there and the old components are kept elsewhere.
        case Place::Selection::kDynamicComponent: {
            Place whole = place;
            whole.selection = Place::Selection::kWhole;
            whole.selected_type = place.type;
            const ir::ValueId old = Single(Load(whole));
            const uint8_t width = b_.TypeOf(old).width;
            ir::ConstantValue sequence;
            sequence.type = {ir::Scalar::kInt, width};
            for (uint8_t c = 0; c < width; ++c) sequence.bits[c] = c;
            const ir::ValueId hit = b_.Binary(ir::Op::kEqual, b_.Broadcast(place.selector, width),
                                              b_.Constant(sequence));
            const ir::ValueId updated = b_.Select(
                hit, b_.Broadcast(b_.Fit(Single(value), {b_.TypeOf(old).scalar, 1}), width), old);
            b_.Store(place.slots[0].variable, SlotIndex(&b_, place.slots[0], 0), updated,
                     IrBuilder::kIdentity);
            return;
        }
        case Place::Selection::kMatrixComponents: {
            const ir::ValueId source = Single(value);
            bool done[4] = {false, false, false, false};
            for (uint8_t i = 0; i < place.count; ++i) {
                if (done[i]) continue;
                const uint8_t row = place.components[i] / 4;
                uint8_t columns[4];
                uint8_t picks[4];
                uint8_t n = 0;
                // Gathers all components of a row, not just neighbouring ones, so each row is
                // stored once. For the list 0, 4, 1, row 0 gets columns 0 and 1 from source
                // components 0 and 2, and row 1 gets column 0 from source component 1. Unlike in
                // Load, the order between rows is free, because they are separate entries.
                for (uint8_t j = i; j < place.count; ++j) {
                    if (done[j] || place.components[j] / 4 != row) continue;
                    done[j] = true;
                    columns[n] = place.components[j] % 4;
                    picks[n++] = j;
                }
                b_.Store(place.slots[0].variable, SlotIndex(&b_, place.slots[0], row),
                         b_.Swizzle(source, picks, n), columns);
            }
            return;
        }
        // Element picks a dynamic matrix row only for uniforms, which were refused at the top, so
        // this covers selections with no way to be stored.
        default: Error(where, "this expression cannot be assigned to"); return;
    }
}

}  // namespace hlsl::lower
