// The device's sampler states, one GL sampler object per stage, bound to the
// texture unit of the same number so they apply to whatever texture is set.
#pragma once

#include <array>
#include <memory>

#include "d3d9/gl_object.h"
#include "d3d9_api.h"

namespace stand_in::d3d9 {

class SamplerBank {
public:
    static constexpr DWORD kStageCount = 16;

    // The owner's context must be current.
    explicit SamplerBank(const std::shared_ptr<GlOwner>& owner);
    HRESULT Set(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value);
    // The GL sampler object of each stage.
    std::array<GLuint, kStageCount> names() const;

private:
    // Direct3D 9's defaults.
    struct StageState {
        DWORD address_u = D3DTADDRESS_WRAP;
        DWORD address_v = D3DTADDRESS_WRAP;
        DWORD address_w = D3DTADDRESS_WRAP;
        D3DCOLOR border = 0;
        DWORD mag = D3DTEXF_POINT;
        DWORD min = D3DTEXF_POINT;
        DWORD mip = D3DTEXF_NONE;
    };

    void Apply(DWORD stage);

    std::array<StageState, kStageCount> states_;
    std::array<GlObject, kStageCount> samplers_;
};

}  // namespace stand_in::d3d9
