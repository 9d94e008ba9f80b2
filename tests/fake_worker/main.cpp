// A compile worker for tests: the real one, except that a main file holding
// "fake-worker: crash", "fake-worker: hang" or "fake-worker: garbage" makes it
// crash, hang or answer what is not an answer, as a compiler bug would. A
// hanging worker first creates "fake-worker.hung" beside the main file.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "compile_service/source_file.h"
#include "compile_service/worker_server.h"

namespace {

using stand_in::compile_service::CompileRequest;

std::vector<uint8_t> Answer(const CompileRequest& request) {
    const std::string text =
        stand_in::compile_service::ReadSourceFile(
            stand_in::compile_service::PathIn(request.working_directory, request.path))
            .text;
    if (text.find("fake-worker: crash") != std::string::npos) {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
    }
    if (text.find("fake-worker: hang") != std::string::npos) {
        std::ofstream(
            stand_in::compile_service::PathIn(request.working_directory, "fake-worker.hung"));
        for (;;) pause();
    }
    if (text.find("fake-worker: garbage") != std::string::npos) return {0xFF, 0xFF, 0xFF, 0xFF};
    return stand_in::compile_service::AnswerRequest(request);
}

}  // namespace

int main() { return stand_in::compile_service::ServeCompileRequests(Answer); }
