// What the host and its compile worker say to each other over a stream socket:
// frames of a 32-bit length and that many bytes, one request, one response.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile_service/hlsl_compiler.h"

namespace stand_in::compile_service {

struct CompileRequest {
    std::string working_directory;  // absolute; a relative path is resolved against it
    std::string path;               // as the caller wrote it, so messages name it that way
    std::string entry;
    std::string profile;
    uint32_t flags = 0;
    std::vector<CompileMacro> defines;
};

bool SameRequest(const CompileRequest& a, const CompileRequest& b);

std::vector<uint8_t> EncodeRequest(const CompileRequest& request);
bool DecodeRequest(const std::vector<uint8_t>& bytes, CompileRequest* request);
// The answer carries every file the compile read, with its text.
std::vector<uint8_t> EncodeResponse(const CompileOutput& output);
bool DecodeResponse(const std::vector<uint8_t>& bytes, CompileOutput* output);

// Frames larger than this are refused: a blob or a message text is far smaller.
constexpr uint32_t kMaxFrameBytes = 64u << 20;

// Whole frame or nothing; never raises SIGPIPE.
bool SendFrame(int socket, const std::vector<uint8_t>& payload);

enum class ReceiveStatus { kOk, kClosed, kTimedOut, kMalformed };

// Waits at most timeout_ms for the whole frame (-1: no limit).
ReceiveStatus ReceiveFrame(int socket, int timeout_ms, std::vector<uint8_t>* payload);

}  // namespace stand_in::compile_service
