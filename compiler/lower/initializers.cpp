// Initializer lists and constructors: their leaves flatten into one stream of
// components, which fills the initialised type part by part, each component
// converted to the part's kind. Nested braces only group; they do not align.
#include "lower/lowering_context.h"

namespace hlsl::lower {

void Lowerer::AppendComponents(const Expr* expr, ComponentStream* stream) {
    if (expr->kind == ExprKind::kInitList) {
        for (const ExprPtr& element : static_cast<const InitListExpr*>(expr)->elements)
            AppendComponents(element.get(), stream);
        return;
    }
    AppendComponents(LowerExpr(expr), stream);
}

RValue Lowerer::Fill(const Type* type, const ComponentStream& stream) {
    if (stream.size() == 1 && type->ComponentCount() > 1) {
        // `float4 v = {x};` and float4(x) spread x as a cast does.
        const ir::ValueId x = b_.Component(stream[0].value, stream[0].component);
        return Convert(Scalar(ScalarType(HlslScalar(b_.TypeOf(x).scalar)), x), type);
    }
    return Pack(type, stream, 0);
}

RValue Lowerer::LowerInitializer(const Expr* initializer, const Type* type) {
    if (initializer->kind != ExprKind::kInitList) return Convert(LowerExpr(initializer), type);
    ComponentStream stream;
    AppendComponents(initializer, &stream);
    b_.SetWhere(initializer->where);
    return Fill(type, stream);
}

RValue Lowerer::LowerConstructor(const CallExpr* call) {
    ComponentStream stream;
    for (const ExprPtr& argument : call->arguments) AppendComponents(argument.get(), &stream);
    b_.SetWhere(call->where);
    return Fill(call->type, stream);
}

}  // namespace hlsl::lower
