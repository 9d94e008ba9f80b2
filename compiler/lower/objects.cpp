// Samplers and textures while lowering. ps_3_0 has no sampler values at run
// time: Windows resolves the sampler of every lookup at compile time, through
// locals, parameters, return values, struct fields, constant indices and
// constant conditions, and refuses what it cannot resolve. Lowering does the
// same as it inlines. Each binding keeps its type's objects (ObjectRef) and an
// assignment replaces them; the branches of an if that leave an object
// different make it unresolved, unless the condition is a constant, and a
// lookup through an unresolved one is refused.
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

const Type* Innermost(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type;
}

ObjectList Slice(const ObjectList& whole, uint64_t first, uint32_t count) {
    if (first + count > whole.size()) return ObjectList(count, ObjectRef::Invalid());
    return ObjectList(whole.begin() + static_cast<std::ptrdiff_t>(first),
                      whole.begin() + static_cast<std::ptrdiff_t>(first + count));
}

const char* KindWord(const Type* type) {
    return Innermost(type) && Innermost(type)->cls == TypeClass::kTexture ? "textures" : "samplers";
}

}  // namespace

std::string Lowerer::ObjectName(const ObjectRef& object) const {
    std::string name;
    uint32_t count = 1;
    if (object.kind == ObjectRef::Kind::kSampler) {
        name = program_->samplers[object.index].name;
        count = program_->samplers[object.index].count;
    } else if (object.kind == ObjectRef::Kind::kTexture) {
        name = textures_[object.index].name;
        count = textures_[object.index].count;
    }
    return count > 1 ? name + "[" + std::to_string(object.element) + "]" : name;
}

uint32_t Lowerer::AddSampler(const std::string& name, SourceLocation where, SamplerDim dim,
                             uint32_t count, int32_t explicit_register) {
    ir::Sampler sampler;
    sampler.name = name;
    sampler.where = where;
    sampler.dim = IrSamplerDim(dim);
    sampler.count = count;
    sampler.explicit_register = explicit_register;
    sampler.declaration_order = static_cast<uint32_t>(program_->samplers.size());
    program_->samplers.push_back(std::move(sampler));
    return static_cast<uint32_t>(program_->samplers.size() - 1);
}

void Lowerer::DeclareObjects(const std::string& name, const Type* type, SourceLocation where,
                             const ObjectOrigin& origin, ObjectList* objects) {
    const Type* inner = Innermost(type);
    if (!inner || ObjectCount(type) == 0) return;
    if (inner->cls == TypeClass::kSampler || inner->cls == TypeClass::kTexture) {
        const uint32_t count = ObjectCount(type);
        ObjectRef made;
        if (inner->cls == TypeClass::kSampler) {
            const SamplerDim dim = inner->sampler_dim != SamplerDim::kAny || type != inner
                                       ? inner->sampler_dim
                                       : origin.plain_dim;
            made.kind = ObjectRef::Kind::kSampler;
            made.index = AddSampler(name, where, dim, count, origin.explicit_register);
        } else {
            made.kind = ObjectRef::Kind::kTexture;
            made.index = static_cast<uint32_t>(textures_.size());
            textures_.push_back({name, where, inner->sampler_dim, count, origin.unbound});
        }
        for (uint32_t e = 0; e < count; ++e) {
            made.element = e;
            objects->push_back(made);
        }
        return;
    }
    // Structs, and arrays of them: each field's objects for every element.
    ObjectOrigin inside = origin;
    inside.explicit_register = -1;
    if (type->cls == TypeClass::kArray) {
        for (uint32_t i = 0; i < type->array_length; ++i)
            DeclareObjects(name + "[" + std::to_string(i) + "]", type->element, where, inside,
                           objects);
        return;
    }
    for (const StructField& field : type->structure->fields)
        DeclareObjects(name + "." + field.name, field.type, where, inside, objects);
}

