// Debugger output goes to standard error, unchanged: no newline is added.
#include <atomic>
#include <cstdio>

#include "stand_in_testing.h"

namespace {

void WriteToStandardError(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

std::atomic<void (*)(const char*)> debug_sink{WriteToStandardError};

}  // namespace

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString) debug_sink.load()(lpOutputString);
}

namespace stand_in::testing {

void SetDebugOutputSink(void (*sink)(const char* text)) {
    debug_sink = sink ? sink : WriteToStandardError;
}

}  // namespace stand_in::testing
