// The host is a Windows program. On Windows it builds against the SDK's own
// headers; elsewhere against the stand-in layer that provides the same API.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#include <d3d9.h>
#include <d3dx9.h>
#else
#include "win32_api.h"
#include "d3d9_api.h"
#include "d3dx9_api.h"
#endif
