// float3(...), float2x2(...), vector<float, 3>(...): the arguments' components,
// flattened, must fill the type exactly. They keep their own types; lowering
// takes them apart component by component.
#include "semantic/analysis.h"

namespace hlsl::semantic {

const Type* Analysis::CheckConstructor(CallExpr& call, const Type* type) {
    if (type->cls == TypeClass::kError) return type;
    if (!type->IsNumeric()) {
        Error(call.callee_where,
              "'" + TypeName(type) + "' has no constructor; initialize it with { }");
        return types_->Error();
    }
    uint64_t components = 0;
    for (const ExprPtr& argument : call.arguments) {
        const Type* t = argument->type;
        if (!t->IsNumeric() && !(t->IsComposite() && !HasObjects(t))) {
            Error(argument->where,
                  "a '" + TypeName(t) + "' cannot build a '" + TypeName(type) + "'");
            return types_->Error();
        }
        components += SlotCount(t);
    }
    const uint64_t needed = SlotCount(type);
    // float(v) and int(v) read like casts: they take the first component (a
    // truncating cast, so that lowering still sees one component).
    const bool scalar_cast = type->cls == TypeClass::kScalar && call.arguments.size() == 1 &&
                             call.arguments[0]->type->IsNumeric();
    if (!scalar_cast && components != needed) {
        Error(call.callee_where, TypeName(type) + " takes " + std::to_string(needed) +
                                     " components, but the arguments have " +
                                     std::to_string(components));
        return types_->Error();
    }
    if (scalar_cast && components != 1) WrapCast(call.arguments[0], type);
    call.target = CallExpr::Target::kConstructor;
    return type;
}

}  // namespace hlsl::semantic
