#include "d3d9/device.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "d3d9/d3d9_errors.h"

namespace stand_in::d3d9 {

Device::Device(IDirect3D9* parent, std::shared_ptr<GlOwner> owner)
    : parent_(parent), owner_(std::move(owner)) {
    parent_->AddRef();
    owner_->set_deferred_work(this);
}

Device::~Device() {
    LeaveRegistry();
    program_cache_.reset();
    // Textures outlive the device; an owed clear goes with it unseen.
    owner_->set_deferred_work(nullptr);
    DropOwedColour();
    Hold<Surface>(owed_depth_.target, nullptr);
    Hold<PixelShader>(pixel_shader_, nullptr);
    for (Texture*& texture : textures_) Hold<Texture>(texture, nullptr);
    for (Texture** texture : {&warm_float_target_, &warm_back_target_, &warm_sampled_})
        Hold<Texture>(*texture, nullptr);
    Hold<Surface>(render_target_, nullptr);
    if (back_buffer_) back_buffer_->set_picture_source(nullptr);
    Hold<Texture>(back_buffer_, nullptr);
    parent_->Release();
}

Device* Device::Create(IDirect3D9* parent, std::unique_ptr<GlContext> context, bool headless,
                       const DeviceSettings& settings) {
    Device* device = new Device(parent, std::make_shared<GlOwner>(std::move(context), headless));
    if (!device->Initialize(settings)) {
        device->Release();
        return nullptr;
    }
    return device;
}

bool Device::CanRenderToFloatTextures() {
    GlObject texture(owner_, GlKind::kTexture);
    GlObject framebuffer(owner_, GlKind::kFramebuffer);
    glBindTexture(GL_TEXTURE_2D, texture.name());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 16, 16, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name(), 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Device::Initialize(const DeviceSettings& settings) {
    if (!owner_->MakeCurrent()) {
        Report(Message::kCreateDeviceContextNotCurrent);
        return false;
    }
    ClearGlErrors();
    if (!CanRenderToFloatTextures()) {
        Report(Message::kCreateDeviceNoFloatTargets);
        return false;
    }
    if (FAILED(Texture::Create(owner_, settings.back_buffer_width, settings.back_buffer_height, 1,
                               D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                               &back_buffer_)))
        return false;
    if (settings.auto_depth_stencil) {
        depth_stencil_ = GlObject(owner_, GlKind::kRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_stencil_.name());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8,
                              static_cast<GLsizei>(settings.back_buffer_width),
                              static_cast<GLsizei>(settings.back_buffer_height));
        // Direct3D 9's defaults with an automatic depth-stencil buffer:
        // ZENABLE on (see BindRenderTarget), ZFUNC LESSEQUAL, ZWRITEENABLE on.
        glDepthFunc(GL_LEQUAL);
        depth_unused_ = true;
    }
    // CULLMODE CCW culls triangles wound anticlockwise on screen (y down);
    // with rows unflipped those are GL's clockwise, back-facing ones.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);

    samplers_ = std::make_unique<SamplerBank>(owner_);
    vertices_ = std::make_unique<StreamingVertices>(owner_);
    if (!fixed_function_.Link(owner_)) {
        Report(Message::kCreateDeviceFixedFunctionRejected);
        return false;
    }
    // Shaders compiled ahead of F5 get their programs ready on the side.
    if (MakeWarmDrawTargets()) {
        program_cache_ = std::make_unique<ProgramCache>(samplers_->names());
        JoinRegistry();
    }
    Hold<Surface>(render_target_, &back_buffer_->surface());
    back_buffer_->set_picture_source(
        [this](std::vector<uint8_t>* rgba) { return ReadBackBuffer(rgba, nullptr, nullptr); });
    frame_in_window_ = WindowFitsBackBuffer();
    BindRenderTarget();
    owner_->context().SetSwapInterval(settings.swap_interval);
    if (glGetError() != GL_NO_ERROR) {
        Report(Message::kCreateDeviceSetUpFailed);
        return false;
    }
    return true;
}

// The cache's context is made once the first frame is shown, not before
// it: the first frame does not wait for it.
void Device::BeginProgramCache() {
    program_cache_begun_ = true;
    if (!program_cache_ || program_cache_->Begin(owner_->context())) return;
    LeaveRegistry();
    program_cache_.reset();
}

bool Device::WindowFitsBackBuffer() {
    if (owner_->headless()) return false;
    int width = 0;
    int height = 0;
    owner_->context().DrawableSize(&width, &height);
    return width == back_buffer_->width() && height == back_buffer_->height();
}

void Device::BindRenderTarget() {
    Texture& target = render_target_->texture();
    const bool back_buffer = &target == back_buffer_;
    const bool depth_attached = depth_stencil_ && !owed_depth_.clear && !depth_unused_;
    if (back_buffer && frame_in_window_ && depth_attached) LeaveWindow();
    const bool in_window = back_buffer && frame_in_window_;
    if (in_window) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        if (depth_stencil_) target.AttachDepthStencil(depth_attached ? depth_stencil_.name() : 0);
    }
    // Rows flipped in the window flip the winding too.
    if (in_window != target_in_window_) glFrontFace(in_window ? GL_CW : GL_CCW);
    target_in_window_ = in_window;
    // With nothing to test against the test is off, so that the state stays
    // the same from pass to pass while the depth buffer is owed.
    if (depth_attached != depth_test_on_) {
        if (depth_attached)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        depth_test_on_ = depth_attached;
    }
    glViewport(0, 0, target.width(), target.height());
}

