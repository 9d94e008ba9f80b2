#include "d3d9/program_cache.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <string>

#include "d3d9/draw_program.h"
#include "d3d9/pixel_shader.h"
#include "d3d9/resources.h"
#include "shader_blob.h"

namespace stand_in::d3d9 {

namespace {

// Blobs waiting, programs ready but not taken, and shaders' targets noted:
// the host has two shaders, and a save brings two more.
constexpr size_t kMostQueued = 4;
constexpr size_t kMostReady = 4;
constexpr size_t kMostNoted = 8;

size_t BlobWords(const uint32_t* blob) {
    return reinterpret_cast<const ShaderBlobHeader*>(blob)->total_words;
}

bool DrawsIntoFloat(D3DFORMAT format) { return format == D3DFMT_A32B32G32R32F; }

}  // namespace

uint64_t BlobDigest(const uint32_t* blob) {
    // FNV-1a over the words: a wrong match only picks the wrong target to warm.
    uint64_t digest = 14695981039346656037ull;
    for (size_t i = 0; i < BlobWords(blob); ++i) digest = (digest ^ blob[i]) * 1099511628211ull;
    return digest;
}

void BindToSampledUnits(GLuint texture, const std::vector<SamplerBinding>& bindings) {
    for (const SamplerBinding& binding : bindings) {
        for (uint32_t unit = binding.first;
             unit < binding.first + binding.count && unit < ProgramCache::kStages; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, texture);
        }
    }
}

// What the warm-up draws into and samples from, made once in its context.
struct ProgramCache::Targets {
    GLuint target_texture = 0;   // a float render target as the host's
    GLuint sampled_texture = 0;  // what stages sample, of the same format
    GLuint back_texture = 0;     // as the back buffer is off the window
    GLuint framebuffer = 0;
    GLuint back_framebuffer = 0;
    GLuint vertex_array = 0;
    GLuint vertices = 0;
    GLuint globals = 0;

    // Made as the device makes its own: the driver compiles a draw for the
    // formats it writes.
    static GLuint Texture(D3DFORMAT format) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        AllocateLevel(format, kTextureSize, kTextureSize);
        return texture;
    }

    static GLuint FramebufferOf(GLuint texture) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        return framebuffer;
    }

    void Make() {
        target_texture = Texture(D3DFMT_A32B32G32R32F);
        sampled_texture = Texture(D3DFMT_A32B32G32R32F);
        back_texture = Texture(D3DFMT_A8R8G8B8);
        framebuffer = FramebufferOf(target_texture);
        back_framebuffer = FramebufferOf(back_texture);
        // Pre-transformed vertices as the device streams them: x, y, z, rhw, u, v.
        const float right = kTextureSize - 0.5f;
        const float quad[] = {-0.5f, -0.5f, 0, 1, 0, 0, right, -0.5f, 0, 1, 1, 0,
                              -0.5f, right, 0, 1, 0, 1, right, right, 0, 1, 1, 1};
        glGenVertexArrays(1, &vertex_array);
        glBindVertexArray(vertex_array);
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(4 * sizeof(float)));
        glGenBuffers(1, &globals);
        glBindBuffer(GL_UNIFORM_BUFFER, globals);
        glBufferData(GL_UNIFORM_BUFFER, kConstantRegisterCount * 16, nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, globals);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }

    void Delete() {
        const GLuint textures[] = {target_texture, sampled_texture, back_texture};
        glDeleteTextures(3, textures);
        const GLuint framebuffers[] = {framebuffer, back_framebuffer};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteVertexArrays(1, &vertex_array);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &globals);
    }

    // One draw with `program` as the device makes it into `target`, or into
    // the window (here the pbuffer of the window's format) with 0; none where
    // the context has no window's framebuffer.
    void Draw(GLuint program, GLuint target) {
        const bool in_window = target == 0;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
        glViewport(0, 0, kTextureSize, kTextureSize);
        glFrontFace(in_window ? GL_CW : GL_CCW);
        glUseProgram(program);
        const float flip = in_window ? -1.0f : 1.0f;
        glUniform4f(glGetUniformLocation(program, "fx_viewport"), 2.0f / kTextureSize,
                    flip * 2.0f / kTextureSize, -1.0f, -flip);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

ProgramCache::ProgramCache(const std::array<GLuint, kStages>& samplers) : samplers_(samplers) {}

bool ProgramCache::Begin(GlContext& device_context) {
    context_ = device_context.CreateShared();
    if (!context_) return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

ProgramCache::~ProgramCache() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ProgramCache::Prepare(const std::vector<uint32_t>& blob, D3DFORMAT format) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back({blob, format});
        if (queued_.size() > kMostQueued) queued_.pop_front();
    }
    wake_.notify_one();
}

