#include "headless_draw.h"

#include "stderr_capture.h"
#include "text_util.h"

namespace realworld {

namespace {

constexpr const char* kWindowClass = "fxrealworld";
// Small: the draw is there to link and run the shader, not to look at.
constexpr int kTargetWidth = 128;
constexpr int kTargetHeight = 96;

// TEXCOORD0 from (0, 0) at the top-left to (1, 1) at the bottom-right, as the
// players draw the video frame.
constexpr conformance::Quad kQuad = {{
    {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {kTargetWidth - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
    {kTargetWidth - 0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
}};

}  // namespace

std::unique_ptr<HeadlessDraw> HeadlessDraw::Open(std::string* problem) {
    std::unique_ptr<HeadlessDraw> draw(new HeadlessDraw);
    draw->headless_ =
        conformance::HeadlessTarget::Open(kWindowClass, kTargetWidth, kTargetHeight, problem);
    if (!draw->headless_) return nullptr;
    return draw;
}

std::string HeadlessDraw::Draw(const std::vector<uint32_t>& blob) {
    // The device explains a rejected program on standard error.
    conformance::StderrCapture device_messages;
    IDirect3DPixelShader9* shader = nullptr;
    HRESULT result = headless_->device()->CreatePixelShader(blob.data(), &shader);
    if (result != S_OK || !shader) {
        const std::string explanation = conformance::FirstErrorLine(device_messages.Finish());
        return conformance::Failed("CreatePixelShader", result) +
               (explanation.empty() ? "" : ": " + explanation);
    }
    // c0 = (width, height, frame counter, clock), c1 = (1 / width, 1 / height, 0, 0), as the
    // corpus's README says its programs set them.
    ++frame_;
    const float registers[8] = {
        kTargetWidth,        kTargetHeight,        float(frame_), frame_ / 60.0f,
        1.0f / kTargetWidth, 1.0f / kTargetHeight, 0.0f,          0.0f};
    std::string problem = headless_->DrawQuad(kQuad, shader, registers, 2);
    headless_->device()->SetPixelShader(nullptr);
    shader->Release();
    const std::string explanation = conformance::FirstErrorLine(device_messages.Finish());
    if (!problem.empty() && !explanation.empty()) problem += ": " + explanation;
    return problem;
}

}  // namespace realworld
