// The device's own first draw of the programs its cache made ready (see
// program_cache.h). After a pass, with it rasterising on the driver's
// threads, or at Present, each is drawn once where it will draw, as a
// quad of no area: no pixel changes, and the first frame after F5 finds the
// driver's work for this context done.
#include <algorithm>

#include "d3d9/device.h"
#include "d3d9/layer_state.h"
#include "program_cache.h"

namespace stand_in::d3d9 {

namespace {

// x, y, z, rhw, u, v: four vertices on one point.
constexpr float kZeroAreaQuad[4 * 6] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0,
                                        0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};

void DrawZeroArea(GLuint program, GLuint framebuffer, GLint first) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLE_STRIP, first, 4);
}

}  // namespace

void Device::JoinRegistry() {
    const std::lock_guard<std::mutex> lock(Layer().registry_mutex);
    Layer().registry.push_back(this);
}

void Device::LeaveRegistry() {
    const std::lock_guard<std::mutex> lock(Layer().registry_mutex);
    std::vector<Device*>& registry = Layer().registry;
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

// Render targets as the host's: the scene's float texture and the back
// buffer's; and a float texture to sample, as the host samples the scene.
bool Device::MakeWarmDrawTargets() {
    constexpr UINT kSize = ProgramCache::kTextureSize;
    const auto make = [&](D3DFORMAT format, DWORD usage, Texture** texture) {
        return SUCCEEDED(
            Texture::Create(owner_, kSize, kSize, 1, usage, format, D3DPOOL_DEFAULT, texture));
    };
    return make(D3DFMT_A32B32G32R32F, D3DUSAGE_RENDERTARGET, &warm_float_target_) &&
           make(D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, &warm_back_target_) &&
           make(D3DFMT_A32B32G32R32F, 0, &warm_sampled_);
}

void Device::DrawNewlyWarmedPrograms(bool next_frame_in_window) {
    if (!program_cache_) return;
    GLint first = -1;
    program_cache_->ForEachNewlyReady([&](const WarmProgram& programs,
                                          const std::vector<SamplerBinding>& samplers,
                                          D3DFORMAT format) {
        if (first < 0) {
            // What the frame drew rasterises meanwhile.
            glFlush();
            first = vertices_->Append(kZeroAreaQuad, 4);
        }
        BindToSampledUnits(warm_sampled_->gl_texture(), samplers);
        if (format == D3DFMT_A32B32G32R32F) {
            DrawZeroArea(programs.program, warm_float_target_->framebuffer(), first);
            return;
        }
        if (next_frame_in_window)
            DrawZeroArea(programs.window_program ? programs.window_program : programs.program, 0,
                         first);
        else
            DrawZeroArea(programs.program, warm_back_target_->framebuffer(), first);
    });
    if (first < 0) return;
    for (DWORD stage = 0; stage < SamplerBank::kStageCount; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, textures_[stage] ? textures_[stage]->gl_texture() : 0);
    }
    BindRenderTarget();
}

}  // namespace stand_in::d3d9

namespace stand_in {

D3DFORMAT TargetFormatDrawnBy(const std::vector<uint32_t>& blob) {
    if (blob.size() < sizeof(ShaderBlobHeader) / 4) return D3DFMT_UNKNOWN;
    const uint64_t digest = d3d9::BlobDigest(blob.data());
    const std::lock_guard<std::mutex> lock(d3d9::Layer().registry_mutex);
    for (d3d9::Device* device : d3d9::Layer().registry) {
        const D3DFORMAT format = device->program_cache()->FormatDrawnBy(digest);
        if (format != D3DFMT_UNKNOWN) return format;
    }
    return D3DFMT_UNKNOWN;
}

void PrepareProgram(const std::vector<uint32_t>& blob, D3DFORMAT format) {
    const std::lock_guard<std::mutex> lock(d3d9::Layer().registry_mutex);
    for (d3d9::Device* device : d3d9::Layer().registry)
        device->program_cache()->Prepare(blob, format);
}

}  // namespace stand_in
