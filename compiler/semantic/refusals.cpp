// What the Windows compiler refuses for ps_3_0 beyond type errors: bitwise
// operators, the intrinsics of later shader models, noise in a pixel shader,
// and attributes given twice or in conflict.
#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

// Attributes that cannot apply together; the second one named is refused.
constexpr std::pair<std::string_view, std::string_view> kConflicts[] = {
    {"loop", "unroll"}, {"fastopt", "unroll"}, {"branch", "flatten"}};

}  // namespace

void Analysis::RefuseBitwise(SourceLocation where) {
    Error(where, "bitwise operations are not supported in ps_3_0");
}

bool Analysis::RefuseUnavailableIntrinsic(const CallExpr& call, const IntrinsicInfo& info) {
    switch (info.availability) {
        case Availability::kAvailable: return false;
        case Availability::kNotInPixelShaders:
            Error(call.callee_where, call.callee + " is not available in pixel shaders");
            return true;
        case Availability::kShaderModel4:
        case Availability::kShaderModel5: break;
    }
    const char* model = info.availability == Availability::kShaderModel4 ? "4" : "5";
    Error(call.callee_where, "'" + call.callee + "' is not available in ps_3_0 (shader model " +
                                 model + " and later)");
    return true;
}

void Analysis::CheckAttributes(std::vector<Attribute>& attributes, bool on_loop) {
    for (size_t i = 0; i < attributes.size(); ++i) {
        Attribute& attribute = attributes[i];
        // Arguments are expressions even when the attribute means nothing here.
        reading_attribute_ = true;
        for (ExprPtr& argument : attribute.arguments)
            if (argument) Check(*argument);
        reading_attribute_ = false;
        for (size_t j = 0; j < i; ++j) {
            const std::string& earlier = attributes[j].name;
            if (earlier == attribute.name) {
                Error(attribute.where, "attribute '" + attribute.name + "' is given twice");
                break;
            }
            bool conflict = false;
            for (const auto& [a, b] : kConflicts)
                conflict = conflict || (earlier == a && attribute.name == b) ||
                           (earlier == b && attribute.name == a);
            if (conflict) {
                Error(attribute.where,
                      "attribute '" + attribute.name + "' conflicts with '" + earlier + "'");
                break;
            }
        }
        if (on_loop && attribute.name == "unroll" && attribute.arguments.size() == 1 &&
            attribute.arguments[0] && attribute.arguments[0]->type &&
            attribute.arguments[0]->type->cls != TypeClass::kError) {
            const std::optional<int64_t> count = EvaluateInteger(*attribute.arguments[0]);
            if (!count || *count < 0)
                Error(attribute.arguments[0]->where, "unroll needs a constant count");
        }
    }
}

}  // namespace hlsl::semantic
