// The baseline: a minimal OpenGL program drawing the host's two passes with
// the GLSL the device generated, on its own surfaceless EGL context, into the
// same targets (an 800 x 600 RGBA32F texture, an 800 x 600 RGBA8 back buffer
// with D24S8), finishing each frame as the host loop is finished.
#pragma once

#include <memory>
#include <string>

namespace bench {

struct GlslProgram {
    std::string vertex;
    std::string pixel;
};

class RawGlFrames {
public:
    // Empty (ok() false, reason on standard error) when EGL or a program fails.
    static std::unique_ptr<RawGlFrames> Create(const GlslProgram& scene,
                                               const GlslProgram& final_pass);
    ~RawGlFrames();
    RawGlFrames(const RawGlFrames&) = delete;
    RawGlFrames& operator=(const RawGlFrames&) = delete;

    // Makes this context current for a run and gives the caller's back after.
    class Scope {
    public:
        explicit Scope(RawGlFrames& frames);
        ~Scope();

    private:
        void* display_;
        void* context_;
        void* draw_;
        void* read_;
    };

    // One frame with `time` in c0, inside a Scope.
    void Frame(float time);

private:
    struct Gl;
    RawGlFrames() = default;
    std::unique_ptr<Gl> gl_;
};

}  // namespace bench
