// libFuzzer target: arbitrary bytes as the text of main.fx, through every
// stage of the compiler. #include reads files of the scratch directory.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "compile.h"

namespace {

bool ReadFile(const std::string& path, std::string* text, std::string* problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *problem = "No such file or directory";
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    *text = bytes.str();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hlsl::CompileOptions options;
    options.entry = "ps_main";
    hlsl::Compile("main.fx", std::string(reinterpret_cast<const char*>(data), size), options,
                  ReadFile);
    return 0;
}
