// The device's side of program_cache.h: on a thread of its own, a context
// sharing objects with the device's links each program handed over and
// draws it once off-screen into a target of the format it will draw into,
// so that the driver holds its compile and first-draw specialisation.
// CreatePixelShader then takes the program ready for the same blob instead
// of linking; with none ready it links as ever.
//
// NOTE: llvmpipe keeps what a first draw specialises per context. The
// warm-up context's draw leaves the machine code in the driver's shader cache,
// but a first draw in the device's context still builds its own (for a long
// shader, 5 to 20 ms), so the device draws each ready program once more
// itself, after a pass or at a Present before F5 (see ForEachNewlyReady).
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "d3d9/gl_api.h"
#include "d3d9/gl_context.h"
#include "d3d9_api.h"
#include "shader_blob.h"

namespace stand_in::d3d9 {

struct WarmProgram {
    GLuint program = 0;
    GLuint window_program = 0;  // 0 when `program` serves the window too
};

// Binds `texture` to each texture unit (below 16) a shader samples, in the
// current context.
void BindToSampledUnits(GLuint texture, const std::vector<SamplerBinding>& bindings);

// Names a blob in the table of what shaders drew into.
uint64_t BlobDigest(const uint32_t* blob);

class ProgramCache {
public:
    static constexpr size_t kStages = 16;
    // The side of the textures warm-up draws go to and sample: not a power of
    // two, as the host's 800 x 600 textures are not, for the driver
    // specialises on that.
    static constexpr int kTextureSize = 12;

    // `samplers` are the device's sampler objects by stage, for draws that
    // sample as the device's do. What Prepare is given waits for Begin.
    explicit ProgramCache(const std::array<GLuint, kStages>& samplers);
    // With the device's context current on the calling thread: the context
    // sharing its objects and the thread that warms up in it; false when no
    // context can share the device's.
    bool Begin(GlContext& device_context);
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // From any thread: makes `blob`'s programs ready to draw into `format`, soon.
    void Prepare(const std::vector<uint32_t>& blob, D3DFORMAT format);
    // A shader made from the blob of `digest` drew into `format`.
    void NoteDrawn(uint64_t digest, D3DFORMAT format);
    // D3DFMT_UNKNOWN when no such draw was noted.
    D3DFORMAT FormatDrawnBy(uint64_t digest);
    // The programs warmed up for exactly this blob, once ready (waiting for a
    // warm-up under way: it is the work the caller would do); from then on
    // they are the caller's. A blob still queued leaves the queue.
    std::optional<WarmProgram> Take(const uint32_t* blob);
    // How many are ready and not yet taken, and of those how many `draw`
    // below has had.
    size_t ready_count();
    size_t drawn_ahead_count();
    // For tests: waits until `count` are ready; false after `seconds`.
    bool WaitUntilReady(size_t count, double seconds);
    // On the device's thread, its context current: `draw` once for each
    // program ready since the last call and not yet taken, with its shader's
    // sampler bindings and the format it draws into. A ready program stays the warm-up's until
    // taken. The lock is held while the device draws: the thread may not delete a ready program
    // under it.
    template <typename Draw>
    void ForEachNewlyReady(Draw&& draw) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Ready& ready : ready_) {
            if (ready.drawn_by_device) continue;
            const Ready& shown = ready;
            draw(shown.programs, shown.samplers, shown.format);
            ready.drawn_by_device = true;
        }
    }

private:
    struct Queued {
        std::vector<uint32_t> blob;
        D3DFORMAT format;
    };
    struct Ready {
        std::vector<uint32_t> blob;
        D3DFORMAT format;
        WarmProgram programs;
        std::vector<SamplerBinding> samplers;
        bool drawn_by_device = false;
    };
    struct Targets;

    void Run();
    // The programs and the shader's sampler bindings, once linked and drawn.
    std::optional<Ready> Warm(Queued queued, Targets& targets);
    static void Delete(const WarmProgram& programs);

    std::unique_ptr<GlContext> context_;
    std::array<GLuint, kStages> samplers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<Queued> queued_;
    std::vector<uint32_t> warming_;  // under way on the thread; empty when none
    std::condition_variable warmed_;
    std::deque<Ready> ready_;
    std::deque<std::pair<uint64_t, D3DFORMAT>> drawn_;  // most recent first
    std::thread thread_;
};

}  // namespace stand_in::d3d9
