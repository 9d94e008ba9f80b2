// A linked program for the device's draws: the device's own vertex stage,
// generated to feed exactly the varyings the pixel stage reads, and a pixel
// stage (a translated pixel shader or the fixed-function default).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/gl_object.h"
#include "shader_blob.h"

namespace stand_in::d3d9 {

class DrawProgram {
public:
    // Compiles and links; on failure writes the sources with line numbers and
    // the driver's log to standard error. The owner's context must be current.
    bool Link(const std::shared_ptr<GlOwner>& owner, const std::vector<VaryingInput>& inputs,
              const std::string& pixel_stage_source);
    // Texture unit N for the sampler of register N.
    void BindSamplers(const std::vector<SamplerBinding>& bindings);
    GLuint name() const { return program_.name(); }
    // Makes the program current for a draw into a target of this size.
    void Use(int target_width, int target_height);

private:
    GlObject program_;
    GLint target_size_location_ = -1;
    int used_width_ = -1;
    int used_height_ = -1;
};

}  // namespace stand_in::d3d9
