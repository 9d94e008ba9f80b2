#include "d3d9/fixed_function.h"

namespace stand_in::d3d9 {

namespace {

// Without a diffuse component the diffuse colour is white, and a stage with
// no texture reads D3DTA_TEXTURE as the diffuse colour: white again.
constexpr const char* kPixelStage = R"(#version 330
in vec2 fx_in_0;
uniform sampler2D fx_sampler_0;
uniform bool fx_stage0_has_texture;
layout(location = 0) out vec4 fx_colour;
void main() {
    fx_colour = fx_stage0_has_texture ? texture(fx_sampler_0, fx_in_0) : vec4(1.0);
}
)";

}  // namespace

bool FixedFunctionProgram::Link(const std::shared_ptr<GlOwner>& owner) {
    const VaryingInput texcoord0{0, VaryingInput::Base::kFloat, 2};
    if (!program_.Link(owner, {texcoord0}, kPixelStage)) return false;
    BindSamplerUnits(program_.name(), {{0, 1}});
    has_texture_location_ = glGetUniformLocation(program_.name(), "fx_stage0_has_texture");
    return true;
}

void FixedFunctionProgram::PrepareDraw(bool stage0_has_texture, int target_width, int target_height,
                                       bool in_window) {
    program_.Use(target_width, target_height, in_window);
    if (used_has_texture_ == int{stage0_has_texture}) return;
    glUniform1i(has_texture_location_, stage0_has_texture ? 1 : 0);
    used_has_texture_ = stage0_has_texture;
}

}  // namespace stand_in::d3d9
