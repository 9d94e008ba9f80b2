// tex1D ... texCUBEproj and the texture methods: the sampler's dimension, the
// coordinates' types, and which sampler each call uses (a plain `sampler`
// takes its dimension from the calls, decided over the call tree).
#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

// The order of Form must match the order of the five ids of each dimension, as Describe casts a
// remainder straight to it.
struct TextureFunction {
    SamplerDim dim;
    enum class Form : uint8_t { kPlain, kBias, kGrad, kLod, kProj } form;
};

TextureFunction Describe(IntrinsicId id) {
    // Valid only for kTex1D to kTexCUBEproj. For kTex2Dlod the offset is 8: 8 / 5 = 1 picks k2D
    // and 8 % 5 = 3 picks kLod.
    const int offset = static_cast<int>(id) - static_cast<int>(IntrinsicId::kTex1D);
    static constexpr SamplerDim kDims[] = {SamplerDim::k1D, SamplerDim::k2D, SamplerDim::k3D,
                                           SamplerDim::kCube};
    // Each dimension's five forms sit together, in IntrinsicId order.
    return {kDims[offset / 5], static_cast<TextureFunction::Form>(offset % 5)};
}

// A cube lookup takes a three-part direction, so it shares the size of a 3D coordinate.
uint32_t CoordinateSize(SamplerDim dim) {
    switch (dim) {
        case SamplerDim::k1D: return 1;
        case SamplerDim::k2D: return 2;
        default: return 3;
    }
}

const char* SamplerTypeName(SamplerDim dim) {
    switch (dim) {
        case SamplerDim::k1D: return "sampler1D";
        case SamplerDim::k2D: return "sampler2D";
        case SamplerDim::k3D: return "sampler3D";
        case SamplerDim::kCube: return "samplerCUBE";
        case SamplerDim::kAny: break;
    }
    return "sampler";
}

}  // namespace

namespace {

// Looks through arrays and nested structs, so a struct whose inner struct has an array of samplers
// counts as holding objects. A null type holds none.
bool HoldsObjects(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    if (!type) return false;
    if (type->cls == TypeClass::kSampler || type->cls == TypeClass::kTexture) return true;
    if (type->cls != TypeClass::kStruct || !type->structure) return false;
    for (const StructField& field : type->structure->fields)
        if (HoldsObjects(field.type)) return true;
    return false;
}

}  // namespace

// Does not look at the storage class itself, so callers must pass static globals only. A bare
// static sampler passes, because the innermost type has to be a struct.
void Analysis::RefuseStaticStructOfObjects(const VarDecl& global) {
    const Type* inner = global.type;
    while (inner && inner->cls == TypeClass::kArray) inner = inner->element;
    if (inner && inner->cls == TypeClass::kStruct && HoldsObjects(inner))
        Error(global.where, "'" + global.name +
                                "' is a static struct holding a sampler or texture, which ps_3_0 "
                                "refuses; declare it without static");
}

// Traces a sampler expression to a global or to a parameter of the function being checked.
// Anything else, such as a local variable, leaves the reference without either, and callers test
// Valid() before they store it.
SamplerRef Analysis::SamplerOf(const Expr& expr) const {
    const VarDecl* root = RootVariable(expr);
    SamplerRef ref;
    if (!root) return ref;
    if (root->is_global) {
        ref.global = root;
    } else if (root->is_parameter && function_.decl) {
        const auto& parameters = function_.decl->parameters;
        // The position is stored, not the declaration, so that it can be matched with the argument
        // positions CallUserFunction records in its call sites.
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].get() == root) ref.parameter = static_cast<int>(i);
    }
    return ref;
}

void Analysis::RecordSamplerUse(const Expr& sampler, SamplerDim dim, SourceLocation where,
                                IntrinsicId call) {
    // Outside a function that is being recorded there is nowhere to keep the use.
    if (!function_.info) return;
    const SamplerRef ref = SamplerOf(sampler);
    if (ref.Valid()) function_.info->sampler_uses.push_back({ref, dim, where, call});
}

