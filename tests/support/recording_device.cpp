#include "recording_device.h"

#include <cstdio>
#include <memory>

namespace fake {

namespace {

int live_objects = 0;
int next_serial = 1;

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

template <typename Interface>
class Counted : public Interface {
public:
    Counted(CallLog* log, std::string name) : log_(log), name_(std::move(name)) { ++live_objects; }
    ~Counted() override { --live_objects; }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        log_->Add("Release " + name_);
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    const std::string& name() const { return name_; }

protected:
    CallLog* log_;
    std::string name_;
    ULONG references_ = 1;
};

// Holds no pixels: nothing the host records reads them.
class FakeSurface : public Counted<IDirect3DSurface9> {
public:
    using Counted::Counted;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD flags) override {
        log_->Add("LockRect " + name_ + " " + Hex(flags));
        *locked = D3DLOCKED_RECT{};
        return D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect() override {
        log_->Add("UnlockRect " + name_);
        return D3DERR_INVALIDCALL;
    }
};

class FakeShader : public Counted<IDirect3DPixelShader9> {
    using Counted::Counted;
};

class FakeTexture : public Counted<IDirect3DTexture9> {
public:
    using Counted::Counted;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
        log_->Add("GetSurfaceLevel " + name_ + " " + std::to_string(level));
        *surface = new FakeSurface(log_, "level" + std::to_string(level) + "(" + name_ + ")");
        return S_OK;
    }
};

std::string NameOf(IUnknown* object) {
    if (!object) return "null";
    if (auto* texture = dynamic_cast<FakeTexture*>(object)) return texture->name();
    if (auto* surface = dynamic_cast<FakeSurface*>(object)) return surface->name();
    if (auto* shader = dynamic_cast<FakeShader*>(object)) return shader->name();
    return "foreign";
}

class FakeDevice : public Counted<IDirect3DDevice9> {
public:
    FakeDevice(CallLog* log, DeviceBehaviour behaviour)
        : Counted(log, "device"), behaviour_(std::move(behaviour)) {}

    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override {
        const std::string name = "shader#" + std::to_string(next_serial++);
        log_->Add("CreatePixelShader -> " +
                  (behaviour_.create_pixel_shader == S_OK ? name : "failed"));
        if (behaviour_.create_pixel_shader != S_OK) {
            *shader = nullptr;
            return behaviour_.create_pixel_shader;
        }
        *shader = new FakeShader(log_, name);
        return S_OK;
    }
    HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override {
        log_->Add("GetBackBuffer " + std::to_string(chain) + " " + std::to_string(index) + " " +
                  std::to_string(type));
        *surface = new FakeSurface(log_, "back_buffer#" + std::to_string(next_serial++));
        return S_OK;
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override {
        log_->Add("CreateTexture " + std::to_string(width) + "x" + std::to_string(height) + " " +
                  std::to_string(levels) + " " + std::to_string(usage) + " " +
                  std::to_string(format) + " " + std::to_string(pool) + (shared ? " shared" : ""));
        if (behaviour_.texture_creation_fails) {
            *texture = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        *texture = new FakeTexture(log_, "texture#" + std::to_string(next_serial++));
        return S_OK;
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* render_target,
                                IDirect3DSurface9* destination) override {
        log_->Add("GetRenderTargetData " + NameOf(render_target) + " " + NameOf(destination));
        return S_OK;
    }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override {
        log_->Add("CreateOffscreenPlainSurface " + std::to_string(width) + "x" +
                  std::to_string(height) + " " + std::to_string(format) + " " +
                  std::to_string(pool) + (shared ? " shared" : ""));
        *surface = new FakeSurface(log_, "plain#" + std::to_string(next_serial++));
        return S_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        log_->Add("SetSamplerState " + std::to_string(sampler) + " " + std::to_string(type) + " " +
                  std::to_string(value));
        return S_OK;
    }
    HRESULT BeginScene() override {
        log_->Add("BeginScene");
        return behaviour_.begin_scene;
    }
    HRESULT EndScene() override {
        log_->Add("EndScene");
        return S_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        last_constants.assign(data, data + count * 4);
        log_->Add("SetPixelShaderConstantF " + std::to_string(start) + " " + std::to_string(count));
        return S_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        log_->Add("SetPixelShader " + NameOf(shader));
        return S_OK;
    }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        log_->Add("SetRenderTarget " + std::to_string(index) + " " + NameOf(surface));
        return surface ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override {
        char text[128];
        std::snprintf(text, sizeof text, "Clear %u %s %s %s %g %u", count, rects ? "rects" : "null",
                      Hex(flags).c_str(), Hex(colour).c_str(), z, stencil);
        log_->Add(text);
        return S_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        log_->Add("SetFVF " + Hex(fvf));
        return S_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices,
                            UINT stride) override {
        last_vertices = static_cast<const float*>(vertices);
        log_->Add("DrawPrimitiveUP " + std::to_string(type) + " " + std::to_string(count) + " " +
                  std::to_string(stride));
        return S_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        log_->Add("SetTexture " + std::to_string(stage) + " " + NameOf(texture));
        return S_OK;
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window,
                    const RGNDATA* dirty) override {
        const bool all_null = !source && !dest && !window && !dirty;
        log_->Add(all_null ? "Present" : "Present with arguments");
        ++presents_;
        if (behaviour_.on_present) behaviour_.on_present(presents_);
        return S_OK;
    }

    std::vector<float> last_constants;
    const float* last_vertices = nullptr;

private:
    DeviceBehaviour behaviour_;
    int presents_ = 0;
};

class FakeDirect3D : public Counted<IDirect3D9> {
public:
    FakeDirect3D(CallLog* log, bool device_available, DeviceBehaviour behaviour)
        : Counted(log, "direct3d"),
          device_available_(device_available),
          behaviour_(std::move(behaviour)) {}
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                         D3DPRESENT_PARAMETERS* settings, IDirect3DDevice9** device) override {
        log_->Add("CreateDevice " + std::to_string(adapter) + " " + std::to_string(type) + " " +
                  Hex(flags) + (window ? " window" : " no-window"));
        received_settings = *settings;
        if (!device_available_) {
            *device = nullptr;
            return D3DERR_NOTAVAILABLE;
        }
        *device = new FakeDevice(log_, behaviour_);
        return S_OK;
    }
    D3DPRESENT_PARAMETERS received_settings{};

private:
    bool device_available_;
    DeviceBehaviour behaviour_;
};

}  // namespace

void CallLog::Add(const std::string& call) {
    if (probe) {
        std::string between = probe(call);
        if (!between.empty()) calls.push_back(between);
    }
    calls.push_back(call);
}

std::vector<std::string> CallLog::Matching(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

int CallLog::Count(const std::string& prefix) const {
    return static_cast<int>(Matching(prefix).size());
}

IDirect3DDevice9* CreateRecordingDevice(CallLog* log, DeviceBehaviour behaviour) {
    return new FakeDevice(log, std::move(behaviour));
}

IDirect3D9* CreateRecordingDirect3D(CallLog* log, bool device_available,
                                    DeviceBehaviour behaviour) {
    return new FakeDirect3D(log, device_available, std::move(behaviour));
}

int LiveFakeObjects() { return live_objects; }

}  // namespace fake
