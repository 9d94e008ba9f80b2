// The worker's side of the socket to the host: one request in, one answer
// out, nothing kept between them but what the compiler caches itself.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "compile_service/protocol.h"

namespace stand_in::compile_service {

// The encoded answer to `request`: compiled in its working directory, with
// the time it took.
std::vector<uint8_t> AnswerRequest(const CompileRequest& request);

// Takes over the socket the host passed as standard input and output, and
// sends `answer`'s bytes for each request until the host hangs up; the
// process's exit status.
int ServeCompileRequests(const std::function<std::vector<uint8_t>(const CompileRequest&)>& answer);

}  // namespace stand_in::compile_service
