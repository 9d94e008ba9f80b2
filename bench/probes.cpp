#include "probes.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "clock.h"
#include "d3d9/gl_api.h"
#include "d3d9_api.h"
#include "d3dx9_api.h"
#include "win32_api.h"

namespace bench {

namespace {

// The probes see calls from wherever `ld --wrap` routed them; state is
// process-wide by nature. Only the thread that turned them on is timed: the
// device's warm-up thread works off the path being measured.
struct ProbeState {
    bool on = false;
    std::thread::id measured;
    bool capture_sources = false;
    ProbeTimes times;
    // From any thread: the warm-up thread compiles what a load after a save adopts.
    std::mutex sources_lock;
    std::vector<std::string> sources;
    void (*end_at_first_present)(const ProbeTimes&) = nullptr;
};

ProbeState& State() {
    static ProbeState state;
    return state;
}

// Times one call into `time` while probes are on.
template <typename Call>
auto Timed(CallTime ProbeTimes::*time, Call call) {
    if (!State().on || std::this_thread::get_id() != State().measured) return call();
    const double start = Now();
    auto result = call();
    const double end = Now();
    CallTime& total = State().times.*time;
    if (total.calls++ == 0) total.first_started_at = start;
    total.seconds += end - start;
    total.last_ended_at = end;
    return result;
}

}  // namespace

void SetProbesOn(bool on) {
    State().on = on;
    State().measured = std::this_thread::get_id();
}

void ResetProbes() { State().times = ProbeTimes(); }

const ProbeTimes& Probes() { return State().times; }

void EndAtFirstPresent(void (*report)(const ProbeTimes& times)) {
    State().end_at_first_present = report;
}

void SetSourceCapture(bool on) {
    std::lock_guard<std::mutex> hold(State().sources_lock);
    State().capture_sources = on;
    if (on) State().sources.clear();
}

std::vector<std::string> CapturedSources() {
    std::lock_guard<std::mutex> hold(State().sources_lock);
    return State().sources;
}

}  // namespace bench

using bench::CallTime;
using bench::ProbeTimes;
using bench::Timed;

// The wrapped C++ entry points go by their mangled names.
#define MANGLED(name) __asm__(name)

extern "C" {

void __real_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* text,
                           const GLint* length);
void __wrap_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* text,
                           const GLint* length) {
    if (bench::State().capture_sources) {
        std::string source;
        for (GLsizei i = 0; i < count; ++i)
            source += length && length[i] >= 0 ? std::string(text[i], length[i]) : text[i];
        std::lock_guard<std::mutex> hold(bench::State().sources_lock);
        bench::State().sources.push_back(source);
    }
    __real_glShaderSource(shader, count, text, length);
}

void __real_glCompileShader(GLuint shader);
void __wrap_glCompileShader(GLuint shader) {
    Timed(&ProbeTimes::driver_compile, [&] {
        __real_glCompileShader(shader);
        return 0;
    });
}

void __real_glLinkProgram(GLuint program);
void __wrap_glLinkProgram(GLuint program) {
    Timed(&ProbeTimes::driver_compile, [&] {
        __real_glLinkProgram(program);
        return 0;
    });
}

void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    Timed(&ProbeTimes::draw_calls, [&] {
        __real_glDrawArrays(mode, first, count);
        return 0;
    });
}

void __real_glXSwapBuffers(void* display, unsigned long drawable);
void __wrap_glXSwapBuffers(void* display, unsigned long drawable) {
    __real_glXSwapBuffers(display, drawable);
    bench::ProbeState& state = bench::State();
    if (state.times.first_present_at == 0) state.times.first_present_at = bench::Now();
    if (state.end_at_first_present) {
        state.end_at_first_present(state.times);
        std::fflush(nullptr);
        _exit(0);
    }
}

}  // extern "C"

HWND __real_CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                            HINSTANCE, LPVOID)
    MANGLED("__real__Z15CreateWindowExAjPKcS0_jiiiiP6HWND__P7HMENU__P11HINSTANCE__Pv");
HWND __wrap_CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param)
    MANGLED("__wrap__Z15CreateWindowExAjPKcS0_jiiiiP6HWND__P7HMENU__P11HINSTANCE__Pv");
HWND __wrap_CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    return Timed(&ProbeTimes::create_window, [&] {
        return __real_CreateWindowExA(ex_style, class_name, title, style, x, y, width, height,
                                      parent, menu, instance, param);
    });
}

IDirect3D9* __real_Direct3DCreate9(UINT version) MANGLED("__real__Z15Direct3DCreate9j");
IDirect3D9* __wrap_Direct3DCreate9(UINT version) MANGLED("__wrap__Z15Direct3DCreate9j");
IDirect3D9* __wrap_Direct3DCreate9(UINT version) {
    return Timed(&ProbeTimes::create_direct3d, [&] { return __real_Direct3DCreate9(version); });
}

#define D3DX_COMPILE_MANGLED                                                                \
    "_Z26D3DXCompileShaderFromFileAPKcPK9D3DXMACROP12ID3DXIncludeS0_S0_jPP11ID3DXBufferS8_" \
    "PP18ID3DXConstantTable"
HRESULT __real_D3DXCompile(LPCSTR, const D3DXMACRO*, LPD3DXINCLUDE, LPCSTR, LPCSTR, DWORD,
                           LPD3DXBUFFER*, LPD3DXBUFFER*, LPD3DXCONSTANTTABLE*)
    MANGLED("__real_" D3DX_COMPILE_MANGLED);
HRESULT __wrap_D3DXCompile(LPCSTR file, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                           LPCSTR entry, LPCSTR profile, DWORD flags, LPD3DXBUFFER* code,
                           LPD3DXBUFFER* messages, LPD3DXCONSTANTTABLE* constants)
    MANGLED("__wrap_" D3DX_COMPILE_MANGLED);
HRESULT __wrap_D3DXCompile(LPCSTR file, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                           LPCSTR entry, LPCSTR profile, DWORD flags, LPD3DXBUFFER* code,
                           LPD3DXBUFFER* messages, LPD3DXCONSTANTTABLE* constants) {
    return Timed(&ProbeTimes::hlsl_front_end, [&] {
        return __real_D3DXCompile(file, defines, include, entry, profile, flags, code, messages,
                                  constants);
    });
}

void __real_LoadShaders() MANGLED("__real__Z11LoadShadersv");
void __wrap_LoadShaders() MANGLED("__wrap__Z11LoadShadersv");
void __wrap_LoadShaders() {
    Timed(&ProbeTimes::load_shaders, [] {
        __real_LoadShaders();
        return 0;
    });
}
