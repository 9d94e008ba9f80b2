// Samplers and the tex* functions. A plain sampler takes its dimension from
// the lookups that use it. D3D9 keeps 1D textures as 2D textures one texel
// high, so tex1D* sample in 2D at v = 0.5.
#include "lower/lowering_context.h"
#include "semantic/intrinsics.h"

namespace hlsl::lower {

namespace {

struct TextureCall {
    ir::SamplerDim dim;
    ir::SampleKind kind;
    bool one_dimensional;
    bool method;  // t.Sample(s, ...): the lod or bias is an argument of its own
};

const char* DimName(ir::SamplerDim dim) {
    switch (dim) {
        case ir::SamplerDim::k1D: return "1D";
        case ir::SamplerDim::k2D: return "2D";
        case ir::SamplerDim::k3D: return "3D";
        case ir::SamplerDim::kCube: return "CUBE";
    }
    return "2D";
}

ir::SamplerDim DimOf(SamplerDim dim) {
    switch (dim) {
        case SamplerDim::k3D: return ir::SamplerDim::k3D;
        case SamplerDim::kCube: return ir::SamplerDim::kCube;
        default: return ir::SamplerDim::k2D;
    }
}

TextureCall Describe(const CallExpr* call) {
    const IntrinsicId id = call->intrinsic;
    if (id >= IntrinsicId::kSample && id <= IntrinsicId::kSampleLevel) {
        static const ir::SampleKind kMethods[4] = {ir::SampleKind::kPlain, ir::SampleKind::kBias,
                                                   ir::SampleKind::kGrad, ir::SampleKind::kLod};
        const SamplerDim dim =
            call->object && call->object->type ? call->object->type->sampler_dim : SamplerDim::k2D;
        return {DimOf(dim), kMethods[static_cast<int>(id) - static_cast<int>(IntrinsicId::kSample)],
                dim == SamplerDim::k1D, true};
    }
    const int offset = static_cast<int>(id) - static_cast<int>(IntrinsicId::kTex1D);
    static const ir::SamplerDim kDims[4] = {ir::SamplerDim::k2D, ir::SamplerDim::k2D,
                                            ir::SamplerDim::k3D, ir::SamplerDim::kCube};
    // Per dimension: plain, bias, grad, lod, proj.
    static const ir::SampleKind kKinds[5] = {ir::SampleKind::kPlain, ir::SampleKind::kBias,
                                             ir::SampleKind::kGrad, ir::SampleKind::kLod,
                                             ir::SampleKind::kProj};
    TextureCall lookup{kDims[offset / 5], kKinds[offset % 5], offset / 5 == 0, false};
    if (lookup.kind == ir::SampleKind::kPlain && call->arguments.size() == 4)
        lookup.kind = ir::SampleKind::kGrad;  // tex2D(s, t, ddx, ddy)
    return lookup;
}

}  // namespace

bool Lowerer::LowerSamplerArgument(const Expr* expr, uint32_t* sampler, uint32_t* element) {
    switch (expr->kind) {
        case ExprKind::kCast:
            return LowerSamplerArgument(static_cast<const CastExpr*>(expr)->operand.get(), sampler,
                                        element);
        case ExprKind::kName: {
            const Binding* binding = FindBinding(static_cast<const NameExpr*>(expr)->decl);
            if (!binding || binding->kind != Binding::Kind::kSampler) break;
            *sampler = binding->sampler;
            *element = binding->sampler_element;
            return true;
        }
        case ExprKind::kIndex: {
            const auto* index = static_cast<const IndexExpr*>(expr);
            if (!LowerSamplerArgument(index->object.get(), sampler, element)) return false;
            int64_t position = 0;
            if (!b_.IsConstantScalarInt(Single(LowerExpr(index->index.get())), &position)) {
                Error(index->index->where, "an array of samplers needs a constant index in ps_3_0");
                return false;
            }
            const ir::Sampler& declared = program_->samplers[*sampler];
            if (position < 0 || *element + position >= declared.count) {
                Error(index->index->where, "sampler index " + std::to_string(position) +
                                               " is outside '" + declared.name + "'");
                return false;
            }
            *element += static_cast<uint32_t>(position);
            return true;
        }
        default: break;
    }
    Error(expr->where, "a texture lookup needs a sampler");
    return false;
}

// t.Sample(s, ...) on a `static` texture that is never given one: the
// texture nothing binds.
const VarDecl* Lowerer::StaticTextureOf(const CallExpr* call) const {
    const Expr* object = call->object.get();
    if (!object || object->kind != ExprKind::kName) return nullptr;
    const VarDecl* decl = static_cast<const NameExpr*>(object)->decl;
    const bool unbound = decl && (decl->type_syntax.modifiers & kModStatic) && !decl->initializer &&
                         !decl->is_assigned;
    return unbound ? decl : nullptr;
}

uint32_t Lowerer::UnboundSampler(const VarDecl* texture) {
    const auto [found, added] =
        unbound_samplers_.try_emplace(texture, static_cast<uint32_t>(program_->samplers.size()));
    if (added) {
        ir::Sampler sampler;
        sampler.name = texture->name;
        sampler.where = texture->where;
        sampler.unbound = true;
        sampler.declaration_order = found->second;
        program_->samplers.push_back(std::move(sampler));
        sampler_dim_known_.push_back(false);
    }
    return found->second;
}

RValue Lowerer::LowerTextureCall(const CallExpr* call) {
    if (call->arguments.size() < 2) return ZeroValue(call->type);
    uint32_t sampler = 0;
    uint32_t element = 0;
    if (!LowerSamplerArgument(call->arguments[0].get(), &sampler, &element))
        return ZeroValue(call->type);
    const TextureCall lookup = Describe(call);
    if (const VarDecl* texture = StaticTextureOf(call)) {
        sampler = UnboundSampler(texture);
        element = 0;
    }

    ir::Sampler& declared = program_->samplers[sampler];
    if (!sampler_dim_known_[sampler]) {
        declared.dim = lookup.dim;
        sampler_dim_known_[sampler] = true;
    } else if (declared.dim != lookup.dim) {
        Error(call->where, "'" + declared.name + "' is sampled both as " + DimName(declared.dim) +
                               " and as " + DimName(lookup.dim));
        return ZeroValue(call->type);
    }

    ir::ValueId operands[3];
    size_t count = 0;
    for (size_t i = 1; i < call->arguments.size() && count < 3; ++i)
        operands[count++] = Single(LowerExpr(call->arguments[i].get()));
    b_.SetWhere(call->where);
    const ir::ValueId half = b_.Float(0.5f);
    const ir::ValueId zero = b_.Float(0.0f);
    const auto padded = [&](ir::ValueId coordinate, uint8_t width, ir::ValueId fill) {
        ir::ValueId pieces[4] = {coordinate, fill, fill, fill};
        const uint8_t have = b_.TypeOf(coordinate).width;
        return have >= width ? coordinate
                             : b_.Construct({ir::Scalar::kFloat, width}, pieces, 1 + width - have);
    };
    const bool carries_w = lookup.kind == ir::SampleKind::kLod ||
                           lookup.kind == ir::SampleKind::kBias ||
                           lookup.kind == ir::SampleKind::kProj;
    if (lookup.method && carries_w && count == 2) {
        // t.SampleLevel(s, uv, lod) is tex2Dlod(s, float4(uv, 0, lod)).
        const ir::ValueId xyz =
            padded(lookup.one_dimensional ? padded(operands[0], 2, half) : operands[0], 3, zero);
        const ir::ValueId pieces[2] = {xyz, operands[1]};
        operands[0] = b_.Construct({ir::Scalar::kFloat, 4}, pieces, 2);
        count = 1;
    } else if (lookup.one_dimensional) {
        // (u, 0.5): the middle of a texture one texel high; gradients have no v extent.
        for (size_t i = 0; i < count; ++i) {
            const ir::ValueId u = b_.Component(operands[i], 0);
            if (i == 0 && carries_w) {
                const ir::ValueId w = b_.TypeOf(operands[i]).width == 4
                                          ? b_.Component(operands[i], 3)
                                          : b_.Float(1.0f);
                const ir::ValueId v =
                    lookup.kind == ir::SampleKind::kProj ? b_.Binary(ir::Op::kMul, half, w) : half;
                const ir::ValueId pieces[4] = {u, v, zero, w};
                operands[i] = b_.Construct({ir::Scalar::kFloat, 4}, pieces, 4);
            } else {
                const ir::ValueId pieces[2] = {u, i == 0 ? half : zero};
                operands[i] = b_.Construct({ir::Scalar::kFloat, 2}, pieces, 2);
            }
        }
    }
    ir::ValueId result;
    if (lookup.kind == ir::SampleKind::kGrad && count == 3)
        result = b_.Sample(lookup.kind, sampler, element, {operands[0], operands[1], operands[2]});
    else
        result =
            b_.Sample(lookup.kind == ir::SampleKind::kGrad ? ir::SampleKind::kPlain : lookup.kind,
                      sampler, element, {operands[0]});
    return Convert(Scalar(VectorType(ScalarKind::kFloat, 4), result), call->type);
}

}  // namespace hlsl::lower