// What the frame has drawn into the window so far moves into the back
// buffer texture, and the rest of the frame draws there.
void Device::LeaveWindow() {
    const int width = back_buffer_->width();
    const int height = back_buffer_->height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back_buffer_->framebuffer());
    glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    frame_in_window_ = false;
}

bool Device::ReadBackBuffer(std::vector<uint8_t>* rgba, int* width, int* height) {
    if (width) *width = back_buffer_->width();
    if (height) *height = back_buffer_->height();
    if (!frame_in_window_) return back_buffer_->Read(rgba);
    if (!owner_->MakeCurrent()) return false;
    Settle();
    const size_t row_bytes = static_cast<size_t>(back_buffer_->width()) * 4;
    std::vector<uint8_t> bottom_up(row_bytes * back_buffer_->height());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, back_buffer_->width(), back_buffer_->height(), GL_RGBA, GL_UNSIGNED_BYTE,
                 bottom_up.data());
    rgba->resize(bottom_up.size());
    for (int row = 0; row < back_buffer_->height(); ++row)
        std::copy_n(bottom_up.data() + (back_buffer_->height() - 1 - row) * row_bytes, row_bytes,
                    rgba->data() + row * row_bytes);
    BindRenderTarget();
    return true;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    if (!shader) return InvalidCall(Message::kCreatePixelShaderNullOutput);
    *shader = nullptr;
    if (!function) return InvalidCall(Message::kCreatePixelShaderNullCode);
    if (!owner_->MakeCurrent()) return kDeviceLost;
    PixelShader* made = nullptr;
    const HRESULT result = PixelShader::Create(owner_, program_cache_.get(), function, &made);
    *shader = made;
    return result;
}

HRESULT Device::GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** surface) {
    if (!surface) return InvalidCall(Message::kGetBackBufferNullOutput);
    *surface = nullptr;
    if (swap_chain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return InvalidCall(Message::kGetBackBufferIndex);
    back_buffer_->surface().AddRef();
    *surface = &back_buffer_->surface();
    return S_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    if (!texture) return InvalidCall(Message::kCreateTextureNullOutput);
    *texture = nullptr;
    if (shared) return InvalidCall(Message::kCreateTextureShared);
    if (!owner_->MakeCurrent()) return kDeviceLost;
    Texture* made = nullptr;
    const HRESULT result =
        Texture::Create(owner_, width, height, levels, usage, format, pool, &made);
    // Texture setup may bind another framebuffer.
    BindRenderTarget();
    *texture = made;
    return result;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (!owner_->MakeCurrent()) return kDeviceLost;
    return samplers_->Set(sampler, type, value);
}

HRESULT Device::BeginScene() {
    if (in_scene_) return InvalidCall(Message::kBeginSceneNested);
    in_scene_ = true;
    return S_OK;
}

HRESULT Device::EndScene() {
    if (!in_scene_) return InvalidCall(Message::kEndSceneWithoutBegin);
    in_scene_ = false;
    return S_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    if (count == 0) return S_OK;
    if (!data) return InvalidCall(Message::kSetPixelShaderConstantFNullData);
    if (start >= kPixelShaderFloatRegisters || count > kPixelShaderFloatRegisters - start)
        return InvalidCall(Message::kSetPixelShaderConstantFRange);
    std::memcpy(registers_.data() + start * 4, data, count * 4 * sizeof(float));
    ++registers_version_;
    return S_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    PixelShader* ours = nullptr;
    if (shader) {
        ours = dynamic_cast<PixelShader*>(shader);
        if (!ours || ours->owner() != owner_.get())
            return InvalidCall(Message::kSetPixelShaderForeign);
    }
    Hold(pixel_shader_, ours);
    return S_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index != 0) return InvalidCall(Message::kSetRenderTargetIndex);
    if (!surface) return InvalidCall(Message::kSetRenderTargetUnset);
    auto* ours = dynamic_cast<Surface*>(surface);
    if (!ours || !Owns(ours->texture().owner()))
        return InvalidCall(Message::kSetRenderTargetForeign);
    if (!ours->texture().framebuffer())
        return InvalidCall(Message::kSetRenderTargetNotRenderTarget);
    if (!owner_->MakeCurrent()) return kDeviceLost;
    const bool pass_drawn = ours != render_target_ && drawn_since_switch_;
    if (ours != render_target_) {
        Settle();
        drawn_since_switch_ = false;
    }
    Hold(render_target_, ours);
    BindRenderTarget();
    // The pass just drawn rasterises on the driver's threads meanwhile.
    if (pass_drawn) DrawNewlyWarmedPrograms(frame_in_window_);
    return S_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    fvf_ = fvf;
    return S_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= SamplerBank::kStageCount) return InvalidCall(Message::kSetTextureStage);
    Texture* ours = nullptr;
    if (texture) {
        ours = dynamic_cast<Texture*>(texture);
        if (!ours || !Owns(ours->owner())) return InvalidCall(Message::kSetTextureForeign);
    }
    if (!owner_->MakeCurrent()) return kDeviceLost;
    Hold(textures_[stage], ours);
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, ours ? ours->gl_texture() : 0);
    return S_OK;
}

}  // namespace stand_in::d3d9
