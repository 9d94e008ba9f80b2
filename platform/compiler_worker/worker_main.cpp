// fxhost-compiler: compiles shaders for the host in a process of its own, so
// that a shader the compiler crashes or loops on ends this process, not the host.
// Requests arrive on standard input and responses leave on standard output
// (both the same socket) until the host closes it. With --helper it serves a
// worker instead, compiling alongside it.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "compiler_worker/ahead_compiles.h"
#include "d3dx9/compile_heap.h"
#include "d3dx9/compile_messages.h"
#include "d3dx9/compile_protocol.h"
#include "d3dx9/hlsl_compiler.h"
#include "d3dx9/worker_process.h"

namespace {

using stand_in::CompileOutput;
using stand_in::CompileRequest;
using stand_in::WorkerFault;

// The compiler recurses per nesting level of the source, which it bounds; a big
// stack (only the pages touched are ever committed) keeps deep inputs safe.
constexpr size_t kCompileStackBytes = size_t{512} << 20;

void ActOut(WorkerFault fault) {
    if (fault == WorkerFault::kCrash) {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    if (fault == WorkerFault::kHang) {
        for (;;) pause();
    }
}

CompileOutput Compile(const CompileRequest& request, std::string* current_directory) {
    if (request.working_directory != *current_directory) {
        if (chdir(request.working_directory.c_str()) != 0) {
            CompileOutput out;
            out.messages = stand_in::FormatDiagnostics(
                {stand_in::ErrorAt({request.path, 1, 1},
                                   "cannot open file: cannot enter directory '" +
                                       request.working_directory + "': " + std::strerror(errno))});
            current_directory->clear();
            return out;
        }
        *current_directory = request.working_directory;
    }
    return stand_in::CompileHlslFile(request.path, request.entry, request.profile, request.flags,
                                     {request.defines, {}});
}

struct Session {
    int channel = -1;
    int exit_status = 0;
    bool helper = false;  // a worker's helper: compiles what it is sent, nothing ahead
};

// The first compile of a process pages in the compiler's code; doing it before
// the first request takes that off the first load.
void WarmUp() {
    stand_in::CompileHlslSource("warm-up.fx",
                                "float4 main(float2 uv : TEXCOORD0) : COLOR { return uv.xyxy; }",
                                "main", "ps_3_0");
}

// Waits for the host's next request, compiling ahead in the meantime; false
// when the host has hung up.
bool AwaitRequest(int channel, stand_in::worker::AheadCompiles* ahead) {
    using Clock = stand_in::worker::AheadCompiles::Clock;
    for (;;) {
        pollfd ready[3] = {
            {channel, POLLIN, 0}, {ahead->watch_fd(), POLLIN, 0}, {ahead->helper_fd(), POLLIN, 0}};
        const int woke = poll(ready, 3, ahead->PollTimeoutMs(Clock::now()));
        if (woke < 0 && errno != EINTR) return false;
        ahead->Step(Clock::now());
        if (ready[0].revents & POLLIN) return true;
        if (ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
}

// A helper waits for its doorbell, not on the socket (see Wake); false when
// the worker has hung up.
bool AwaitDoorbell(int channel) {
    for (;;) {
        // No events asked of the socket: a request arriving must not wake us,
        // its end still does.
        pollfd ready[2] = {{stand_in::kDoorbellFd, POLLIN, 0}, {channel, 0, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR) return false;
        if (ready[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
        uint64_t rings = 0;
        if ((ready[0].revents & POLLIN) && read(stand_in::kDoorbellFd, &rings, sizeof rings) > 0)
            return true;
        if (ready[0].revents & (POLLERR | POLLNVAL)) return false;
    }
}

// Requests until the host hangs up.
void* Serve(void* argument) {
    auto* session = static_cast<Session*>(argument);
    WarmUp();
    std::optional<stand_in::worker::AheadCompiles> ahead;
    if (!session->helper) ahead.emplace();
    std::string current_directory;
    std::vector<uint8_t> bytes;
    for (;;) {
        if ((ahead && !AwaitRequest(session->channel, &*ahead)) ||
            (session->helper && !AwaitDoorbell(session->channel)) ||
            stand_in::ReceiveFrame(session->channel, -1, &bytes) != stand_in::ReceiveStatus::kOk) {
            return nullptr;
        }
        const auto arrived = std::chrono::steady_clock::now();
        CompileRequest request;
        if (!stand_in::DecodeRequest(bytes, &request)) {
            session->exit_status = 2;
            return nullptr;
        }
        ActOut(request.fault);
        if (request.fault == WorkerFault::kHangAhead || request.fault == WorkerFault::kCrashAhead) {
            if (ahead)
                ahead->FaultNextBackgroundCompile(request.fault == WorkerFault::kHangAhead
                                                      ? WorkerFault::kHang
                                                      : WorkerFault::kCrash);
            request.fault = WorkerFault::kNone;
        }
        std::optional<CompileOutput> out = ahead ? ahead->Take(request) : std::nullopt;
        if (!out) {
            if (ahead) ahead->StartSiblings(request);
            out = Compile(request, &current_directory);
            if (ahead) ahead->Remember(request, *out);
        }
        // The source texts matter to the worker a helper answers, not to the host;
        // the siblings keep theirs for the host to check.
        std::vector<stand_in::ReadySibling> siblings;
        if (ahead) {
            out->inputs.clear();
            siblings = ahead->ReadySiblings(request);
        }
        out->worker_microseconds =
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - arrived)
                                      .count());
        if (!stand_in::SendFrame(session->channel, stand_in::EncodeResponse(*out, siblings)))
            return nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A worker stuck in a compile must not outlive the host. NOTE: the signal
    // comes when the spawning thread ends, not the process; the host then just
    // starts a fresh worker on its next compile.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The socket moves off the standard streams: anything a library prints to
    // standard output lands on standard error instead of in a response.
    Session session;
    session.helper = argc > 1 && std::strcmp(argv[1], stand_in::worker::kHelperArgument) == 0;
    session.channel = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (session.channel < 0) return 1;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }

    stand_in::KeepHeapBetweenCompiles();

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kCompileStackBytes);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, Serve, &session) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        pthread_join(thread, nullptr);
    } else {
        Serve(&session);
    }
    return session.exit_status;
}
