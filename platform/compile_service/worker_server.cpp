#include "compile_service/worker_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "compile_service/compile_heap.h"
#include "compile_service/hlsl_compiler.h"
#include "compile_service/source_file.h"

namespace stand_in::compile_service {

namespace {

// The first compile of a process pages in the compiler's code; doing it before
// the first request takes that off the first load.
void WarmUp() {
    CompileHlslSource("warm-up.fx",
                      "float4 main(float2 uv : TEXCOORD0) : COLOR { return uv.xyxy; }", "main",
                      "ps_3_0");
}

}  // namespace

std::vector<uint8_t> AnswerRequest(const CompileRequest& request) {
    const auto arrived = std::chrono::steady_clock::now();
    CompileOutput out;
    if (chdir(request.working_directory.c_str()) != 0) {
        out.messages =
            FileError(request.path, "cannot open file: cannot enter directory '" +
                                        request.working_directory + "': " + std::strerror(errno));
    } else {
        out = CompileHlslFile(request.path, request.entry, request.profile, request.flags,
                              {request.defines, {}});
    }
    out.worker_microseconds =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - arrived)
                                  .count());
    return EncodeResponse(out);
}

int ServeCompileRequests(const std::function<std::vector<uint8_t>(const CompileRequest&)>& answer) {
    // A worker stuck in a compile must not outlive the host. NOTE: the signal
    // comes when the spawning thread ends, not the process; the host then just
    // starts a fresh worker on its next compile.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The socket moves off the standard streams: anything a library prints to
    // standard output lands on standard error instead of in an answer.
    const int channel = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (channel < 0) return 1;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    KeepHeapBetweenCompiles();
    WarmUp();
    std::vector<uint8_t> bytes;
    for (;;) {
        if (ReceiveFrame(channel, -1, &bytes) != ReceiveStatus::kOk) return 0;
        CompileRequest request;
        if (!DecodeRequest(bytes, &request)) return 2;
        if (!SendFrame(channel, answer(request))) return 0;
    }
}

}  // namespace stand_in::compile_service
