// What tests that make devices of their own start from: a window of a
// registered class and the host's presentation parameters for it.
#pragma once

#include "d3d9_api.h"
#include "win32_api.h"

namespace fixture {

// Registers `class_name` with default processing (once is enough; a second
// registration fails harmlessly) and creates a window of it at the top left.
HWND CreateDeviceWindow(const char* class_name, DWORD ex_style, DWORD style, int width, int height);

// The host's presentation parameters, with the back buffer at 800 x 600.
D3DPRESENT_PARAMETERS PresentParameters(HWND window, UINT interval);

// A device on `window` with those parameters, presenting immediately, set to
// the quad's vertex format; nullptr when it cannot be made.
IDirect3DDevice9* CreateQuadDevice(IDirect3D9* direct3d, HWND window);

// Draws `shader` (nullptr: fixed function) over the `columns` x `rows` pixels
// at the top left of the render target, as pre-transformed vertices at depth
// `z` whose texture coordinates run 0 to 1; fails the test on an error.
void DrawPixelQuad(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, int columns, int rows,
                   float z);

}  // namespace fixture
