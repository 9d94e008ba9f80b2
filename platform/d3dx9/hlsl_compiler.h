// HLSL source file to the shader blob CreatePixelShader consumes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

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
    bool compiled_ahead = false;  // prepared before it was asked for
    uint32_t worker_microseconds = 0;  // from the request's arrival to the answer's leaving
};

// Reads the file afresh on every call; never throws or aborts on bad input.
CompileOutput CompileHlslFile(const std::string& path, const std::string& entry,
                              const std::string& profile, uint32_t flags);

// The same for text already in memory, reported under `path`; #include still
// reads files relative to it.
CompileOutput CompileHlslSource(const std::string& path, std::string text,
                                const std::string& entry, const std::string& profile);

}  // namespace stand_in
