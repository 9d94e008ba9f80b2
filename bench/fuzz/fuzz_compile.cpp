// libFuzzer target: arbitrary bytes as the text of main.fx, compiled once for
// every function it defines, so that a seed reaches every stage whatever its
// entry point is called. #include reads files of the scratch directory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compile.h"
#include "front_end_cache.h"
#include "syntax/parser.h"

namespace {

// Past this many, an input's further functions are left alone: each compile
// runs every stage, and one input of thousands of functions would hold up the
// run without reaching anything new.
constexpr size_t kMostEntries = 8;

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

// The names of the functions defined at the top level, each once, in order;
// ps_main when there are none, so that the input still reaches the analysis.
std::vector<std::string> EntryCandidates(const std::string& text) {
    hlsl::Diagnostics diagnostics;
    const hlsl::PreprocessOutput preprocessed =
        hlsl::Preprocess("main.fx", text, ReadFile, &diagnostics);
    std::vector<std::string> names;
    if (!diagnostics.HasError()) {
        const hlsl::TranslationUnit unit = hlsl::Parse(preprocessed.tokens, &diagnostics);
        for (const hlsl::TopLevel& item : unit.items) {
            if (item.kind != hlsl::TopLevel::Kind::kFunction || !item.function->body) continue;
            if (std::find(names.begin(), names.end(), item.function->name) != names.end()) continue;
            names.push_back(item.function->name);
            if (names.size() == kMostEntries) break;
        }
    }
    if (names.empty()) names.push_back("ps_main");
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // As the compile worker does: the entry points of one file share its preprocessing.
    hlsl::FrontEndCache front_end;
    hlsl::CompileOptions options;
    for (const std::string& entry : EntryCandidates(text)) {
        options.entry = entry;
        hlsl::Compile("main.fx", text, options, ReadFile, &front_end);
    }
    return 0;
}
