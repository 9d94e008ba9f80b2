// What Direct3D 9 draws with no pixel shader set, as far as the host's
// pre-transformed, textured, diffuse-less vertices reach: stage 0's default
// colour MODULATE(texture, diffuse) and alpha SELECTARG1(texture).
#pragma once

#include <memory>

#include "d3d9/draw_program.h"

namespace stand_in::d3d9 {

class FixedFunctionProgram {
public:
    // The owner's context must be current.
    bool Link(const std::shared_ptr<GlOwner>& owner);
    void PrepareDraw(bool stage0_has_texture, int target_width, int target_height, bool in_window);

private:
    DrawProgram program_;
    GLint has_texture_location_ = -1;
    int used_has_texture_ = -1;
};

}  // namespace stand_in::d3d9
