// The stand-in's own extension, beyond the Win32 and Direct3D names, for
// programs that draw without a display (offline renderers, conformance runs):
// windows created after UseHeadlessWindows(true) live only inside the layer,
// with no X server, and Direct3D devices on them render through EGL's
// surfaceless platform.
#pragma once

namespace stand_in {

void UseHeadlessWindows(bool headless);

}  // namespace stand_in
