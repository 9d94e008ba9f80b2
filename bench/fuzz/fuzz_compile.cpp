// libFuzzer target: arbitrary bytes as the text of main.fx, through the same
// source checks, front end and SPIR-V passes as a file read from disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "d3dx9/hlsl_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    stand_in::CompileHlslSource("main.fx", text, "ps_main", "ps_3_0");
    return 0;
}
