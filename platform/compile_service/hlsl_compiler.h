// HLSL source file to the shader blob CreatePixelShader consumes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stand_in::compile_service {

// A file as a compile read it.
struct SourceInput {
    std::string path;  // as the compile opened it, relative to its working directory
    std::string text;
};

struct CompileOutput {
    bool ok = false;
    std::vector<uint32_t> blob;  // as shader_blob.h packs it
    std::string messages;        // "file(LINE,COL): error: ..." lines
    // Every file read, the main one first: the output holds while they read the same.
    std::vector<SourceInput> inputs;
    uint32_t worker_microseconds = 0;  // from the request's arrival to the answer's leaving
};

// A macro of D3DX's macro array: `name` may carry a parameter list ("F(x)").
struct CompileMacro {
    std::string name;
    std::string value;
};

// A define as fxc's /D takes it, NAME or NAME=VALUE (then VALUE is 1); false
// when there is no name.
bool ParseDefine(const std::string& text, CompileMacro* macro);

// Opens an #include in place of the default (the file beside the including
// one), as D3DX's include interface does: `including` is the including file's
// path as the compile opened it, `name` as written. Fills `path`, which names
// the file in messages, and `text`; false with a one-line `problem`.
using IncludeOpener =
    std::function<bool(const std::string& including, const std::string& name, bool system,
                       std::string* path, std::string* text, std::string* problem)>;

// What D3DXCompileShaderFromFileA's macros and include interface carry.
struct PreprocessorSettings {
    std::vector<CompileMacro> defines;
    IncludeOpener include;  // empty: the default
};

// Reads the file afresh on every call; never throws or aborts on bad input. An
// included file passes the main file's checks, whoever opened it.
CompileOutput CompileHlslFile(const std::string& path, const std::string& entry,
                              const std::string& profile, uint32_t flags,
                              const PreprocessorSettings& settings = {});

// The same for text already in memory, reported under `path`; #include still
// reads files relative to it.
CompileOutput CompileHlslSource(const std::string& path, std::string text, const std::string& entry,
                                const std::string& profile);

}  // namespace stand_in::compile_service
