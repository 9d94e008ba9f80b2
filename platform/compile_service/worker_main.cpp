// fxhost-compiler: compiles shaders for the host in a process of its own, so
// that a shader the compiler crashes or loops on ends this process, not the
// host. Requests arrive on standard input and answers leave on standard
// output (both the same socket) until the host closes it.
#include "compile_service/worker_server.h"

int main() {
    return stand_in::compile_service::ServeCompileRequests(
        stand_in::compile_service::AnswerRequest);
}
