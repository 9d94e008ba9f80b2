// The baseline: the smallest program that shows the host's picture. The
// same two GLSL passes the device generated, the scene into an 800 x 600
// RGBA32F texture, the final pass straight into the window; with no display,
// into an 800 x 600 RGBA8 texture on a surfaceless EGL context.
#pragma once

#include <memory>
#include <string>

namespace bench {

struct GlslProgram {
    std::string vertex;
    std::string pixel;
};

// The two passes, built in the current context.
class RawGlPasses {
public:
    // Empty (reason on standard error) when a program does not build. With
    // `into_window` the final pass draws into framebuffer 0, top row up.
    static std::unique_ptr<RawGlPasses> Create(const GlslProgram& scene,
                                               const GlslProgram& final_pass, bool into_window);
    ~RawGlPasses();
    RawGlPasses(const RawGlPasses&) = delete;
    RawGlPasses& operator=(const RawGlPasses&) = delete;

    // Both passes with `time` in c0.
    void Draw(float time);

private:
    struct Gl;
    RawGlPasses() = default;
    std::unique_ptr<Gl> gl_;
};

// The passes with no display, finished each frame as the host loop is.
class RawGlFrames {
public:
    // Empty (reason on standard error) when EGL or a program fails.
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
    RawGlFrames() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<RawGlPasses> passes_;
};

// Child: the passes (DIRECTORY/{scene,final}.{vert,frag}) in an 800 x 600
// GLX window on $DISPLAY, swap interval 0, presenting until ended.
int RunRawWindowChild(const std::string& glsl_directory);

}  // namespace bench
