#pragma once

// The window's outer size, the back buffer, the float target and the quad.
enum { FRAME_WIDTH = 800, FRAME_HEIGHT = 600 };