std::optional<WarmProgram> ProgramCache::Take(const uint32_t* blob) {
    const size_t words = BlobWords(blob);
    const auto same = [&](const std::vector<uint32_t>& other) {
        return other.size() == words &&
               std::memcmp(other.data(), blob, words * sizeof(uint32_t)) == 0;
    };
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.erase(std::remove_if(queued_.begin(), queued_.end(),
                                 [&](const Queued& queued) { return same(queued.blob); }),
                  queued_.end());
    warmed_.wait(lock, [&] { return !same(warming_); });
    for (auto it = ready_.begin(); it != ready_.end(); ++it) {
        if (same(it->blob)) {
            const WarmProgram programs = it->programs;
            ready_.erase(it);
            return programs;
        }
    }
    return std::nullopt;
}

void ProgramCache::NoteDrawn(uint64_t digest, D3DFORMAT format) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto known = std::find_if(drawn_.begin(), drawn_.end(),
                                    [&](const auto& noted) { return noted.first == digest; });
    if (known != drawn_.end()) drawn_.erase(known);
    drawn_.emplace_front(digest, format);
    if (drawn_.size() > kMostNoted) drawn_.pop_back();
}

D3DFORMAT ProgramCache::FormatDrawnBy(uint64_t digest) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [noted, format] : drawn_)
        if (noted == digest) return format;
    return D3DFMT_UNKNOWN;
}

size_t ProgramCache::ready_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready_.size();
}

bool ProgramCache::WaitUntilReady(size_t count, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return warmed_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return ready_.size() >= count; });
}

size_t ProgramCache::drawn_ahead_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(
        ready_.begin(), ready_.end(), [](const Ready& ready) { return ready.drawn_by_device; }));
}

void ProgramCache::Delete(const WarmProgram& programs) {
    glDeleteProgram(programs.program);
    glDeleteProgram(programs.window_program);
}

void ProgramCache::Run() {
    if (!context_->MakeCurrent()) return;
    // Stages sample as the device's do.
    for (GLuint unit = 0; unit < kStages; ++unit) glBindSampler(unit, samplers_[unit]);
    Targets targets;
    targets.Make();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
        if (stopping_) break;
        Queued next = std::move(queued_.front());
        queued_.pop_front();
        warming_ = next.blob;
        lock.unlock();
        std::optional<Ready> ready = Warm(std::move(next), targets);
        lock.lock();
        if (ready) ready_.push_back(std::move(*ready));
        warming_.clear();
        warmed_.notify_all();
        if (ready_.size() > kMostReady) {
            Delete(ready_.front().programs);
            ready_.pop_front();
        }
    }
    for (const Ready& ready : ready_) Delete(ready.programs);
    ready_.clear();
    lock.unlock();
    targets.Delete();
    glFinish();
    context_->ReleaseCurrent();
}

// The sources, the program setup and the draws as the device's own: the
// driver's specialisations are of exactly what the device will draw.
std::optional<ProgramCache::Ready> ProgramCache::Warm(Queued queued, Targets& targets) {
    ShaderBlob parsed;
    std::string error;
    if (!UnpackShaderBlob(queued.blob.data(), &parsed, &error)) return std::nullopt;
    const std::string vertex = VertexStageSource(parsed.shader.inputs);
    const std::string window_stage = WindowPixelStage(parsed);
    WarmProgram programs;
    programs.program = LinkProgramObject(vertex, parsed.shader.glsl, nullptr);
    if (!window_stage.empty() && programs.program)
        programs.window_program = LinkProgramObject(vertex, window_stage, nullptr);
    if (!programs.program || (!window_stage.empty() && !programs.window_program)) {
        Delete(programs);
        return std::nullopt;
    }
    BindProgramResources(programs.program, parsed);
    if (programs.window_program) BindProgramResources(programs.window_program, parsed);
    BindToSampledUnits(targets.sampled_texture, parsed.shader.samplers);
    // NOTE: a first-draw specialisation of a long shader costs llvmpipe far
    // more than its compile, so each shader is drawn only into the format it
    // will draw into: a float texture, or the back buffer, in the window or
    // in its texture. Drawn elsewhere, it is specialised at its first draw,
    // as without a cache.
    if (DrawsIntoFloat(queued.format)) {
        targets.Draw(programs.program, targets.framebuffer);
    } else {
        targets.Draw(programs.window_program ? programs.window_program : programs.program, 0);
        targets.Draw(programs.program, targets.back_framebuffer);
    }
    glFinish();
    return Ready{std::move(queued.blob), queued.format, programs,
                 std::move(parsed.shader.samplers)};
}

}  // namespace stand_in::d3d9
