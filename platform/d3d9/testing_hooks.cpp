// The test access stand_in_testing.h declares for the Direct3D stand-in.
#include "d3d9/device.h"
#include "d3d9/layer_state.h"
#include "d3d9/resources.h"
#include "stand_in_testing.h"

namespace stand_in::testing {

using d3d9::Device;
using d3d9::Layer;
using d3d9::Surface;
using d3d9::Texture;

void SetDirect3DFactory(IDirect3D9* (*factory)(UINT sdk_version)) { Layer().factory = factory; }

// The cast gives null for a null pointer or another implementation's device, and the call then
// returns false. The other hooks tell foreign objects apart the same way.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint8_t>* rgba, int* width, int* height) {
    auto* ours = dynamic_cast<Device*>(device);
    return ours && rgba && ours->ReadBackBuffer(rgba, width, height);
}

// Only a texture's surface passes the cast; a SystemMemorySurface implements the same interface
// but is refused. The size outputs are optional and are set before the read, so they hold even if
// it fails.
bool ReadSurface(IDirect3DSurface9* surface, std::vector<float>* rgba, int* width, int* height) {
    auto* ours = dynamic_cast<Surface*>(surface);
    if (!ours || !rgba) return false;
    Texture& texture = ours->texture();
    if (width) *width = texture.width();
    if (height) *height = texture.height();
    return texture.Read(rgba);
}

// -1 sets a foreign device apart from one with no live objects.
int LiveGlObjectCount(IDirect3DDevice9* device) {
    auto* ours = dynamic_cast<Device*>(device);
    return ours ? ours->owner().live_objects() : -1;
}

// Also -1 for a device that has no program cache, as opposed to 0 for a cache with nothing ready.
int WarmProgramsReady(IDirect3DDevice9* device) {
    auto* ours = dynamic_cast<Device*>(device);
    return ours && ours->program_cache() ? static_cast<int>(ours->program_cache()->ready_count())
                                         : -1;
}

int WarmProgramsDrawnAhead(IDirect3DDevice9* device) {
    auto* ours = dynamic_cast<Device*>(device);
    return ours && ours->program_cache()
               ? static_cast<int>(ours->program_cache()->drawn_ahead_count())
               : -1;
}

// Without a program cache it returns false at once instead of waiting.
bool WaitForWarmPrograms(IDirect3DDevice9* device, int count) {
    constexpr double kLongerThanAnyWarmUp = 20;
    auto* ours = dynamic_cast<Device*>(device);
    return ours && ours->program_cache() &&
           ours->program_cache()->WaitUntilReady(static_cast<size_t>(count), kLongerThanAnyWarmUp);
}

// The swap interval belongs to the current context, hence MakeCurrent first; if that fails, the
// interval stays unchanged.
void SetPresentInterval(IDirect3DDevice9* device, int interval) {
    auto* ours = dynamic_cast<Device*>(device);
    if (ours && ours->owner().MakeCurrent()) ours->owner().context().SetSwapInterval(interval);
}

bool UploadTexture(IDirect3DTexture9* texture, const float* rgba, int width, int height) {
    auto* ours = dynamic_cast<Texture*>(texture);
    return ours && ours->Upload(rgba, width, height);
}

}  // namespace stand_in::testing
