// The host's own frame loop in-process: a headless device as the host's
// device, a scratch working directory holding main.fx, vsync off.
#pragma once

#include <memory>
#include <string>

#include "raw_gl_frames.h"

namespace fixture {
class HeadlessDevice;
class WorkingDirectory;
}  // namespace fixture

namespace bench {

class HostSession {
public:
    HostSession();
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    bool ok() const;
    // Copies the shader in as main.fx and loads it as the host does at start;
    // false when the scene pass did not load. Keeps the GLSL the device made.
    bool Load(const std::string& shader_path);
    const std::string& source() const { return source_; }  // as loaded
    // Saves new text over main.fx, or over another file beside it, as the
    // author's editor does.
    void Save(const std::string& text);
    void Save(const std::string& name, const std::string& text);
    const GlslProgram& scene_glsl() const { return scene_glsl_; }
    const GlslProgram& final_glsl() const { return final_glsl_; }

    // One turn of the main loop (messages, RenderFrame) and the GPU finished.
    void Frame();
    // F5, then the frame that reloads.
    void Reload();
    // The c0.x the host uploads.
    float shader_time() const;

private:
    std::unique_ptr<fixture::WorkingDirectory> directory_;
    std::unique_ptr<fixture::HeadlessDevice> device_;
    GlslProgram scene_glsl_;
    GlslProgram final_glsl_;
    std::string source_;
};

}  // namespace bench
