// The values of an effect state block. Their names need not be declared
// (`MinFilter = Linear;`), so they are not checked as expressions; what
// Windows refuses in them is a call of a function, a cast to an object, and
// a shader compiled with more arguments than its uniform parameters.
#include "semantic/analysis.h"

namespace hlsl::semantic {

void Analysis::RefuseInStateValue(Expr& value) {
    switch (value.kind) {
        case ExprKind::kUnary: RefuseInStateValue(*static_cast<UnaryExpr&>(value).operand); return;
        case ExprKind::kBinary: {
            auto& binary = static_cast<BinaryExpr&>(value);
            RefuseInStateValue(*binary.left);
            RefuseInStateValue(*binary.right);
            return;
        }
        case ExprKind::kConditional: {
            auto& choice = static_cast<ConditionalExpr&>(value);
            RefuseInStateValue(*choice.condition);
            RefuseInStateValue(*choice.if_true);
            RefuseInStateValue(*choice.if_false);
            return;
        }
        case ExprKind::kCall: {
            auto& call = static_cast<CallExpr&>(value);
            // compile ps_2_0 f() and constructors stand as values.
            if (call.shader_profile.empty() && !call.type_syntax && !call.object) {
                Error(call.callee_where,
                      "a state value cannot call a function ('" + call.callee + "')");
                return;
            }
            if (!call.shader_profile.empty()) {
                CheckShaderCompile(call, true);
                return;
            }
            for (ExprPtr& argument : call.arguments)
                if (argument) RefuseInStateValue(*argument);
            return;
        }
        case ExprKind::kCast: {
            auto& cast = static_cast<CastExpr&>(value);
            if (cast.target) {
                const Type* target = ResolveTypeSyntax(*cast.target);
                if (target->IsObject()) {
                    Error(cast.where, "a state value cannot be cast to '" + TypeName(target) + "'");
                    return;
                }
            }
            RefuseInStateValue(*cast.operand);
            return;
        }
        case ExprKind::kMember: RefuseInStateValue(*static_cast<MemberExpr&>(value).object); return;
        case ExprKind::kIndex: {
            auto& index = static_cast<IndexExpr&>(value);
            RefuseInStateValue(*index.object);
            RefuseInStateValue(*index.index);
            return;
        }
        case ExprKind::kInitList:
            for (ExprPtr& element : static_cast<InitListExpr&>(value).elements)
                if (element) RefuseInStateValue(*element);
            return;
        default: return;
    }
}

}  // namespace hlsl::semantic
