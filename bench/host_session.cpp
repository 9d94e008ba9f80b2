#include "host_session.h"

#include "d3d9/gl_api.h"
#include "file_text.h"
#include "headless_device.h"
#include "host_fixture.h"
#include "pipeline.h"
#include "probes.h"
#include "stand_in_testing.h"

namespace bench {

HostSession::HostSession()
    : directory_(std::make_unique<fixture::WorkingDirectory>()),
      device_(std::make_unique<fixture::HeadlessDevice>()) {
    if (device_->ok()) stand_in::testing::SetPresentInterval(Shell.device, 0);
}

HostSession::~HostSession() = default;

bool HostSession::ok() const { return device_->ok(); }

bool HostSession::Load(const std::string& shader_path) {
    source_ = fixture::FileText(shader_path);
    // On from before the save: the device may warm the new programs up on its own
    // thread after the save, and the load then adopts them. Either way the last
    // four sources are the two passes' vertex and pixel stages.
    SetSourceCapture(true);
    directory_->WriteShader(source_);
    LoadShaders();
    SetSourceCapture(false);
    const std::vector<std::string> sources = CapturedSources();
    if (!ShaderResources.scene_shader || !ShaderResources.final_shader || sources.size() < 4)
        return false;
    const size_t first = sources.size() - 4;
    scene_glsl_ = {sources[first], sources[first + 1]};
    final_glsl_ = {sources[first + 2], sources[first + 3]};
    return true;
}

void HostSession::Save(const std::string& text) { directory_->WriteShader(text); }

void HostSession::Save(const std::string& name, const std::string& text) {
    directory_->Write(name, text);
}

void HostSession::Frame() {
    // The main loop's turn: drain the queue, then draw.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    RenderFrame();
    glFinish();
}

void HostSession::Reload() {
    stand_in::testing::TapKey(VK_F5);
    Frame();
}

float HostSession::shader_time() const { return ShaderConstants[0]; }

}  // namespace bench
