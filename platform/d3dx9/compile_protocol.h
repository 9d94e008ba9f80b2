// What the host and its compile worker say to each other over a stream socket:
// frames of a 32-bit length and that many bytes, one request, one response.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9/hlsl_compiler.h"

namespace stand_in {

// Test-only: what the worker does to itself instead of compiling; with
// kHangAhead or kCrashAhead it compiles, and its next compile made ahead hangs
// or crashes instead.
enum class WorkerFault : uint32_t {
    kNone = 0,
    kCrash = 1,
    kHang = 2,
    kHangAhead = 3,
    kCrashAhead = 4
};

struct CompileRequest {
    std::string working_directory;  // absolute; a relative path is resolved against it
    std::string path;               // as the caller wrote it, so messages name it that way
    std::string entry;
    std::string profile;
    uint32_t flags = 0;
    std::vector<CompileMacro> defines;
    WorkerFault fault = WorkerFault::kNone;
};

// The same compile, whatever fault a test injects into either.
bool SameRequest(const CompileRequest& a, const CompileRequest& b);
// The same file, profile, flags and macros; perhaps another entry point.
bool SameFile(const CompileRequest& a, const CompileRequest& b);

// Another entry point of the requested file, compiled and ready when the
// answer left: the host asks for it next, and takes it while every file it
// read still reads the same.
struct ReadySibling {
    std::string entry;
    CompileOutput output;  // with its inputs
};

std::vector<uint8_t> EncodeRequest(const CompileRequest& request);
bool DecodeRequest(const std::vector<uint8_t>& bytes, CompileRequest* request);
std::vector<uint8_t> EncodeResponse(const CompileOutput& output,
                                    const std::vector<ReadySibling>& siblings = {});
bool DecodeResponse(const std::vector<uint8_t>& bytes, CompileOutput* output,
                    std::vector<ReadySibling>* siblings);

// Frames larger than this are refused: a blob or a message text is far smaller.
constexpr uint32_t kMaxFrameBytes = 64u << 20;

// Whole frame or nothing; never raises SIGPIPE.
bool SendFrame(int socket, const std::vector<uint8_t>& payload);

enum class ReceiveStatus { kOk, kClosed, kTimedOut, kMalformed };

// Waits at most timeout_ms for the whole frame (-1: no limit).
ReceiveStatus ReceiveFrame(int socket, int timeout_ms, std::vector<uint8_t>* payload);

}  // namespace stand_in
