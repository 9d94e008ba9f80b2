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

// The device's vertex stage for a pixel stage that reads `inputs`.
std::string VertexStageSource(const std::vector<VaryingInput>& inputs);

// Compiles and links in the current context; 0 on failure, described in
// `log` when it is given.
GLuint LinkProgramObject(const std::string& vertex_source, const std::string& pixel_source,
                         std::string* log);

// Texture unit N for the sampler of register N, in the current context.
void BindSamplerUnits(GLuint program, const std::vector<SamplerBinding>& bindings);

class DrawProgram {
public:
    // Compiles and links; on failure writes the sources with line numbers and
    // the driver's log to standard error. The owner's context must be current.
    bool Link(const std::shared_ptr<GlOwner>& owner, const std::vector<VaryingInput>& inputs,
              const std::string& pixel_stage_source);
    // Takes over a program linked from the same sources elsewhere.
    void Adopt(const std::shared_ptr<GlOwner>& owner, GLuint program);
    GLuint name() const { return program_.name(); }
    // Makes the program current for a draw into a target of this size; a
    // target in the window has its top row at GL's top, a texture at GL's row 0.
    void Use(int target_width, int target_height, bool in_window);

private:
    GlObject program_;
    GLint viewport_location_ = -1;
    int used_width_ = -1;
    int used_height_ = -1;
    bool used_in_window_ = false;
};

}  // namespace stand_in::d3d9
