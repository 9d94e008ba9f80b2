// The Direct3D stand-in's process-wide state: what Direct3DCreate9 calls,
// which device context is current on this thread of GL, and the devices.
#pragma once

#include <mutex>
#include <vector>

#include "d3d9_api.h"

namespace stand_in::d3d9 {

class Device;
class GlOwner;

struct LayerState {
    IDirect3D9* (*factory)(UINT sdk_version) = nullptr;
    const GlOwner* current_owner = nullptr;
    // The devices with a program cache, for program_cache.h's hand-over from
    // other threads: the lock is held while one is used.
    std::mutex registry_mutex;
    std::vector<Device*> registry;
};

LayerState& Layer();

}  // namespace stand_in::d3d9
