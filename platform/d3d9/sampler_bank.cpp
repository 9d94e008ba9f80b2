/*
 * Turns Direct3D 9 sampler states into parameters of GL sampler objects. Set checks a value and
 * records it in the stage's StageState, then Apply rewrites the whole sampler from that record, so
 * the GL object follows the recorded state. The constructor binds each sampler to its unit once;
 * later changes reach draws through the same object, without rebinding here.
 */
#include "d3d9/sampler_bank.h"

#include "d3d9/d3d9_errors.h"
#include "d3d9/colour_to_rgba.h"

namespace stand_in::d3d9 {

namespace {

// The default case covers D3DTADDRESS_WRAP, the one remaining mode that Set lets through.
GLint AddressMode(DWORD mode) {
    switch (mode) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

// Filters beyond LINEAR (anisotropic and the rest) filter linearly.
bool IsLinear(DWORD filter) { return filter >= D3DTEXF_LINEAR; }

// GL folds the two Direct3D filters into one value: min LINEAR with mip POINT gives
// GL_LINEAR_MIPMAP_NEAREST. With mip NONE a filter without mipmaps is chosen, so only the base
// level is sampled.
GLint MinFilter(DWORD min, DWORD mip) {
    const bool linear = IsLinear(min);
    if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
    if (IsLinear(mip)) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

// Relies on the modes being consecutive, WRAP 1 to BORDER 4: 0 and D3DTADDRESS_MIRRORONCE, 5, are
// refused.
bool IsAddressMode(DWORD value) { return value >= D3DTADDRESS_WRAP && value <= D3DTADDRESS_BORDER; }

}  // namespace

SamplerBank::SamplerBank(const std::shared_ptr<GlOwner>& owner) {
    for (DWORD stage = 0; stage < kStageCount; ++stage) {
        samplers_[stage] = GlObject(owner, GlKind::kSampler);
        glBindSampler(stage, samplers_[stage].name());
        // Needed even before any Set: a new GL sampler starts with other filters than the Direct3D
        // defaults in StageState.
        Apply(stage);
    }
}

HRESULT SamplerBank::Set(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (stage >= kStageCount) return InvalidCall(Message::kSetSamplerStateStage);
    StageState& state = states_[stage];
    switch (type) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW:
            // Returns before the record changes, so a refused value leaves both the stage and its
            // sampler as they were.
            if (!IsAddressMode(value)) return InvalidCall(Message::kSetSamplerStateAddressMode);
            (type == D3DSAMP_ADDRESSU   ? state.address_u
             : type == D3DSAMP_ADDRESSV ? state.address_v
                                        : state.address_w) = value;
            break;
        case D3DSAMP_BORDERCOLOR: state.border = value; break;
        case D3DSAMP_MAGFILTER: state.mag = value; break;
        case D3DSAMP_MINFILTER: state.min = value; break;
        case D3DSAMP_MIPFILTER: state.mip = value; break;
        default: return InvalidCall(Message::kSetSamplerStateType);
    }
    Apply(stage);
    return S_OK;
}

void SamplerBank::Apply(DWORD stage) {
    const StageState& state = states_[stage];
    const GLuint sampler = samplers_[stage].name();
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(state.address_u));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(state.address_v));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(state.address_w));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        IsLinear(state.mag) ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(state.min, state.mip));
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, ColourToRgba(state.border).data());
}

std::array<GLuint, SamplerBank::kStageCount> SamplerBank::names() const {
    std::array<GLuint, kStageCount> names{};
    for (DWORD stage = 0; stage < kStageCount; ++stage) names[stage] = samplers_[stage].name();
    return names;
}

}  // namespace stand_in::d3d9