const Type* Analysis::CheckTextureIntrinsic(CallExpr& call, IntrinsicId id) {
    const TextureFunction function = Describe(id);
    using Form = TextureFunction::Form;
    // Only the explicit grad ids set this. tex2D with four arguments stays kPlain, but its
    // coordinate gets the same size either way.
    const bool grad_form = function.form == Form::kGrad;
    // The table's counts are checked; the plain forms take 2 or 4.
    if (function.form == Form::kPlain && call.arguments.size() == 3) {
        // The table can only state a range, 2 to 4, so the gap in the middle has to be refused
        // here: one gradient without the other has no meaning.
        Error(call.callee_where, "'" + call.callee + "' takes 2 or 4 arguments, not 3");
        return types_->Error();
    }
    const Expr& sampler = *call.arguments[0];
    const Type* type = sampler.type;
    const VarDecl* root = RootVariable(sampler);
    // A sampler expression without a root variable has no name to quote in the messages below.
    const std::string what = root ? "'" + root->name + "'" : "the first argument";
    if (type->cls != TypeClass::kSampler || type->comparison) {
        Error(sampler.where, "'" + call.callee + "' needs a sampler, but " + what + " is a '" +
                                 TypeName(type) + "'");
        return types_->Error();
    }
    // A plain sampler takes its dimension from the call that uses it.
    const bool plain = type->sampler_dim == SamplerDim::kAny;
    // A sampler declared with a dimension must match the function exactly; sampler2D passed to
    // tex3D is refused.
    if (!plain && type->sampler_dim != function.dim) {
        Error(call.callee_where,
              call.callee + " needs a " + SamplerTypeName(function.dim) + ", but " + what + " is " +
                  (plain ? std::string("a plain sampler")
                         : "a " + std::string(SamplerTypeName(type->sampler_dim))));
        return types_->Error();
    }
    // tex2D and tex2Dgrad get 2, tex1D gets 1, and tex2Dlod gets 4, because the bias, lod and proj
    // forms carry their extra value in the fourth component.
    const uint32_t size =
        function.form == Form::kPlain || grad_form ? CoordinateSize(function.dim) : 4;
    const Type* coordinate =
        size == 1 ? types_->Scalar(ScalarKind::kFloat) : types_->Vector(ScalarKind::kFloat, size);
    // Gradients are coerced to the coordinate's type too, as they have one part per dimension.
    for (size_t i = 1; i < call.arguments.size(); ++i) {
        // Tested before Coerce so that a sampler or struct passed here gets a message about
        // coordinates.
        if (!call.arguments[i]->type->IsNumeric()) {
            Error(call.arguments[i]->where, "'" + call.callee + "' needs a coordinate, not '" +
                                                TypeName(call.arguments[i]->type) + "'");
            return types_->Error();
        }
        if (!Coerce(call.arguments[i], coordinate)) return types_->Error();
    }
    // Recorded only once every argument has passed, so a failed call does not influence the
    // dimension a plain sampler is given. Samplers with a declared dimension need no record.
    if (plain) RecordSamplerUse(sampler, function.dim, call.callee_where, id);
    return types_->Vector(ScalarKind::kFloat, 4);
}

const Type* Analysis::CheckObjectMethod(CallExpr& call, const Type* object) {
    const bool typed_texture =
        object->cls == TypeClass::kTexture && object->sampler_dim != SamplerDim::kAny;
    // An untyped texture is not looked up at all, which leaves method null and selects the message
    // about declaring a typed one.
    const IntrinsicInfo* method = typed_texture ? FindTextureMethod(call.callee) : nullptr;
    if (method && method->availability == Availability::kAvailable)
        return RequireArgumentCount(call, method->least, method->most)
                   ? CheckTextureMethod(call, method->id)
                   : types_->Error();
    // Shared start of three messages: unknown method, method that ps_3_0 lacks, and untyped
    // texture. The branches below append the reason where there is one.
    std::string text = "'" + TypeName(object) + "' has no method '" + call.callee + "'";
    if (object->cls == TypeClass::kTexture && !typed_texture)
        text +=
            ": an untyped texture only names a texture for sampler_state; declare it "
            "Texture1D, Texture2D, Texture3D or TextureCube to sample it";
    else if (method)
        text += " in ps_3_0, which samples with Sample, SampleBias, SampleGrad and SampleLevel";
    Error(call.callee_where, text);
    return types_->Error();
}

const Type* Analysis::CheckTextureMethod(CallExpr& call, IntrinsicId id) {
    // The sampler, the coordinate, then a bias, a level or two gradients (counted by the table).
    const Type* texture = call.object->type;
    const Type* sampler = call.arguments[0]->type;
    // The dimension comes from the texture, so the sampler must have none: a sampler2D is refused
    // here even for a Texture2D. For the same reason no sampler use is recorded.
    if (sampler->cls != TypeClass::kSampler || sampler->sampler_dim != SamplerDim::kAny ||
        sampler->comparison) {
        Error(call.arguments[0]->where,
              "'" + call.callee + "' needs a SamplerState, not '" + TypeName(sampler) + "'");
        return types_->Error();
    }
    const Type* coordinate =
        texture->sampler_dim == SamplerDim::k1D
            ? types_->Scalar(ScalarKind::kFloat)
            : types_->Vector(ScalarKind::kFloat, CoordinateSize(texture->sampler_dim));
    const bool scalar_extra = id == IntrinsicId::kSampleBias || id == IntrinsicId::kSampleLevel;
    for (size_t i = 1; i < call.arguments.size(); ++i) {
        // Argument 2 is the bias of SampleBias or the level of SampleLevel and becomes one float.
        // In SampleGrad, arguments 2 and 3 are gradients and take the coordinate's type, float2
        // for a Texture2D.
        const Type* wanted =
            scalar_extra && i == 2 ? types_->Scalar(ScalarKind::kFloat) : coordinate;
        if (!call.arguments[i]->type->IsNumeric()) {
            Error(call.arguments[i]->where, "'" + call.callee + "' needs a coordinate, not '" +
                                                TypeName(call.arguments[i]->type) + "'");
            return types_->Error();
        }
        if (!Coerce(call.arguments[i], wanted)) return types_->Error();
    }
    // CheckObjectMethod hands this result straight back to CheckCall, so the call has to be marked
    // as an intrinsic here, after the last check that can fail.
    call.target = CallExpr::Target::kIntrinsic;
    call.intrinsic = id;
    return types_->Vector(ScalarKind::kFloat, 4);
}

}  // namespace hlsl::semantic
