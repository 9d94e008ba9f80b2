// Test access to the stand-in layer: what a test needs to drive the host
// without a person at the keyboard, and to read back what it drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9_api.h"
#include "stand_in_headless.h"

namespace stand_in::testing {

// Tests make their windows headless through the platform's own extension.
using stand_in::UseHeadlessWindows;

// Replaces the millisecond counter behind timeGetTime; nullptr restores the
// monotonic clock.
void SetTimeSource(uint32_t (*now_ms)());

// Key state as GetAsyncKeyState reports it. A press sets the pressed-since bit
// even when the key is released again before the next query.
void SetKeyDown(int virtual_key, bool down);
void TapKey(int virtual_key);
void ResetKeys();

// Replaces Direct3DCreate9 (for recording fakes); nullptr restores the real one.
void SetDirect3DFactory(IDirect3D9* (*factory)(UINT sdk_version));

// Receives what OutputDebugStringA writes; nullptr restores standard error.
void SetDebugOutputSink(void (*sink)(const char* text));

// Called with the arguments of every DefWindowProcA call, before it processes
// them; nullptr removes the observer.
void SetDefaultProcessingObserver(void (*observer)(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam));

// The IME show-UI bits that default processing last accepted for a window.
uint32_t ImeShowUiBits(HWND window);

// What the window manager knows of a window.
struct WindowFacts {
    bool exists = false;
    DWORD style = 0;
    DWORD ex_style = 0;
    std::string title;
    std::string class_name;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
};
WindowFacts DescribeWindow(HWND window);

// ShowCursor's display counter: the cursor is hidden while it is negative.
int CursorShowCount();

// Drops every window and queued message, as if the process started afresh.
void ResetWindowManager();

// Read back. Rows top first; the back buffer as RGBA8, float surfaces as RGBA32F.
bool ReadBackBuffer(IDirect3DDevice9* device, std::vector<uint8_t>* rgba, int* width, int* height);
bool ReadSurface(IDirect3DSurface9* surface, std::vector<float>* rgba, int* width, int* height);

// Fills a texture made by CreateTexture; rows top first, RGBA floats, the
// texture's own size. False for anything else.
bool UploadTexture(IDirect3DTexture9* texture, const float* rgba, int width, int height);

// Live GL objects the device owns: programs, textures, framebuffers,
// renderbuffers, buffers, samplers and vertex arrays.
int LiveGlObjectCount(IDirect3DDevice9* device);

// Programs the device's cache has made ready for shaders compiled ahead of F5
// and not yet taken by CreatePixelShader; -1 when it has no cache.
int WarmProgramsReady(IDirect3DDevice9* device);
// Of those, how many the device has drawn once in its own context; -1 as above.
int WarmProgramsDrawnAhead(IDirect3DDevice9* device);
// Waits until at least `count` programs are ready; false when that takes
// longer than any warm-up can.
bool WaitForWarmPrograms(IDirect3DDevice9* device, int count);

// Vertical-sync pacing off, for benchmarks.
void SetPresentInterval(IDirect3DDevice9* device, int interval);

// The compile worker executable for the workers started from now on (those
// running are replaced at their next compile); empty restores fxhost-compiler
// next to this process's executable.
void UseCompileWorker(const std::string& executable);

// The process ids of the worker of the host's compiles and of the one that
// compiles ahead; 0 while none runs.
int CompilerWorkerPid();
int AheadCompilerWorkerPid();

// How many of the host's compiles so far were answered by a compile made
// ahead, when the files were written.
int CompilesAnsweredAhead();
// How many compiles have been made ahead so far, each handed to the devices
// when it compiled.
int CompilesMadeAhead();
// Waits until every file written has stayed quiet and been compiled ahead;
// false when that takes longer than any compile can.
bool WaitForCompilesAhead();

// How long the worker took over the host's compiles so far, from each
// request's arrival to its answer's leaving: the transport between the
// processes left out.
double SecondsInWorker();

}  // namespace stand_in::testing
