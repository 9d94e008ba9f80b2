// Failure results of the Direct3D stand-in, with a message for the developer.
#pragma once

#include "d3d9_api.h"

namespace stand_in::d3d9 {

// Not in the host's header: the host never tests for it by name.
constexpr HRESULT kDeviceLost = static_cast<HRESULT>(0x88760868);

// Writes "Direct3D9: <call>: <reason>" to standard error, as the debug runtime
// would, and returns D3DERR_INVALIDCALL.
HRESULT InvalidCall(const char* call, const char* reason);

// Same message, for failures that are not the caller's mistake.
void ReportFailure(const char* call, const char* reason);

}  // namespace stand_in::d3d9