ObjectList Lowerer::ResolveObjects(const Expr* expr) {
    const uint32_t count = ObjectCount(expr->type);
    switch (expr->kind) {
        case ExprKind::kName: {
            const Binding* binding = FindBinding(static_cast<const NameExpr*>(expr)->decl);
            if (!binding || binding->objects.size() != count) break;
            if (binding->mutable_objects) ++object_events_;
            return binding->objects;
        }
        case ExprKind::kMember: {
            const auto* member = static_cast<const MemberExpr*>(expr);
            if (member->field_index < 0) break;
            const ObjectList whole = ResolveObjects(member->object.get());
            const FieldOffsets at = FieldStart(&layouts_, member->object->type,
                                               static_cast<uint32_t>(member->field_index));
            return Slice(whole, at.object, count);
        }
        case ExprKind::kIndex: {
            const auto* index = static_cast<const IndexExpr*>(expr);
            const Type* array = index->object->type;
            if (!array || array->cls != TypeClass::kArray) break;
            int64_t position = 0;
            if (!b_.IsConstantScalarInt(Single(LowerExpr(index->index.get())), &position)) {
                Error(index->index->where,
                      std::string("an array of ") + KindWord(array) +
                          " needs a constant index in ps_3_0" +
                          (loop_depth_ > 0 ? "; a for loop that indexes it by its counter is "
                                             "unrolled when it is not marked [loop], its counter "
                                             "starts, is tested and steps by constants, and it "
                                             "neither breaks nor continues"
                                           : ""));
                return ObjectList(count, ObjectRef::Invalid());
            }
            const ObjectList whole = ResolveObjects(index->object.get());
            if (position < 0 || position >= array->array_length) {
                const VarDecl* root = RootDecl(index->object.get());
                Error(index->index->where, "index " + std::to_string(position) + " is outside '" +
                                               (root ? root->name : "") + "', which has " +
                                               std::to_string(array->array_length));
                return ObjectList(count, ObjectRef::Invalid());
            }
            return Slice(whole, static_cast<uint64_t>(position) * count, count);
        }
        case ExprKind::kCast: {
            // A component-wise cast keeps the objects in their order.
            ObjectList objects = ResolveObjects(static_cast<const CastExpr*>(expr)->operand.get());
            objects.resize(count);
            return objects;
        }
        case ExprKind::kInitList: {
            ObjectList objects;
            for (const ExprPtr& element : static_cast<const InitListExpr*>(expr)->elements) {
                if (ObjectCount(element->type) == 0 && element->kind != ExprKind::kInitList)
                    continue;
                const ObjectList inner = ResolveObjects(element.get());
                objects.insert(objects.end(), inner.begin(), inner.end());
            }
            if (expr->type) objects.resize(count);  // nested braces carry no type of their own
            return objects;
        }
        case ExprKind::kConditional: {
            const auto* conditional = static_cast<const ConditionalExpr*>(expr);
            const ir::ValueId test = ToBoolScalar(LowerExpr(conditional->condition.get()));
            const ObjectList if_true = ResolveObjects(conditional->if_true.get());
            const ObjectList if_false = ResolveObjects(conditional->if_false.get());
            if (const ir::ConstantValue* known = b_.ConstantOf(test))
                return known->bits[0] != 0 ? if_true : if_false;
            ObjectList chosen = if_true;
            for (size_t i = 0; i < chosen.size() && i < if_false.size(); ++i)
                if (chosen[i] != if_false[i])
                    chosen[i] = ObjectRef::Of(ObjectRef::Kind::kUnresolved, 0, 0, expr->where);
            return chosen;
        }
        case ExprKind::kCall: {
            ObjectList returned;
            LowerWithObjects(expr, &returned);
            return returned;
        }
        default: break;
    }
    Error(expr->where, std::string("which ") + (count > 1 ? "objects" : KindWord(expr->type)) +
                           " this names cannot be told at compile time");
    return ObjectList(count, ObjectRef::Invalid());
}

RValue Lowerer::LowerWithObjects(const Expr* expr, ObjectList* objects) {
    const uint32_t count = ObjectCount(expr->type);
    objects->clear();
    if (count == 0) return LowerExpr(expr);
    if (expr->kind == ExprKind::kCall) {
        const RValue value = LowerExpr(expr);
        objects->swap(call_objects_);
        call_objects_.clear();
        if (objects->size() != count) objects->assign(count, ObjectRef::Invalid());
        return value;
    }
    *objects = ResolveObjects(expr);
    return LayoutOf(expr->type).parts.empty() ? RValue{expr->type, {}, false} : LowerExpr(expr);
}

bool Lowerer::CheckObject(const ObjectRef& object, const Expr* expr) {
    const VarDecl* root = RootDecl(expr);
    std::string name = "the sampler or texture here";
    if (root)
        name = "'" + root->name + "'";
    else if (expr->kind == ExprKind::kCall)
        name = "what '" + static_cast<const CallExpr*>(expr)->callee + "' returns";
    switch (object.kind) {
        case ObjectRef::Kind::kSampler:
        case ObjectRef::Kind::kTexture: return true;
        case ObjectRef::Kind::kInvalid: return false;
        case ObjectRef::Kind::kNone:
            Error(expr->where, name + " is read before it is given one");
            return false;
        case ObjectRef::Kind::kUnresolved:
            Error(expr->where,
                  name + " is chosen at run time (by the condition at line " +
                      std::to_string(object.where.line) +
                      "): ps_3_0 needs every sampler and texture known at compile time");
            return false;
    }
    return false;
}

void Lowerer::SetObjects(ObjectList* list, uint32_t born, uint32_t first, const ObjectList& objects,
                         SourceLocation where) {
    for (size_t i = 0; i < objects.size() && first + i < list->size(); ++i) {
        ObjectRef& slot = (*list)[first + i];
        if (branch_depth_ > 0)
            object_writes_.push_back({list, static_cast<uint32_t>(first + i), born, slot, where});
        slot = objects[i];
    }
    ++object_events_;
}

