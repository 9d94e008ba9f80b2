#include "compiler_worker/child_compile.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "d3dx9/hlsl_compiler.h"

namespace stand_in::worker {

ChildCompile::ChildCompile(const CompileRequest& request) : request_(request) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (pid == 0) {
        // Only this thread lives on in the child: compile, answer, leave
        // without running the parent's exit handlers.
        close(ends[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(1);
        CompileOutput out;
        if (chdir(request.working_directory.c_str()) == 0)
            out = CompileHlslFile(request.path, request.entry, request.profile, request.flags);
        SendFrame(ends[1], EncodeResponse(out));
        _exit(0);
    }
    close(ends[1]);
    pid_ = pid;
    socket_ = ends[0];
}

ChildCompile::~ChildCompile() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Reap();
}

std::optional<CompileOutput> ChildCompile::Finish(int timeout_ms) {
    if (pid_ <= 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    CompileOutput out;
    const bool answered = ReceiveFrame(socket_, timeout_ms, &bytes) == ReceiveStatus::kOk &&
                          DecodeResponse(bytes, &out);
    if (!answered) kill(pid_, SIGKILL);
    Reap();
    if (!answered) return std::nullopt;
    return out;
}

void ChildCompile::Reap() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ <= 0) return;
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace stand_in::worker
