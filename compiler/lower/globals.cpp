// Globals: uniforms with their register layout, samplers, and statics, whose
// initializers run at the start of the program, in a prologue, the first time
// lowering meets them (a static without an initializer starts at zero).
#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

const Type* Innermost(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type;
}

const RegisterBinding* FindRegister(const VarDecl* decl, char register_class) {
    for (const RegisterBinding& binding : decl->registers) {
        const bool for_pixel_shaders =
            binding.profile.empty() || binding.profile.rfind("ps", 0) == 0;
        if (binding.register_class == register_class && for_pixel_shaders) return &binding;
    }
    return nullptr;
}

bool IsObject(const Type* type) {
    return type && (type->cls == TypeClass::kSampler || type->cls == TypeClass::kTexture);
}

}  // namespace

void Lowerer::DeclareGlobals(const std::vector<VarDecl*>& globals) {
    for (const VarDecl* decl : globals) {
        const Type* inner = Innermost(decl->type);
        if (!inner) continue;
        if (IsObject(inner)) {
            Binding binding;
            binding.kind = Binding::Kind::kObjects;
            binding.type = decl->type;
            DeclareGlobalObjects(decl, &binding);
            Bind(decl, binding);
            continue;
        }
        if (!decl->is_uniform || (!inner->IsNumeric() && inner->cls != TypeClass::kStruct))
            continue;
        const uint32_t uniform =
            DeclareUniform(decl, static_cast<uint32_t>(program_->uniforms.size()));
        if (ObjectCount(decl->type) > 0 && uniform != kNoVariable)
            DeclareGlobalObjects(decl, FindBinding(decl));
    }
}

void Lowerer::DeclareGlobalObjects(const VarDecl* decl, Binding* binding) {
    const bool is_static = (decl->type_syntax.modifiers & kModStatic) != 0;
    binding->mutable_objects = is_static;
    const Expr* initializer = decl->initializer.get();
    if (is_static && initializer && initializer->kind != ExprKind::kSamplerState) {
        binding->objects = ResolveObjects(initializer);
        return;
    }
    ObjectOrigin origin;
    if (sampler_dims_) {
        const auto found = sampler_dims_->find(decl);
        if (found != sampler_dims_->end()) origin.plain_dim = found->second;
    }
    if (const RegisterBinding* binding = FindRegister(decl, 's'))
        origin.explicit_register = static_cast<int32_t>(binding->index + binding->offset);
    // A static texture is nothing the application binds, until it is given one.
    origin.unbound = is_static;
    DeclareObjects(decl->name, decl->type, decl->where, origin, &binding->objects);
}

void Lowerer::DeclareSampler(const VarDecl* decl) {
    Binding binding;
    binding.kind = Binding::Kind::kObjects;
    binding.type = decl->type;
    DeclareGlobalObjects(decl, &binding);
    Bind(decl, binding);
}

uint32_t Lowerer::DeclareUniform(const VarDecl* decl, uint32_t order) {
    const Type* type = decl->type;
    Binding binding;
    binding.type = type;
    const RegisterBinding* constant = FindRegister(decl, 'c');
    const bool integer_register = FindRegister(decl, 'i') || FindRegister(decl, 'b');
    const ScalarKind scalar = Innermost(type)->scalar;
    if (!constant && integer_register && scalar != ScalarKind::kFloat &&
        scalar != ScalarKind::kHalf && scalar != ScalarKind::kDouble) {
        if (decl->is_used)
            diagnostics_->Warning(decl->where, "'" + decl->name +
                                                   "' is in an integer or boolean register, which "
                                                   "the host never sets; it reads 0");
        binding.kind = Binding::Kind::kZero;
        binding.loop_count_only = scalar != ScalarKind::kBool;
        Bind(decl, binding);
        return kNoVariable;
    }
    ir::Uniform uniform;
    uniform.name = decl->name;
    uniform.where = decl->where;
    uniform.scalar = IrScalar(scalar);
    uniform.register_count = LayoutOf(type).register_count;
    if (constant)
        uniform.explicit_register = static_cast<int32_t>(constant->index + constant->offset);
    uniform.declaration_order = order;
    program_->uniforms.push_back(std::move(uniform));
    const uint32_t index = static_cast<uint32_t>(program_->uniforms.size() - 1);
    binding.kind = Binding::Kind::kUniform;
    binding.uniform = index;
    Bind(decl, binding);
    return index;
}

Binding& Lowerer::DeclareStatic(const VarDecl* decl) {
    // Bound before its initializer is lowered, so a static that names itself reads zero.
    Binding& binding = Bind(decl, Binding{});
    binding.type = decl->type;
    const Type* inner = Innermost(decl->type);
    if (!inner || inner->IsObject()) return binding;
    if (decl->initializer && !CheckWhole(decl->type, decl->where)) return binding;

    // The initializer runs in the prologue, outside whatever is being lowered now.
    ir::Block* block = b_.SetBlock(&prologue_);
    const SourceLocation where = b_.where();
    const uint32_t loop_depth = loop_depth_;
    const bool case_list = in_case_list_;
    std::vector<PendingExit> pending;
    std::vector<BreakTarget> targets;
    pending.swap(pending_);
    targets.swap(break_targets_);
    loop_depth_ = 0;

    // Too large a static starts undefined rather than as thousands of zero stores.
    RValue value = decl->initializer ? LowerInitializer(decl->initializer.get(), decl->type)
                                     : ZeroValue(decl->type);
    Binding made;
    made.type = decl->type;
    if ((decl->type_syntax.modifiers & kModConst) && !LayoutOf(decl->type).has_arrays) {
        made.kind = Binding::Kind::kValue;
        made.value = value;
    } else {
        made.kind = Binding::Kind::kVariables;
        made.variables = NewVariables(decl->name, decl->type);
        StoreWhole(made.variables, decl->type, value);
    }

    pending.swap(pending_);
    targets.swap(break_targets_);
    loop_depth_ = loop_depth;
    in_case_list_ = case_list;
    b_.SetBlock(block);
    b_.SetWhere(where);
    global_values_end_ = static_cast<ir::ValueId>(program_->values.size());
    return Bind(decl, made);
}

}  // namespace hlsl::lower
