// The Direct3D stand-in's process-wide state: what Direct3DCreate9 calls and
// which device context is current on this thread of GL.
#pragma once

#include "d3d9_api.h"

namespace stand_in::d3d9 {

class GlOwner;

struct LayerState {
    IDirect3D9* (*factory)(UINT sdk_version) = nullptr;
    const GlOwner* current_owner = nullptr;
};

LayerState& Layer();

}  // namespace stand_in::d3d9