void Lowerer::WriteObjects(const Expr* target, const ObjectList& objects, SourceLocation where) {
    // A variable, then constant fields and elements within it.
    uint64_t first = 0;
    const Expr* at = target;
    while (at->kind != ExprKind::kName) {
        if (at->kind == ExprKind::kMember && static_cast<const MemberExpr*>(at)->field_index >= 0) {
            const auto* member = static_cast<const MemberExpr*>(at);
            first += FieldStart(&layouts_, member->object->type,
                                static_cast<uint32_t>(member->field_index))
                         .object;
            at = member->object.get();
        } else if (at->kind == ExprKind::kIndex) {
            const auto* index = static_cast<const IndexExpr*>(at);
            int64_t position = 0;
            if (!b_.IsConstantScalarInt(Single(LowerExpr(index->index.get())), &position) ||
                position < 0 || position >= index->object->type->array_length) {
                Error(index->index->where, std::string("an array of ") +
                                               KindWord(index->object->type) +
                                               " needs a constant index in ps_3_0");
                return;
            }
            first += static_cast<uint64_t>(position) * ObjectCount(at->type);
            at = index->object.get();
        } else if (at->kind == ExprKind::kCast) {
            at = static_cast<const CastExpr*>(at)->operand.get();
        } else {
            break;
        }
    }
    Binding* binding =
        at->kind == ExprKind::kName ? FindBinding(static_cast<const NameExpr*>(at)->decl) : nullptr;
    if (!binding || first + objects.size() > binding->objects.size()) {
        Error(target->where, "a sampler or texture can only be assigned to a variable");
        return;
    }
    SetObjects(&binding->objects, binding->objects_born, static_cast<uint32_t>(first), objects,
               where);
}

ObjectRegion Lowerer::EnterObjectRegion() {
    ++branch_depth_;
    return {object_writes_.size(), object_births_};
}

std::vector<ObjectOutcome> Lowerer::TakeObjectWrites(const ObjectRegion& region) {
    std::vector<ObjectOutcome> outcomes;
    for (size_t i = region.mark; i < object_writes_.size(); ++i) {
        const ObjectWrite& write = object_writes_[i];
        if (write.born > region.born) continue;  // an object made inside, gone after it
        auto known = std::find_if(outcomes.begin(), outcomes.end(), [&](const ObjectOutcome& o) {
            return o.list == write.list && o.slot == write.slot;
        });
        if (known == outcomes.end())
            outcomes.push_back({write.list, write.slot, write.born, write.before, {}, write.where});
        else
            known->where = write.where;
    }
    // Back to how the region found them, for the other branch.
    for (ObjectOutcome& outcome : outcomes) {
        ObjectRef& slot = (*outcome.list)[outcome.slot];
        outcome.end = slot;
        slot = outcome.start;
    }
    object_writes_.resize(region.mark);
    return outcomes;
}

void Lowerer::MergeObjectWrites(const std::vector<ObjectOutcome>& first,
                                const std::vector<ObjectOutcome>& second,
                                const ir::ConstantValue* test, SourceLocation condition) {
    --branch_depth_;
    const auto outcome_of = [](const std::vector<ObjectOutcome>& outcomes,
                               const ObjectOutcome& like) -> const ObjectOutcome* {
        for (const ObjectOutcome& o : outcomes)
            if (o.list == like.list && o.slot == like.slot) return &o;
        return nullptr;
    };
    const auto merge = [&](const ObjectOutcome& outcome) {
        const ObjectOutcome* in_first = outcome_of(first, outcome);
        const ObjectOutcome* in_second = outcome_of(second, outcome);
        const ObjectRef a = in_first ? in_first->end : outcome.start;
        const ObjectRef b = in_second ? in_second->end : outcome.start;
        ObjectRef merged = a;
        if (a != b) {
            if (test)
                merged = test->bits[0] != 0 ? a : b;
            else
                merged = ObjectRef::Of(ObjectRef::Kind::kUnresolved, 0, 0, condition);
        }
        SetObjects(outcome.list, outcome.born, outcome.slot, ObjectList{merged}, outcome.where);
    };
    for (const ObjectOutcome& outcome : first) merge(outcome);
    for (const ObjectOutcome& outcome : second)
        if (!outcome_of(first, outcome)) merge(outcome);
}

void Lowerer::LeaveFixedRegion(const ObjectRegion& region, const char* why) {
    const std::vector<ObjectOutcome> outcomes = TakeObjectWrites(region);
    --branch_depth_;
    bool reported = false;
    for (const ObjectOutcome& outcome : outcomes) {
        if (outcome.end != outcome.start && !reported) {
            Error(outcome.where, std::string("a sampler or texture given another one ") + why +
                                     ": ps_3_0 needs every one known at compile time");
            reported = true;
        }
        SetObjects(outcome.list, outcome.born, outcome.slot, ObjectList{outcome.end},
                   outcome.where);
    }
}

}  // namespace hlsl::lower
