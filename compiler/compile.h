// The HLSL compiler for ps_3_0: source text to GLSL, with the messages the
// Windows compiler would give. Never throws or aborts on bad input.
#pragma once

#include <string>
#include <vector>

#include "emit/emitted_shader.h"
#include "front_end_cache.h"
#include "optimize/passes.h"
#include "preprocess/preprocessor.h"

namespace hlsl {

struct CompileOptions {
    std::string entry;  // "ps_main"
    std::string profile = "ps_3_0";
    std::vector<PredefinedMacro> defines = {};  // as D3DX's macro array gives them
    // Sees the intermediate form after each pass runs (fxcompile --ir-after).
    optimize::PassObserver after_pass = nullptr;
};

struct CompileResult {
    bool ok = false;
    EmittedShader shader;           // when ok
    std::string messages;           // "file(LINE,COL): error: ..." lines, warnings too
    std::vector<SourceText> files;  // every file read, the main one first
};

// ps_3_0, and the 2.x pixel profiles that compile as it.
bool IsSupportedProfile(const std::string& profile);

// `main_text` as read from `main_path`; #include reads through `read`. With
// `front_end`, a compile of the same files as the one before (another entry
// point of the file) takes their preprocessed tokens from it, and the tree
// parsed and analysed from them.
CompileResult Compile(const std::string& main_path, std::string main_text,
                      const CompileOptions& options, const FileReader& read,
                      FrontEndCache* front_end = nullptr);

// The same with #include opened by `include`.
CompileResult Compile(const std::string& main_path, std::string main_text,
                      const CompileOptions& options, const IncludeHandler& include,
                      FrontEndCache* front_end = nullptr);

}  // namespace hlsl
