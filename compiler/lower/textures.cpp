// The tex* functions and the texture methods. A plain sampler takes its
// dimension from the lookups that use it. D3D9 keeps 1D textures as 2D
// textures one texel high, so tex1D* sample in 2D at v = 0.5.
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

TextureCall Describe(const CallExpr* call) {
    const IntrinsicId id = call->intrinsic;
    if (id >= IntrinsicId::kSample && id <= IntrinsicId::kSampleLevel) {
        static const ir::SampleKind kMethods[4] = {ir::SampleKind::kPlain, ir::SampleKind::kBias,
                                                   ir::SampleKind::kGrad, ir::SampleKind::kLod};
        const SamplerDim dim =
            call->object && call->object->type ? call->object->type->sampler_dim : SamplerDim::k2D;
        return {IrSamplerDim(dim),
                kMethods[static_cast<int>(id) - static_cast<int>(IntrinsicId::kSample)],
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

bool Lowerer::LookupSampler(const CallExpr* call, uint32_t* sampler, uint32_t* element) {
    const Expr* sampler_expr = call->arguments[0].get();
    const ObjectRef named = ResolveObjects(sampler_expr).front();
    if (!CheckObject(named, sampler_expr)) return false;
    ObjectRef used = named;
    if (call->object) {
        const ObjectRef texture = ResolveObjects(call->object.get()).front();
        if (!CheckObject(texture, call->object.get())) return false;
        used = ObjectRef::Of(ObjectRef::Kind::kSampler, PairedSampler(texture, named), 0);
    }
    *sampler = used.index;
    *element = used.element;
    return true;
}

// Windows gives each texture and sampler pair a register of its own.
uint32_t Lowerer::PairedSampler(const ObjectRef& texture, const ObjectRef& sampler) {
    const auto key =
        std::make_tuple(texture.index, texture.element, sampler.index, sampler.element);
    const auto [found, added] =
        paired_samplers_.try_emplace(key, static_cast<uint32_t>(program_->samplers.size()));
    if (added) {
        const TextureObject& object = textures_[texture.index];
        AddSampler(ObjectName(texture), object.where, object.dim, 1, -1);
        ir::Sampler& made = program_->samplers.back();
        made.unbound = object.unbound;
        made.paired_with = static_cast<int32_t>(sampler.index);
        made.paired_element = sampler.element;
    }
    return found->second;
}

RValue Lowerer::LowerTextureCall(const CallExpr* call) {
    if (call->arguments.size() < 2) return ZeroValue(call->type);
    const TextureCall lookup = Describe(call);
    uint32_t sampler = 0;
    uint32_t element = 0;
    if (!LookupSampler(call, &sampler, &element)) return ZeroValue(call->type);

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
        result = b_.Sample(lookup.kind, lookup.dim, sampler, element,
                           {operands[0], operands[1], operands[2]});
    else
        result =
            b_.Sample(lookup.kind == ir::SampleKind::kGrad ? ir::SampleKind::kPlain : lookup.kind,
                      lookup.dim, sampler, element, {operands[0]});
    return Convert(Scalar(VectorType(ScalarKind::kFloat, 4), result), call->type);
}

}  // namespace hlsl::lower
